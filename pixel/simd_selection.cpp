/*
 * Turns a processor feature word into a choice of kernels. For each replaceable entry, TierForRule
 * maps its rule and the word to a tier, and TwinOfTier takes that tier's function from the entry's
 * twins. A null result leaves the entry alone, so the table must already hold the portable
 * kernels. SimdPicksFor reports the same choices without touching a table.
 */
#include "pixel/simd_selection.h"

#include "pixel/cpu_features.h"
#include "pixel/simd_twins.h"
#include "platform/system/cpu.h"

namespace {

// True only when all the given bits are set, so a combined mask asks for every feature in it.
bool Has(std::uint32_t word, std::uint32_t bits) { return (word & bits) == bits; }

// MMX, upgraded to MMX-ext when the extensions are there too; `otherwise`
// without MMX.
SimdTier MmxTier(std::uint32_t word, SimdTier otherwise) {
    if (!Has(word, kCpuMmx)) return otherwise;
    return Has(word, kCpuMmxExt) ? SimdTier::MmxExt : SimdTier::Mmx;
}

template <typename Kernel>
Kernel TwinOfTier(const Twins<Kernel>& twins, SimdTier tier, bool useAvx2) {
    const Twin<Kernel>* twin = nullptr;
    switch (tier) {
        case SimdTier::Portable: return nullptr;
        case SimdTier::X86: twin = &twins.x86; break;
        case SimdTier::Mmx: twin = &twins.mmx; break;
        case SimdTier::MmxExt: twin = &twins.mmxExt; break;
        case SimdTier::Sse: twin = &twins.sse; break;
        case SimdTier::Cmov: twin = &twins.cmov; break;
    }
    // twin is set by now, as each tier but Portable assigns it. There is no search of lower tiers:
    // an empty twin gives null.
    if (useAvx2 && twin->avx2Body) return twin->avx2Body;
    return twin->body;
}

}  // namespace

SimdTier TierForRule(SimdRule rule, std::uint32_t word) {
    const bool mmx = Has(word, kCpuMmx);
    const bool sse = Has(word, kCpuSse);
    switch (rule) {
        case SimdRule::Mmx:
        case SimdRule::RuleTable: return mmx ? SimdTier::Mmx : SimdTier::Portable;
        case SimdRule::MmxExt: return MmxTier(word, SimdTier::Portable);
        case SimdRule::BoxAverage:
            if (Has(word, kCpuMmx | kCpuMmxExt | kCpuSse)) return SimdTier::Sse;
            return MmxTier(word, SimdTier::Portable);
        case SimdRule::BlockDecode:
            if (!mmx) return SimdTier::Portable;
            // MMX was checked above, so this asks for all three; SSE without the extensions falls
            // back to Mmx.
            return Has(word, kCpuMmxExt | kCpuSse) ? SimdTier::Sse : SimdTier::Mmx;
        case SimdRule::Fill:
            if (sse) return SimdTier::Sse;
            return mmx ? SimdTier::Mmx : SimdTier::Portable;
        case SimdRule::FillLarge: return sse ? SimdTier::Sse : SimdTier::Portable;
        case SimdRule::ColorKey: return Has(word, kCpuCmov) ? SimdTier::Cmov : SimdTier::Portable;
        case SimdRule::Lzss: return SimdTier::X86;
        // Never Portable: without MMX the plain-processor twin is taken.
        case SimdRule::Golomb: return MmxTier(word, SimdTier::X86);
    }
    return SimdTier::Portable;
}

const char* SimdTierName(SimdTier tier) {
    switch (tier) {
        case SimdTier::Portable: return "portable";
        case SimdTier::X86: return "X86";
        case SimdTier::Mmx: return "Mmx";
        case SimdTier::MmxExt: return "MmxExt";
        case SimdTier::Sse: return "Sse";
        case SimdTier::Cmov: return "Cmov";
    }
    return "?";
}

std::vector<SimdPick> SimdPicksFor(std::uint32_t word) {
    std::vector<SimdPick> picks;
    ForEachReplaceableKernel([&](const char* name, auto, SimdRule rule, const auto&) {
        picks.push_back({name, rule, TierForRule(rule, word)});
    });
    return picks;
}

void SelectSimdKernels(PixelKernelTable& table, std::uint32_t word, bool useAvx2) {
    ForEachReplaceableKernel([&](const char*, auto member, SimdRule rule, const auto& twins) {
        // Only overwrites, so selecting again with a smaller word does not bring portable kernels
        // back.
        if (const auto twin = TwinOfTier(twins, TierForRule(rule, word), useAvx2)) table.*member = twin;
    });
}

void SelectSimdKernels() { SelectSimdKernels(g_pixelKernels, CpuFeatureFlags, platform::SupportsAvx2()); }

// Works on a fresh copy and leaves g_pixelKernels untouched.
PixelKernelTable MakePixelKernelTable(std::uint32_t word, bool useAvx2) {
    PixelKernelTable table = PortableKernelTable();
    SelectSimdKernels(table, word, useAvx2);
    return table;
}
