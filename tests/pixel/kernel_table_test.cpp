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
    // Alpha blending
    "AlphaLine", "AlphaDaLine", "AlphaOpaLine", "AlphaDaOpaLine", "AlphaOverLine", "AlphaPremulOverLine",
    "AlphaOverOpaLine", "AlphaPremulOverOpaLine", "FlattenOnColorLine", "PremulAlphaLine", "PremulAlphaDaLine",
    "PremulAlphaOpaLine", "PremulAlphaDaOpaLine", "PremulAlphaOverLine", "PremulAlphaOverOpaLine",
    "UnpremultiplyLine", "PremultiplyLine",
    // Copies and opacity
    "OpaqueOverLine", "CopyOpaLine", "CopyDaOpaLine", "OpaqueOverOpaLine", "OpaquePremulOverOpaLine", "CopyDaLine",
    // Arithmetic blends
    "MaskEraseAlphaLine", "AddLine", "AddDaLine", "AddOpaLine", "AddDaOpaLine", "SubtractLine", "SubtractDaLine",
    "SubtractOpaLine", "SubtractDaOpaLine", "MultiplyLine", "MultiplyDaLine", "MultiplyOpaLine",
    "MultiplyDaOpaLine", "DodgeLine", "DodgeDaLine", "DodgeOpaLine", "DodgeDaOpaLine", "DarkenLine", "DarkenDaLine",
    "DarkenOpaLine", "DarkenDaOpaLine", "LightenLine", "LightenDaLine", "LightenOpaLine", "LightenDaOpaLine",
    "ScreenLine", "ScreenDaLine", "ScreenOpaLine", "ScreenDaOpaLine",
    // Scaled rows
    "AlphaStretchLine", "AlphaStretchDaLine", "AlphaStretchOpaLine", "AlphaStretchDaOpaLine",
    "AlphaOverStretchLine", "AlphaPremulOverStretchLine", "AlphaOverStretchOpaLine",
    "AlphaPremulOverStretchOpaLine", "PremulAlphaStretchLine", "PremulAlphaBilinearLine",
    "PremulAlphaStretchDaLine", "PremulAlphaStretchOpaLine", "PremulAlphaBilinearOpaLine",
    "PremulAlphaStretchDaOpaLine", "PremulAlphaOverStretchLine", "PremulAlphaOverStretchOpaLine",
    "OpaqueOverStretchLine", "CopyStretchOpaLine", "CopyBilinearOpaLine", "CopyStretchDaOpaLine",
    "OpaqueOverStretchOpaLine", "OpaquePremulOverStretchOpaLine", "CopyStretchLine", "CopyBilinearLine",
    "CopyStretchDaLine",
    // Fills, width doubling and channels
    "DoubleWidthLine", "DoubleWidthMirrorLine", "AverageRowsLine", "ColorKeyAlphaLine", "CopyAlphaLine",
    "MaskToAlphaLine", "FillLine", "FillLargeLine", "FillDaLine",
    // Layer blend modes
    "LayerNormalLine", "LayerNormalOpaLine", "LayerNormalDaLine", "LayerNormalDaOpaLine", "LayerAddLine",
    "LayerAddOpaLine", "LayerAddDaLine", "LayerAddDaOpaLine", "LayerLinearBurnLine", "LayerLinearBurnOpaLine",
    "LayerLinearBurnDaLine", "LayerLinearBurnDaOpaLine", "LayerMultiplyLine", "LayerMultiplyOpaLine",
    "LayerMultiplyDaLine", "LayerMultiplyDaOpaLine", "LayerScreenLine", "LayerScreenOpaLine", "LayerScreenDaLine",
    "LayerScreenDaOpaLine", "LayerOverlayLine", "LayerOverlayOpaLine", "LayerOverlayDaLine",
    "LayerOverlayDaOpaLine", "LayerHardLightLine", "LayerHardLightOpaLine", "LayerHardLightDaLine",
    "LayerHardLightDaOpaLine", "LayerSoftLightLine", "LayerSoftLightOpaLine", "LayerSoftLightDaLine",
    "LayerSoftLightDaOpaLine", "LayerColorDodgeLine", "LayerColorDodgeOpaLine", "LayerColorDodgeDaLine",
    "LayerColorDodgeDaOpaLine", "LayerColorDodgePremulLine", "LayerColorDodgePremulOpaLine",
    "LayerColorDodgePremulDaLine", "LayerColorDodgePremulDaOpaLine", "LayerColorBurnLine", "LayerColorBurnOpaLine",
    "LayerColorBurnDaLine", "LayerColorBurnDaOpaLine", "LayerLightenLine", "LayerLightenOpaLine",
    "LayerLightenDaLine", "LayerLightenDaOpaLine", "LayerDarkenLine", "LayerDarkenOpaLine", "LayerDarkenDaLine",
    "LayerDarkenDaOpaLine", "LayerDifferenceLine", "LayerDifferenceOpaLine", "LayerDifferenceDaLine",
    "LayerDifferenceDaOpaLine", "LayerDifferencePremulLine", "LayerDifferencePremulOpaLine",
    "LayerDifferencePremulDaLine", "LayerDifferencePremulDaOpaLine", "LayerExclusionLine", "LayerExclusionOpaLine",
    "LayerExclusionDaLine", "LayerExclusionDaOpaLine",
    // Box blur
    "BoxColumnUpdateLine", "BoxColumnUpdateDaLine", "BoxColumnUpdate32Line", "BoxColumnUpdate32DaLine",
    "BoxAverageLine", "BoxAverageDaLine", "BoxAverage32Line", "BoxAverage32DaLine",
    // Transitions, mask fills and alpha edits
    "CrossFadeLine", "CrossFadeArgbLine", "CrossFadeDaLine", "BuildRuleTable", "RuleBlendLine", "RuleBlendRampLine",
    "RuleBlendDaLine", "RuleBlendDaRampLine", "RuleBlendArgbLine", "RuleBlendArgbRampLine", "FillMaskLine",
    "FillMaskOpaLine", "FillMask65Line", "FillMask65OpaLine", "FillMaskKeepLine", "FillMaskKeepOpaLine",
    "FillMask65KeepLine", "FillMask65KeepOpaLine", "FillMaskDaLine", "FillMask65DaLine", "FillMaskPmLine",
    "FillMask65PmLine", "FillMaskDaOpaLine", "FillMask65DaOpaLine", "FillMaskPmOpaLine", "FillMask65PmOpaLine",
    "FillKeepOpaLine", "FillDaOpaLine", "FillPmOpaLine", "FadeAlphaLine", "EraseMaskLine", "EraseMaskOpaLine",
    "EraseMask65Line", "SetAlphaLine", "BuildRuleTableSecond", "BuildRuleTableThird",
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
    int written = -1;
    EXPECT_EQ(kKernelPlaceholder<LzssRingKernel>(out, packedBytes, 2, ring, 7, 8, &written), 0);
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
