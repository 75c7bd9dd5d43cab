// Which kernels the blend, copy, arithmetic and fill entries hold under the
// feature words, and how every kernel with an opacity treats one outside
// 0..255.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pixel/add_copy_twins.h"
#include "pixel/alpha_blend_twins.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/premul_over_twins.h"
#include "pixel/simd_selection.h"
#include "platform/system/cpu.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/twin_tables.h"

namespace {

#define ENTRY(name) {#name, &PixelKernelTable::name}

struct BlendEntry {
    const char* name;
    BlendKernel PixelKernelTable::*entry;
};
struct BlendOpaEntry {
    const char* name;
    BlendOpaKernel PixelKernelTable::*entry;
};

// The entries of these families that take an opacity.
const BlendOpaEntry kOpacityEntries[] = {
    ENTRY(AlphaOpaLine),         ENTRY(AlphaDaOpaLine),          ENTRY(AlphaOverOpaLine),
    ENTRY(AlphaPremulOverOpaLine), ENTRY(PremulAlphaOpaLine),    ENTRY(PremulAlphaDaOpaLine),
    ENTRY(PremulAlphaOverOpaLine), ENTRY(CopyOpaLine),           ENTRY(CopyDaOpaLine),
    ENTRY(OpaqueOverOpaLine),    ENTRY(OpaquePremulOverOpaLine), ENTRY(AddOpaLine),
    ENTRY(AddDaOpaLine),         ENTRY(SubtractOpaLine),         ENTRY(SubtractDaOpaLine),
    ENTRY(MultiplyOpaLine),      ENTRY(MultiplyDaOpaLine),       ENTRY(DodgeOpaLine),
    ENTRY(DodgeDaOpaLine),       ENTRY(DarkenOpaLine),           ENTRY(DarkenDaOpaLine),
    ENTRY(LightenOpaLine),       ENTRY(LightenDaOpaLine),        ENTRY(ScreenOpaLine),
    ENTRY(ScreenDaOpaLine),
};

// A random row of 17 pixels run through the kernel at the opacity, the
// destination at 4 mod 8 (an alignment pixel, groups and a tail).
std::vector<std::uint32_t> RunAtOpacity(BlendOpaKernel kernel, int opacity) {
    simd_harness::EdgeWeightedSource source(99);
    std::vector<std::uint32_t> dst(17), src(17);
    for (int i = 0; i < 17; ++i) dst[i] = source.Pixel(), src[i] = source.Pixel();
    return RunRow(kernel, dst, src, 4, opacity);
}

// Above 255 counts as 255 and below 0 as 0, in the portable kernels and the
// twins alike.
TEST(RowKernelOpacity, IsClampedToAByte) {
    std::vector<TwinTable> tables = TwinTables();
    tables.push_back({"portable", MakePixelKernelTable(0, false)});
    for (const TwinTable& t : tables) {
        for (const BlendOpaEntry& e : kOpacityEntries) {
            const BlendOpaKernel kernel = t.table.*e.entry;
            EXPECT_EQ(RunAtOpacity(kernel, 300), RunAtOpacity(kernel, 255)) << e.name << ", " << t.name;
            EXPECT_EQ(RunAtOpacity(kernel, 65536 + 3), RunAtOpacity(kernel, 255)) << e.name << ", " << t.name;
            EXPECT_EQ(RunAtOpacity(kernel, -7), RunAtOpacity(kernel, 0)) << e.name << ", " << t.name;
        }
    }
}

#if defined(__x86_64__)
// With the processor's own word the eleven twins sit in their thirteen
// entries, the AVX2 body where the platform runs it and the twin has one.
// (Every SSE processor has the MMX extensions, whose twins are the MMX ones.)
TEST(RowKernelSelection, TheDetectedWordInstallsTheTwins) {
    const std::uint32_t word = DetectCpuFeaturesGuarded();
    ASSERT_TRUE((word & kCpuMmx) != 0) << "every x86-64 processor has MMX";
    const bool avx2 = platform::SupportsAvx2();
    const PixelKernelTable table = MakePixelKernelTable(word, avx2);
    struct Expected {
        const char* name;
        BlendKernel PixelKernelTable::*entry;
        BlendKernel twin;
    };
    const Expected plain[] = {
        {"PremulAlphaLine", &PixelKernelTable::PremulAlphaLine, avx2 ? PremulAlphaLineMmxAvx2 : PremulAlphaLineMmx},
        {"PremulAlphaOverLine", &PixelKernelTable::PremulAlphaOverLine,
         avx2 ? PremulAlphaLineMmxAvx2 : PremulAlphaLineMmx},
        {"PremulAlphaDaLine", &PixelKernelTable::PremulAlphaDaLine, PremulAlphaDaLineMmx},
        {"AlphaLine", &PixelKernelTable::AlphaLine, avx2 ? AlphaLineMmxAvx2 : AlphaLineMmx},
        {"AlphaDaLine", &PixelKernelTable::AlphaDaLine, avx2 ? AlphaDaLineMmxAvx2 : AlphaDaLineMmx},
        {"AlphaOverLine", &PixelKernelTable::AlphaOverLine, AlphaOverLineMmx},
        {"AddLine", &PixelKernelTable::AddLine, AddLineMmx},
        {"AddDaLine", &PixelKernelTable::AddDaLine, AddDaLineMmx},
    };
    for (const Expected& e : plain) EXPECT_EQ(table.*e.entry, e.twin) << e.name;
    EXPECT_EQ(table.PremulAlphaOpaLine, avx2 ? PremulAlphaOpaLineMmxAvx2 : PremulAlphaOpaLineMmx);
    EXPECT_EQ(table.AlphaOpaLine, avx2 ? AlphaOpaLineMmxAvx2 : AlphaOpaLineMmx);
    EXPECT_EQ(table.AddOpaLine, AddOpaLineMmx);
    EXPECT_EQ(table.AddDaOpaLine, AddOpaLineMmx);
    EXPECT_EQ(table.CopyOpaLine, CopyOpaLineMmx);
}
#endif

// These keep their portable kernel under every word: no twin is ever made
// for them.
TEST(RowKernelSelection, EntriesWithoutTwinsKeepThePortableKernel) {
    const std::vector<std::string> forGood = {
        "AlphaDaOpaLine", "AlphaOverOpaLine", "AlphaPremulOverLine", "AlphaPremulOverOpaLine",
        "PremulAlphaDaOpaLine", "PremulAlphaOverOpaLine", "FlattenOnColorLine", "UnpremultiplyLine",
        "PremultiplyLine", "CopyDaLine", "CopyDaOpaLine", "OpaqueOverLine", "OpaqueOverOpaLine",
        "OpaquePremulOverOpaLine", "MaskEraseAlphaLine", "DodgeLine", "DodgeDaLine", "DodgeOpaLine",
        "DodgeDaOpaLine", "DarkenOpaLine", "DarkenDaOpaLine", "LightenOpaLine", "LightenDaOpaLine",
        "CopyAlphaLine", "MaskToAlphaLine"};
    const PixelKernelTable portable = PortableKernelTable();
    for (const std::uint32_t word : {0u, 0x30000u, 0x420000u, 0x1DB0016u}) {
        for (const bool avx2 : {false, true}) {
            for (std::string_view changed : DifferingEntries(MakePixelKernelTable(word, avx2), portable))
                for (const std::string& name : forGood) EXPECT_NE(changed, name) << "under 0x" << std::hex << word;
        }
    }
}

// Without MMX the entries that take twins hold their portable kernels.
TEST(RowKernelSelection, TheWordZeroKeepsEveryPortableKernel) {
    const std::vector<std::string_view> twinEntries = {
        "PremulAlphaLine", "PremulAlphaOverLine", "PremulAlphaOpaLine", "PremulAlphaDaLine", "AlphaLine",
        "AlphaOpaLine", "AlphaDaLine", "AlphaOverLine", "AddLine", "AddDaLine", "AddOpaLine", "AddDaOpaLine",
        "CopyOpaLine"};
    for (std::string_view changed : DifferingEntries(MakePixelKernelTable(0, true), PortableKernelTable()))
        for (std::string_view name : twinEntries) EXPECT_NE(changed, name);
    const PixelKernelTable mmx = MakePixelKernelTable(kCpuMmx, false);
    const std::vector<std::string_view> differing = DifferingEntries(mmx, PortableKernelTable());
    for (std::string_view name : twinEntries) {
#if defined(__x86_64__)
        EXPECT_NE(std::find(differing.begin(), differing.end(), name), differing.end()) << name << " under MMX";
#endif
    }
}

}  // namespace
