#include "pixel/cpu_features.h"

#include <optional>

std::uint32_t CpuFeatureFlags = 0;

namespace {

// Four characters of a register as CPUID spells them (lowest byte first).
constexpr std::uint32_t Spelled(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// The vendor code told by the last four characters of the vendor string.
std::uint32_t VendorCode(std::uint32_t ecx) {
    struct Vendor {
        std::uint32_t spelled;
        std::uint32_t code;
    };
    static constexpr Vendor kVendors[] = {
        {Spelled("ntel"), 1}, {Spelled("cAMD"), 2}, {Spelled("TTER"), 2},
        {Spelled("auls"), 3}, {Spelled("tead"), 4}, {Spelled("iven"), 5},
        {Spelled("Rise"), 6}, {Spelled("UMC "), 7}, {Spelled("Mx86"), 8},
    };
    for (const Vendor& vendor : kVendors)
        if (vendor.spelled == ecx) return vendor.code;
    return 0;
}

bool Bit(std::uint32_t value, int bit) { return (value >> bit & 1) != 0; }

// A processor without CPUID is of family 4; the division test tells Cyrix
// (every arithmetic flag left clear) from Intel.
std::uint32_t WordWithoutCpuid(std::uint8_t flagsAfterDivision) {
    const std::uint32_t vendor = flagsAfterDivision == 0x02 ? 4 : 1;
    return kCpuFpu + 16 * vendor + 4;
}

std::uint32_t ExtendedFeatureBits(const ProcessorFacts& facts) {
    if (facts.extendedMax.eax < 0x80000001u) return 0;
    const std::uint32_t edx = facts.extended1.edx;
    std::uint32_t word = 0;
    if (Bit(edx, 31)) word |= kCpu3DNow;
    if (Bit(edx, 15)) word |= kCpuCmov;
    if (Bit(edx, 30)) word |= kCpu3DNowExt;
    if (Bit(edx, 22)) word |= kCpuMmxExt;
    return word;
}

std::uint32_t StandardFeatureBits(std::uint32_t edx) {
    std::uint32_t word = 0;
    if (Bit(edx, 23)) word |= kCpuMmx;
    if (Bit(edx, 15)) word |= kCpuCmov;
    if (Bit(edx, 25)) word |= kCpuSse | kCpuMmxExt;  // every SSE processor has the MMX extensions
    if (Bit(edx, 26)) word |= kCpuSse2;
    if (Bit(edx, 4)) word |= kCpuTsc;
    return word;
}

}  // namespace

std::uint32_t CpuFeatureWordFrom(const ProcessorFacts& facts) {
    if (!facts.isX86) return kCpuFpu;
    if (!facts.x87Works) return 0;
    if (!facts.hasCpuid) return WordWithoutCpuid(facts.flagsAfterDivision);
    std::uint32_t word = kCpuFpu + 16 * VendorCode(facts.leaf0.ecx);
    const std::uint32_t family = facts.leaf1.eax >> 8 & 0xF;
    if (family == 4) return word + 4;  // a family-4 processor gets no feature bits
    word += family;
    return word | ExtendedFeatureBits(facts) | StandardFeatureBits(facts.leaf1.edx);
}

std::uint32_t WithOperatingSystemSse(std::uint32_t word, bool osRunsSse) {
    if ((word & kCpuSse) != 0 && !osRunsSse) word &= ~(kCpuSse | kCpuSse2);
    return word;
}

ProcessorFacts ReadProcessorFacts() {
    ProcessorFacts facts;
    const std::optional<platform::CpuidRegisters> leaf0 = platform::QueryCpuid(0);
    if (!leaf0) {
        facts.isX86 = false;
        return facts;
    }
    facts.leaf0 = *leaf0;
    facts.leaf1 = platform::QueryCpuid(1).value_or(platform::CpuidRegisters{});
    facts.extendedMax = platform::QueryCpuid(0x80000000u).value_or(platform::CpuidRegisters{});
    if (facts.extendedMax.eax >= 0x80000001u)
        facts.extended1 = platform::QueryCpuid(0x80000001u).value_or(platform::CpuidRegisters{});
    // x86-64 operating systems save the SSE registers: the architecture's
    // calling convention passes floating-point values in them.
    facts.osRunsSse = true;
    return facts;
}

std::uint32_t DetectCpuFeatures() { return CpuFeatureWordFrom(ReadProcessorFacts()); }

std::uint32_t DetectCpuFeaturesGuarded() {
    const ProcessorFacts facts = ReadProcessorFacts();
    return WithOperatingSystemSse(CpuFeatureWordFrom(facts), facts.osRunsSse);
}
