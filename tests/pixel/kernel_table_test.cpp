// The kernel table: its entries, the placeholders standing in for kernels
// not built yet, and the process-wide instance.
#include "pixel/kernel_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "pixel/pixel_library.h"

namespace {

// The entries whose portable kernel is not built yet. Each kernel family
// takes its names out of this list as it lands; the list ends empty.
const std::vector<std::string_view> kStillPlaceholders = {
    // Transformed rows
    "AlphaAffineLine", "AlphaAffineDaLine", "AlphaAffineOpaLine", "AlphaAffineDaOpaLine", "AlphaOverAffineLine",
    "AlphaPremulOverAffineLine", "AlphaOverAffineOpaLine", "AlphaPremulOverAffineOpaLine", "PremulAlphaAffineLine",
    "PremulAlphaAffineBilinearLine", "PremulAlphaAffineDaLine", "PremulAlphaAffineOpaLine",
    "PremulAlphaAffineBilinearOpaLine", "PremulAlphaAffineDaOpaLine", "PremulAlphaOverAffineLine",
    "PremulAlphaOverAffineOpaLine", "OpaqueOverAffineLine", "CopyAffineOpaLine", "CopyAffineBilinearOpaLine",
    "CopyAffineDaOpaLine", "OpaqueOverAffineOpaLine", "OpaquePremulOverAffineOpaLine", "CopyAffineLine",
    "CopyAffineBilinearLine", "CopyAffineDaLine",
    // Block-predicted rows
    "BlockDecodeRangeLine", "BlockDecodeLine",
    // Flips, mirrors, grey and levels
    "SwapBytes", "SwapLine", "MirrorLine8", "MirrorLine", "GreyLine", "BuildLevelsTable", "ReleaseLevelsTable",
    "LevelsLine", "LevelsPmLine",
    // Format conversions
    "Unpack1To8PalLine", "Unpack1To8Line", "Unpack1To32PalLine", "Unpack4To8PalLine", "Unpack4To8Line",
    "Unpack4To32PalLine", "Unpack8To8PalLine", "Unpack8To32PalLine", "Grey8ToArgb32Line", "Rgb555ToGrey8Line",
    "Rgb555ToArgb32Line", "Rgb24ToGrey8Line", "Rgb24ToArgb32Line", "Argb32ToGrey8Line", "CopyOpaqueLine",
    "CopyPixelsLine", "UnpremultiplyCopyLine", "Argb32ToRgb565DitherLine", "Argb32ToRgb555DitherLine",
    "Argb32ToPalette8DitherLine", "Rgb24ToArgb32LineSecond",
    // Coverage
    "ScaleCoverageLine", "AddCoverageLine", "SpreadCoverage",
    // Compressed rows
    "DeltaPlanes3Line", "DeltaPlanes4Line", "LzssRingDecode", "GolombDecodeWords", "GolombDecodeLane",
};

TEST(KernelTable, EntriesStillHoldingThePlaceholder) {
    EXPECT_EQ(EntriesHoldingPlaceholder(PortableKernelTable()), kStillPlaceholders);
}

TEST(KernelTable, HasTheNamedEntriesOnce) {
    const std::vector<std::string_view> names = KernelEntryNames();
    EXPECT_EQ(names.size(), 259u);
    EXPECT_EQ(static_cast<int>(names.size()), kPixelKernelEntryCount);
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(EntriesHoldingPlaceholder(PlaceholderKernelTable()), names);
}

// The stand-in writes nothing and answers 0 where a result is due.
TEST(KernelTable, PlaceholdersDoNothing) {
    std::uint32_t row[4] = {1, 2, 3, 4};
    const std::uint32_t source[4] = {5, 6, 7, 8};
    kKernelPlaceholder<BlendKernel>(row, source, 4);
    kKernelPlaceholder<FillKernel>(row, 4, 0xFFFFFFFF);
    EXPECT_EQ(row[0] + row[1] + row[2] + row[3], 10u);
    std::uint8_t ring[16] = {};
    const std::uint8_t packedBytes[2] = {0xFF, 0x41};
    std::uint8_t out[8] = {};
    EXPECT_EQ(kKernelPlaceholder<LzssRingKernel>(out, packedBytes, 2, ring, 7), 0);
    EXPECT_EQ(out[0], 0);
}

// After the set-up no entry of the process-wide table is empty.
TEST(KernelTable, TheProcessWideTableIsFilledBySetUp) {
    InitPixelLibrary();
    std::vector<std::string_view> empty;
#define PIXEL_KERNEL_IF_EMPTY(type, name) \
    if (g_pixelKernels.name == nullptr) empty.push_back(#name);
    PIXEL_KERNEL_ENTRIES(PIXEL_KERNEL_IF_EMPTY)
#undef PIXEL_KERNEL_IF_EMPTY
    EXPECT_TRUE(empty.empty()) << empty.front();
}

}  // namespace
