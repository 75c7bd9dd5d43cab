// The kernel entries the SIMD set may replace, each with the rule that picks
// its tier and its twin for each tier: the data SelectSimdKernels applies.
// A twin is added to its entry's line here once it is built; an entry whose
// picked tier has no twin keeps what it holds.
//
//   PIXEL_REPLACEABLE(AlphaLine, MmxExt, .mmx = {PIXEL_SIMD(AlphaLineMmx)},
//                     .mmxExt = {PIXEL_SIMD(AlphaLineMmx)});
//
// A tier's twin may also carry an AVX2 body giving the same bits, used when the
// platform says AVX2 code may run: .sse = {PIXEL_SIMD(FillLineSse),
// PIXEL_SIMD(FillLineSseAvx2)}. Pairs that compute one result share one twin.
#pragma once

#include "pixel/arith_kernels_simd.h"
#include "pixel/box_kernels_simd.h"
#include "pixel/kernel_table.h"
#include "pixel/rule_table16.h"
#include "pixel/simd_selection.h"
#include "pixel/stretch_kernels_simd.h"

// SIMD twins exist on x86-64 only; elsewhere their entries stay empty. The
// plain-processor twins (the X86 tier) are integer code and are named as they
// are on every processor.
#if defined(__x86_64__)
#define PIXEL_SIMD(twin) twin
#else
#define PIXEL_SIMD(twin) nullptr
#endif

template <typename Kernel>
struct Twin {
    Kernel body = nullptr;      // SSE2 code, or plain code for the X86 tier
    Kernel avx2Body = nullptr;  // the same bits with AVX2, where it pays
};

template <typename Kernel>
struct Twins {
    Twin<Kernel> x86;
    Twin<Kernel> mmx;
    Twin<Kernel> mmxExt;
    Twin<Kernel> sse;
    Twin<Kernel> cmov;
};

// Calls visit(name, member pointer, rule, twins) for each replaceable entry.
// The lines name only the tiers that have twins; the others stay empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
template <typename Visit>
void ForEachReplaceableKernel(Visit&& visit) {
#define PIXEL_REPLACEABLE(name, rule, ...)                         \
    visit(#name, &PixelKernelTable::name, SimdRule::rule,        \
          Twins<decltype(PixelKernelTable::name)>{__VA_ARGS__})
    // Alpha blending
    PIXEL_REPLACEABLE(AlphaLine, MmxExt);
    PIXEL_REPLACEABLE(AlphaDaLine, MmxExt);
    PIXEL_REPLACEABLE(AlphaOpaLine, MmxExt);
    PIXEL_REPLACEABLE(AlphaOverLine, MmxExt);
    PIXEL_REPLACEABLE(PremulAlphaLine, MmxExt);
    PIXEL_REPLACEABLE(PremulAlphaDaLine, MmxExt);
    PIXEL_REPLACEABLE(PremulAlphaOpaLine, MmxExt);
    PIXEL_REPLACEABLE(PremulAlphaOverLine, MmxExt);
    // Copies and opacity
    PIXEL_REPLACEABLE(CopyOpaLine, MmxExt);
    // Arithmetic blends
    PIXEL_REPLACEABLE(AddLine, Mmx);
    PIXEL_REPLACEABLE(AddDaLine, Mmx);
    PIXEL_REPLACEABLE(AddOpaLine, Mmx);
    PIXEL_REPLACEABLE(AddDaOpaLine, Mmx);  // takes AddOpaLine's twin
    PIXEL_REPLACEABLE(SubtractLine, Mmx, .mmx = {PIXEL_SIMD(SubtractLineMmx)});
    PIXEL_REPLACEABLE(SubtractDaLine, Mmx, .mmx = {PIXEL_SIMD(SubtractDaLineMmx)});
    PIXEL_REPLACEABLE(SubtractOpaLine, Mmx, .mmx = {PIXEL_SIMD(SubtractOpaLineMmx)});
    PIXEL_REPLACEABLE(SubtractDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(SubtractOpaLineMmx)});  // takes SubtractOpaLine's twin
    PIXEL_REPLACEABLE(MultiplyLine, Mmx, .mmx = {PIXEL_SIMD(MultiplyLineMmx)});
    PIXEL_REPLACEABLE(MultiplyDaLine, Mmx, .mmx = {PIXEL_SIMD(MultiplyDaLineMmx)});
    PIXEL_REPLACEABLE(MultiplyOpaLine, Mmx, .mmx = {PIXEL_SIMD(MultiplyOpaLineMmx)});
    PIXEL_REPLACEABLE(MultiplyDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(MultiplyDaOpaLineMmx)});
    PIXEL_REPLACEABLE(DarkenLine, Mmx, .mmx = {PIXEL_SIMD(DarkenLineMmx)});
    PIXEL_REPLACEABLE(DarkenDaLine, Mmx, .mmx = {PIXEL_SIMD(DarkenDaLineMmx)});
    PIXEL_REPLACEABLE(LightenLine, Mmx, .mmx = {PIXEL_SIMD(LightenLineMmx)});
    PIXEL_REPLACEABLE(LightenDaLine, Mmx, .mmx = {PIXEL_SIMD(LightenDaLineMmx)});
    PIXEL_REPLACEABLE(ScreenLine, Mmx, .mmx = {PIXEL_SIMD(ScreenLineMmx)});
    PIXEL_REPLACEABLE(ScreenDaLine, Mmx, .mmx = {PIXEL_SIMD(ScreenDaLineMmx)});
    PIXEL_REPLACEABLE(ScreenOpaLine, Mmx, .mmx = {PIXEL_SIMD(ScreenOpaLineMmx)});
    PIXEL_REPLACEABLE(ScreenDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(ScreenDaOpaLineMmx)});
    // Scaled rows
    PIXEL_REPLACEABLE(AlphaStretchLine, Mmx, .mmx = {PIXEL_SIMD(AlphaStretchLineMmx)});
    PIXEL_REPLACEABLE(PremulAlphaStretchLine, Mmx, .mmx = {PIXEL_SIMD(PremulAlphaStretchLineMmx)});
    PIXEL_REPLACEABLE(PremulAlphaBilinearLine, Mmx, .mmx = {PIXEL_SIMD(PremulAlphaBilinearLineMmx)});
    PIXEL_REPLACEABLE(PremulAlphaBilinearOpaLine, Mmx, .mmx = {PIXEL_SIMD(PremulAlphaBilinearOpaLineMmx)});
    PIXEL_REPLACEABLE(CopyStretchOpaLine, Mmx, .mmx = {PIXEL_SIMD(CopyStretchOpaLineMmx)});
    PIXEL_REPLACEABLE(CopyBilinearOpaLine, Mmx, .mmx = {PIXEL_SIMD(CopyBilinearOpaLineMmx)});
    PIXEL_REPLACEABLE(CopyStretchLine, Mmx, .mmx = {PIXEL_SIMD(CopyStretchLineMmx)});
    PIXEL_REPLACEABLE(CopyBilinearLine, Mmx, .mmx = {PIXEL_SIMD(CopyBilinearLineMmx)});
    // Transformed rows
    PIXEL_REPLACEABLE(PremulAlphaAffineBilinearLine, Mmx);
    PIXEL_REPLACEABLE(PremulAlphaAffineBilinearOpaLine, Mmx);
    PIXEL_REPLACEABLE(CopyAffineOpaLine, Mmx);
    PIXEL_REPLACEABLE(CopyAffineBilinearOpaLine, Mmx);
    PIXEL_REPLACEABLE(CopyAffineLine, Mmx);
    PIXEL_REPLACEABLE(CopyAffineBilinearLine, Mmx);
    // Fills, width doubling and channels
    PIXEL_REPLACEABLE(DoubleWidthLine, Mmx, .mmx = {PIXEL_SIMD(DoubleWidthLineMmx)});
    PIXEL_REPLACEABLE(DoubleWidthMirrorLine, Mmx, .mmx = {PIXEL_SIMD(DoubleWidthMirrorLineMmx)});
    PIXEL_REPLACEABLE(AverageRowsLine, Mmx, .mmx = {PIXEL_SIMD(AverageRowsLineMmx)});
    PIXEL_REPLACEABLE(ColorKeyAlphaLine, ColorKey);
    PIXEL_REPLACEABLE(FillLine, Fill);
    PIXEL_REPLACEABLE(FillLargeLine, FillLarge);
    PIXEL_REPLACEABLE(FillDaLine, Mmx);
    // Layer blend modes
    PIXEL_REPLACEABLE(LayerNormalLine, Mmx);
    PIXEL_REPLACEABLE(LayerNormalOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerNormalDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerNormalDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerAddLine, Mmx);
    PIXEL_REPLACEABLE(LayerAddOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerAddDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerAddDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerLinearBurnLine, Mmx);
    PIXEL_REPLACEABLE(LayerLinearBurnOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerLinearBurnDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerLinearBurnDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerMultiplyLine, Mmx);
    PIXEL_REPLACEABLE(LayerMultiplyOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerMultiplyDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerMultiplyDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerScreenLine, Mmx);
    PIXEL_REPLACEABLE(LayerScreenOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerScreenDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerScreenDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerOverlayLine, Mmx);
    PIXEL_REPLACEABLE(LayerOverlayOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerOverlayDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerOverlayDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerHardLightLine, Mmx);
    PIXEL_REPLACEABLE(LayerHardLightOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerHardLightDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerHardLightDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerSoftLightLine, Mmx);
    PIXEL_REPLACEABLE(LayerSoftLightOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerSoftLightDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerSoftLightDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorDodgeLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorDodgeOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorDodgeDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorDodgeDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorDodgePremulLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorDodgePremulOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorDodgePremulDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorDodgePremulDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorBurnLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorBurnOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorBurnDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerColorBurnDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerLightenLine, Mmx);
    PIXEL_REPLACEABLE(LayerLightenOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerLightenDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerLightenDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerDarkenLine, Mmx);
    PIXEL_REPLACEABLE(LayerDarkenOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerDarkenDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerDarkenDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerDifferenceLine, Mmx);
    PIXEL_REPLACEABLE(LayerDifferenceOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerDifferenceDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerDifferenceDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerDifferencePremulLine, Mmx);
    PIXEL_REPLACEABLE(LayerDifferencePremulOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerDifferencePremulDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerDifferencePremulDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerExclusionLine, Mmx);
    PIXEL_REPLACEABLE(LayerExclusionOpaLine, Mmx);
    PIXEL_REPLACEABLE(LayerExclusionDaLine, Mmx);
    PIXEL_REPLACEABLE(LayerExclusionDaOpaLine, Mmx);
    // Block-predicted rows
    PIXEL_REPLACEABLE(BlockDecodeLine, BlockDecode);
    // Box blur
    PIXEL_REPLACEABLE(BoxColumnUpdateLine, MmxExt, .mmx = {PIXEL_SIMD(BoxColumnUpdateLineMmx)},
                      .mmxExt = {PIXEL_SIMD(BoxColumnUpdateLineMmx)});
    PIXEL_REPLACEABLE(BoxColumnUpdateDaLine, MmxExt, .mmx = {PIXEL_SIMD(BoxColumnUpdateDaLineMmx)},
                      .mmxExt = {PIXEL_SIMD(BoxColumnUpdateDaLineMmx)});
    PIXEL_REPLACEABLE(BoxColumnUpdate32Line, MmxExt, .mmx = {PIXEL_SIMD(BoxColumnUpdate32LineMmx)},
                      .mmxExt = {PIXEL_SIMD(BoxColumnUpdate32LineMmx)});
    PIXEL_REPLACEABLE(BoxColumnUpdate32DaLine, MmxExt, .mmx = {PIXEL_SIMD(BoxColumnUpdate32DaLineMmx)},
                      .mmxExt = {PIXEL_SIMD(BoxColumnUpdate32DaLineMmx)});
    PIXEL_REPLACEABLE(BoxAverageLine, BoxAverage, .mmx = {PIXEL_SIMD(BoxAverageLineMmx)},
                      .mmxExt = {PIXEL_SIMD(BoxAverageLineMmx)}, .sse = {PIXEL_SIMD(BoxAverageLineMmx)});
    PIXEL_REPLACEABLE(BoxAverageDaLine, BoxAverage, .mmx = {PIXEL_SIMD(BoxAverageDaLineMmx)},
                      .mmxExt = {PIXEL_SIMD(BoxAverageDaLineMmx)}, .sse = {PIXEL_SIMD(BoxAverageDaLineMmx)});
    PIXEL_REPLACEABLE(BoxAverage32Line, MmxExt, .mmx = {PIXEL_SIMD(BoxAverage32LineMmx)},
                      .mmxExt = {PIXEL_SIMD(BoxAverage32LineMmx)});
    PIXEL_REPLACEABLE(BoxAverage32DaLine, MmxExt, .mmx = {PIXEL_SIMD(BoxAverage32DaLineMmx)},
                      .mmxExt = {PIXEL_SIMD(BoxAverage32DaLineMmx)});
    // Transitions, mask fills and alpha edits
    PIXEL_REPLACEABLE(CrossFadeLine, MmxExt);
    // The 16-bit table the MMX rule blends read, installed with them.
    PIXEL_REPLACEABLE(BuildRuleTable, RuleTable, .mmx = {BuildRuleTable16});
    PIXEL_REPLACEABLE(RuleBlendLine, MmxExt);
    PIXEL_REPLACEABLE(RuleBlendRampLine, MmxExt);
    PIXEL_REPLACEABLE(FillMask65Line, MmxExt);
    PIXEL_REPLACEABLE(FillMask65DaLine, MmxExt);
    PIXEL_REPLACEABLE(FillMask65PmLine, MmxExt);
    PIXEL_REPLACEABLE(FillKeepOpaLine, Mmx);
    PIXEL_REPLACEABLE(FillDaOpaLine, Mmx);
    PIXEL_REPLACEABLE(FillPmOpaLine, Mmx);
    // Flips, mirrors, grey and levels
    PIXEL_REPLACEABLE(LevelsPmLine, Mmx);
    // Format conversions
    PIXEL_REPLACEABLE(Rgb24ToArgb32Line, Mmx);
    PIXEL_REPLACEABLE(Argb32ToRgb565DitherLine, Mmx);
    PIXEL_REPLACEABLE(Argb32ToRgb555DitherLine, Mmx);
    PIXEL_REPLACEABLE(Rgb24ToArgb32LineSecond, Mmx);  // takes Rgb24ToArgb32Line's twin
    // Compressed rows
    PIXEL_REPLACEABLE(DeltaPlanes3Line, Mmx);
    PIXEL_REPLACEABLE(DeltaPlanes4Line, Mmx);
    PIXEL_REPLACEABLE(LzssRingDecode, Lzss);
    PIXEL_REPLACEABLE(GolombDecodeWords, Golomb);
    PIXEL_REPLACEABLE(GolombDecodeLane, Golomb);
#undef PIXEL_REPLACEABLE
}
#pragma GCC diagnostic pop
