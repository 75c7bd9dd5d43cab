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

#include "pixel/add_copy_twins.h"
#include "pixel/affine_twins.h"
#include "pixel/alpha_blend_twins.h"
#include "pixel/arith_kernels_simd.h"
#include "pixel/block_decoder_twins.h"
#include "pixel/box_kernels_simd.h"
#include "pixel/conversion_twins.h"
#include "pixel/fill_twins.h"
#include "pixel/kernel_table.h"
#include "pixel/layer_twins.h"
#include "pixel/premul_over_twins.h"
#include "pixel/row_decoder_twins.h"
#include "pixel/rule_table16.h"
#include "pixel/simd_selection.h"
#include "pixel/stretch_kernels_simd.h"
#include "pixel/transition_twins.h"

// SIMD twins exist on x86-64 only; elsewhere their entries stay empty. The
// plain-processor twins (the X86 tier) are integer code and are named as they
// are on every processor.
#if defined(__x86_64__)
#define PIXEL_SIMD(twin) twin
#else
// The name is dropped before the compiler sees it, so a twin need not be declared on other
// processors. The null body then makes TwinOfTier return null, and the entry keeps its portable
// kernel.
#define PIXEL_SIMD(twin) nullptr
#endif

// One implementation of an entry for one tier. Both pointers have the entry's own function type,
// so either can be stored in the table. A Twin left at its defaults means that nothing is built
// for that tier.
template <typename Kernel>
struct Twin {
    // While this is null and there is no AVX2 body, choosing the tier changes nothing in the
    // table.
    Kernel body = nullptr;      // SSE2 code, or plain code for the X86 tier
    // Taken in preference to body when AVX2 is allowed. When null, TwinOfTier uses body even on an
    // AVX2 processor, so a line may leave it out.
    Kernel avx2Body = nullptr;  // the same bits with AVX2, where it pays
};

// The twins of one entry, one slot per tier. The lines below fill them with designated
// initializers, which must follow the declaration order: x86, mmx, mmxExt, sse, cmov. A tier added
// to SimdTier needs a slot here and a case in TwinOfTier.
template <typename Kernel>
struct Twins {
    // Picked by the Lzss rule for every word, and by the Golomb rule when MMX is absent.
    Twin<Kernel> x86;
    // Under the MmxExt, BoxAverage and Golomb rules this slot serves only processors without the
    // extensions; under the Mmx rule it serves every processor with MMX.
    Twin<Kernel> mmx;
    // Not backed up by mmx: if only that slot were filled, a processor with the extensions would
    // keep the portable kernel. This is why many lines name one function in both slots.
    Twin<Kernel> mmxExt;
    // Read only for the rules BoxAverage, BlockDecode, Fill and FillLarge.
    Twin<Kernel> sse;
    // Read only for the ColorKey rule.
    Twin<Kernel> cmov;
};

// Calls visit(name, member pointer, rule, twins) for each replaceable entry.
// The lines name only the tiers that have twins; the others stay empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
template <typename Visit>
void ForEachReplaceableKernel(Visit&& visit) {
// One name yields the text, the member pointer and the function type, so a misspelt entry or a
// twin with another signature does not compile. The twins come in as variadic arguments because
// the preprocessor splits at commas inside braces. They form a temporary that ends with the call,
// so a visitor must copy the pointers it wants to keep.
#define PIXEL_REPLACEABLE(name, rule, ...)                         \
    visit(#name, &PixelKernelTable::name, SimdRule::rule,        \
          Twins<decltype(PixelKernelTable::name)>{__VA_ARGS__})
    // Alpha blending
    PIXEL_REPLACEABLE(AlphaLine, MmxExt,
                      .mmx = {PIXEL_SIMD(AlphaLineMmx), PIXEL_SIMD(AlphaLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(AlphaLineMmx), PIXEL_SIMD(AlphaLineMmxAvx2)});
    // Both slots hold the same pair, so the extensions make no difference to which code runs; with
    // AVX2 allowed the second function of the pair is installed.
    PIXEL_REPLACEABLE(AlphaDaLine, MmxExt,
                      .mmx = {PIXEL_SIMD(AlphaDaLineMmx), PIXEL_SIMD(AlphaDaLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(AlphaDaLineMmx), PIXEL_SIMD(AlphaDaLineMmxAvx2)});
    PIXEL_REPLACEABLE(AlphaOpaLine, MmxExt,
                      .mmx = {PIXEL_SIMD(AlphaOpaLineMmx), PIXEL_SIMD(AlphaOpaLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(AlphaOpaLineMmx), PIXEL_SIMD(AlphaOpaLineMmxAvx2)});
    // No AVX2 body is given, so this entry runs the same function whether or not AVX2 is allowed.
    PIXEL_REPLACEABLE(AlphaOverLine, MmxExt, .mmx = {PIXEL_SIMD(AlphaOverLineMmx)},
                      .mmxExt = {PIXEL_SIMD(AlphaOverLineMmx)});
    PIXEL_REPLACEABLE(PremulAlphaLine, MmxExt,
                      .mmx = {PIXEL_SIMD(PremulAlphaLineMmx), PIXEL_SIMD(PremulAlphaLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(PremulAlphaLineMmx), PIXEL_SIMD(PremulAlphaLineMmxAvx2)});
    // Has no AVX2 body, unlike PremulAlphaLine and PremulAlphaOpaLine on either side of it.
    PIXEL_REPLACEABLE(PremulAlphaDaLine, MmxExt, .mmx = {PIXEL_SIMD(PremulAlphaDaLineMmx)},
                      .mmxExt = {PIXEL_SIMD(PremulAlphaDaLineMmx)});
    PIXEL_REPLACEABLE(PremulAlphaOpaLine, MmxExt,
                      .mmx = {PIXEL_SIMD(PremulAlphaOpaLineMmx), PIXEL_SIMD(PremulAlphaOpaLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(PremulAlphaOpaLineMmx), PIXEL_SIMD(PremulAlphaOpaLineMmxAvx2)});
    // Takes PremulAlphaLine's twins, both bodies, so a change to either function reaches the two
    // entries together.
    PIXEL_REPLACEABLE(PremulAlphaOverLine, MmxExt,
                      .mmx = {PIXEL_SIMD(PremulAlphaLineMmx), PIXEL_SIMD(PremulAlphaLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(PremulAlphaLineMmx), PIXEL_SIMD(PremulAlphaLineMmxAvx2)});
    // Copies and opacity
    PIXEL_REPLACEABLE(CopyOpaLine, MmxExt, .mmx = {PIXEL_SIMD(CopyOpaLineMmx)},
                      .mmxExt = {PIXEL_SIMD(CopyOpaLineMmx)});
    // Arithmetic blends
    PIXEL_REPLACEABLE(AddLine, Mmx, .mmx = {PIXEL_SIMD(AddLineMmx)});
    // The Mmx rule never picks another SIMD tier, so one slot is enough; an mmxExt twin added here
    // would not be used unless the rule changed too.
    PIXEL_REPLACEABLE(AddDaLine, Mmx, .mmx = {PIXEL_SIMD(AddDaLineMmx)});
    // This function also serves AddDaOpaLine below, so it has to suit both entries.
    PIXEL_REPLACEABLE(AddOpaLine, Mmx, .mmx = {PIXEL_SIMD(AddOpaLineMmx)});
    PIXEL_REPLACEABLE(AddDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(AddOpaLineMmx)});  // takes AddOpaLine's twin
    PIXEL_REPLACEABLE(SubtractLine, Mmx, .mmx = {PIXEL_SIMD(SubtractLineMmx)});
    PIXEL_REPLACEABLE(SubtractDaLine, Mmx, .mmx = {PIXEL_SIMD(SubtractDaLineMmx)});
    // Shared in the same way with SubtractDaOpaLine on the next line.
    PIXEL_REPLACEABLE(SubtractOpaLine, Mmx, .mmx = {PIXEL_SIMD(SubtractOpaLineMmx)});
    PIXEL_REPLACEABLE(SubtractDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(SubtractOpaLineMmx)});  // takes SubtractOpaLine's twin
    PIXEL_REPLACEABLE(MultiplyLine, Mmx, .mmx = {PIXEL_SIMD(MultiplyLineMmx)});
    PIXEL_REPLACEABLE(MultiplyDaLine, Mmx, .mmx = {PIXEL_SIMD(MultiplyDaLineMmx)});
    // Multiply has separate twins for the opacity forms with and without Da, where add and
    // subtract share one.
    PIXEL_REPLACEABLE(MultiplyOpaLine, Mmx, .mmx = {PIXEL_SIMD(MultiplyOpaLineMmx)});
    PIXEL_REPLACEABLE(MultiplyDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(MultiplyDaOpaLineMmx)});
    // Darken and lighten are listed in the plain and Da forms only, with no opacity twins.
    PIXEL_REPLACEABLE(DarkenLine, Mmx, .mmx = {PIXEL_SIMD(DarkenLineMmx)});
    PIXEL_REPLACEABLE(DarkenDaLine, Mmx, .mmx = {PIXEL_SIMD(DarkenDaLineMmx)});
    PIXEL_REPLACEABLE(LightenLine, Mmx, .mmx = {PIXEL_SIMD(LightenLineMmx)});
    PIXEL_REPLACEABLE(LightenDaLine, Mmx, .mmx = {PIXEL_SIMD(LightenDaLineMmx)});
    PIXEL_REPLACEABLE(ScreenLine, Mmx, .mmx = {PIXEL_SIMD(ScreenLineMmx)});
    PIXEL_REPLACEABLE(ScreenDaLine, Mmx, .mmx = {PIXEL_SIMD(ScreenDaLineMmx)});
    // As with multiply, the two opacity forms of screen have a twin each.
    PIXEL_REPLACEABLE(ScreenOpaLine, Mmx, .mmx = {PIXEL_SIMD(ScreenOpaLineMmx)});
    PIXEL_REPLACEABLE(ScreenDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(ScreenDaOpaLineMmx)});
    // Scaled rows
    PIXEL_REPLACEABLE(AlphaStretchLine, Mmx, .mmx = {PIXEL_SIMD(AlphaStretchLineMmx)});
    // Covers the form without opacity only. PremulAlphaStretchOpaLine and the Da forms have no
    // line here, so the selection never touches them.
    PIXEL_REPLACEABLE(PremulAlphaStretchLine, Mmx, .mmx = {PIXEL_SIMD(PremulAlphaStretchLineMmx)});
    PIXEL_REPLACEABLE(PremulAlphaBilinearLine, Mmx,
                      .mmx = {PIXEL_SIMD(PremulAlphaBilinearLineMmx), PIXEL_SIMD(PremulAlphaBilinearLineMmxAvx2)});
    // Has no AVX2 body, so with AVX2 allowed this runs the mmx twin while PremulAlphaBilinearLine
    // switches to its AVX2 one.
    PIXEL_REPLACEABLE(PremulAlphaBilinearOpaLine, Mmx, .mmx = {PIXEL_SIMD(PremulAlphaBilinearOpaLineMmx)});
    PIXEL_REPLACEABLE(CopyStretchOpaLine, Mmx, .mmx = {PIXEL_SIMD(CopyStretchOpaLineMmx)});
    // The portable kernel widens the opacity from 8 up and blends all four channels, unlike
    // CopyStretchOpaLine, so the two need separate twins.
    PIXEL_REPLACEABLE(CopyBilinearOpaLine, Mmx, .mmx = {PIXEL_SIMD(CopyBilinearOpaLineMmx)});
    PIXEL_REPLACEABLE(CopyStretchLine, Mmx, .mmx = {PIXEL_SIMD(CopyStretchLineMmx)});
    PIXEL_REPLACEABLE(CopyBilinearLine, Mmx,
                      .mmx = {PIXEL_SIMD(CopyBilinearLineMmx), PIXEL_SIMD(CopyBilinearLineMmxAvx2)});
    // Transformed rows
    PIXEL_REPLACEABLE(PremulAlphaAffineBilinearLine, Mmx, .mmx = {PIXEL_SIMD(PremulAlphaAffineBilinearLineMmx)});
    // None of the transformed rows has an AVX2 body; the MMX bit alone decides for them.
    PIXEL_REPLACEABLE(PremulAlphaAffineBilinearOpaLine, Mmx, .mmx = {PIXEL_SIMD(PremulAlphaAffineBilinearOpaLineMmx)});
    PIXEL_REPLACEABLE(CopyAffineOpaLine, Mmx, .mmx = {PIXEL_SIMD(CopyAffineOpaLineMmx)});
    PIXEL_REPLACEABLE(CopyAffineBilinearOpaLine, Mmx, .mmx = {PIXEL_SIMD(CopyAffineBilinearOpaLineMmx)});
    PIXEL_REPLACEABLE(CopyAffineLine, Mmx, .mmx = {PIXEL_SIMD(CopyAffineLineMmx)});
    PIXEL_REPLACEABLE(CopyAffineBilinearLine, Mmx, .mmx = {PIXEL_SIMD(CopyAffineBilinearLineMmx)});
    // Fills, width doubling and channels
    PIXEL_REPLACEABLE(DoubleWidthLine, Mmx, .mmx = {PIXEL_SIMD(DoubleWidthLineMmx)});
    PIXEL_REPLACEABLE(DoubleWidthMirrorLine, Mmx, .mmx = {PIXEL_SIMD(DoubleWidthMirrorLineMmx)});
    PIXEL_REPLACEABLE(AverageRowsLine, Mmx, .mmx = {PIXEL_SIMD(AverageRowsLineMmx)});
    // Named without PIXEL_SIMD, so the function must exist on every processor the program is built
    // for. The CMOV bit alone decides; a word with MMX and SSE but no CMOV keeps the portable
    // kernel.
    PIXEL_REPLACEABLE(ColorKeyAlphaLine, ColorKey, .cmov = {ColorKeyAlphaLineCmov});
    // SSE wins even when the MMX bit is clear. The Fill rule never picks MmxExt, so that slot
    // stays empty.
    PIXEL_REPLACEABLE(FillLine, Fill, .mmx = {PIXEL_SIMD(FillLineMmx)}, .sse = {PIXEL_SIMD(FillLineSse)});
    // Has no MMX step: a word with MMX but no SSE gives FillLine its MMX twin and leaves this
    // entry portable.
    PIXEL_REPLACEABLE(FillLargeLine, FillLarge, .sse = {PIXEL_SIMD(FillLargeLineSse)});
    PIXEL_REPLACEABLE(FillDaLine, Mmx, .mmx = {PIXEL_SIMD(FillDaLineMmx)});
    // Layer blend modes
    PIXEL_REPLACEABLE(LayerNormalLine, Mmx, .mmx = {PIXEL_SIMD(LayerNormalLineMmx)});
    // Each layer mode below has four entries, plain, Opa, Da and DaOpa, each with its own twin. A
    // new mode needs a line for each form, since a form without one silently stays portable.
    PIXEL_REPLACEABLE(LayerNormalOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerNormalOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerNormalDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerNormalDaLineMmx)});
    PIXEL_REPLACEABLE(LayerNormalDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerNormalDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerAddLine, Mmx, .mmx = {PIXEL_SIMD(LayerAddLineMmx)});
    PIXEL_REPLACEABLE(LayerAddOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerAddOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerAddDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerAddDaLineMmx)});
    PIXEL_REPLACEABLE(LayerAddDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerAddDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerLinearBurnLine, Mmx, .mmx = {PIXEL_SIMD(LayerLinearBurnLineMmx)});
    PIXEL_REPLACEABLE(LayerLinearBurnOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerLinearBurnOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerLinearBurnDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerLinearBurnDaLineMmx)});
    PIXEL_REPLACEABLE(LayerLinearBurnDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerLinearBurnDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerMultiplyLine, Mmx, .mmx = {PIXEL_SIMD(LayerMultiplyLineMmx)});
    PIXEL_REPLACEABLE(LayerMultiplyOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerMultiplyOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerMultiplyDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerMultiplyDaLineMmx)});
    PIXEL_REPLACEABLE(LayerMultiplyDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerMultiplyDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerScreenLine, Mmx, .mmx = {PIXEL_SIMD(LayerScreenLineMmx)});
    PIXEL_REPLACEABLE(LayerScreenOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerScreenOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerScreenDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerScreenDaLineMmx)});
    PIXEL_REPLACEABLE(LayerScreenDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerScreenDaOpaLineMmx)});
    // The four overlay entries are the only layer blends with AVX2 bodies; the other modes run one
    // function whatever the platform says of AVX2.
    PIXEL_REPLACEABLE(LayerOverlayLine, Mmx,
                      .mmx = {PIXEL_SIMD(LayerOverlayLineMmx), PIXEL_SIMD(LayerOverlayLineMmxAvx2)});
    PIXEL_REPLACEABLE(LayerOverlayOpaLine, Mmx,
                      .mmx = {PIXEL_SIMD(LayerOverlayOpaLineMmx), PIXEL_SIMD(LayerOverlayOpaLineMmxAvx2)});
    PIXEL_REPLACEABLE(LayerOverlayDaLine, Mmx,
                      .mmx = {PIXEL_SIMD(LayerOverlayDaLineMmx), PIXEL_SIMD(LayerOverlayDaLineMmxAvx2)});
    PIXEL_REPLACEABLE(LayerOverlayDaOpaLine, Mmx,
                      .mmx = {PIXEL_SIMD(LayerOverlayDaOpaLineMmx), PIXEL_SIMD(LayerOverlayDaOpaLineMmxAvx2)});
    PIXEL_REPLACEABLE(LayerHardLightLine, Mmx, .mmx = {PIXEL_SIMD(LayerHardLightLineMmx)});
    PIXEL_REPLACEABLE(LayerHardLightOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerHardLightOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerHardLightDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerHardLightDaLineMmx)});
    PIXEL_REPLACEABLE(LayerHardLightDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerHardLightDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerSoftLightLine, Mmx, .mmx = {PIXEL_SIMD(LayerSoftLightLineMmx)});
    PIXEL_REPLACEABLE(LayerSoftLightOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerSoftLightOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerSoftLightDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerSoftLightDaLineMmx)});
    PIXEL_REPLACEABLE(LayerSoftLightDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerSoftLightDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerColorDodgeLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorDodgeLineMmx)});
    PIXEL_REPLACEABLE(LayerColorDodgeOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorDodgeOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerColorDodgeDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorDodgeDaLineMmx)});
    PIXEL_REPLACEABLE(LayerColorDodgeDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorDodgeDaOpaLineMmx)});
    // The Premul forms of colour dodge are entries of their own with their own twins, so a change
    // to the plain dodge twins does not carry over to them.
    PIXEL_REPLACEABLE(LayerColorDodgePremulLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorDodgePremulLineMmx)});
    PIXEL_REPLACEABLE(LayerColorDodgePremulOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorDodgePremulOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerColorDodgePremulDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorDodgePremulDaLineMmx)});
    PIXEL_REPLACEABLE(LayerColorDodgePremulDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorDodgePremulDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerColorBurnLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorBurnLineMmx)});
    PIXEL_REPLACEABLE(LayerColorBurnOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorBurnOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerColorBurnDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorBurnDaLineMmx)});
    PIXEL_REPLACEABLE(LayerColorBurnDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerColorBurnDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerLightenLine, Mmx, .mmx = {PIXEL_SIMD(LayerLightenLineMmx)});
    PIXEL_REPLACEABLE(LayerLightenOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerLightenOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerLightenDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerLightenDaLineMmx)});
    PIXEL_REPLACEABLE(LayerLightenDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerLightenDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerDarkenLine, Mmx, .mmx = {PIXEL_SIMD(LayerDarkenLineMmx)});
    PIXEL_REPLACEABLE(LayerDarkenOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerDarkenOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerDarkenDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerDarkenDaLineMmx)});
    PIXEL_REPLACEABLE(LayerDarkenDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerDarkenDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerDifferenceLine, Mmx, .mmx = {PIXEL_SIMD(LayerDifferenceLineMmx)});
    PIXEL_REPLACEABLE(LayerDifferenceOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerDifferenceOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerDifferenceDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerDifferenceDaLineMmx)});
    PIXEL_REPLACEABLE(LayerDifferenceDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerDifferenceDaOpaLineMmx)});
    // Difference is the other mode with a separate Premul set, again one twin for each of the four
    // forms.
    PIXEL_REPLACEABLE(LayerDifferencePremulLine, Mmx, .mmx = {PIXEL_SIMD(LayerDifferencePremulLineMmx)});
    PIXEL_REPLACEABLE(LayerDifferencePremulOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerDifferencePremulOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerDifferencePremulDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerDifferencePremulDaLineMmx)});
    PIXEL_REPLACEABLE(LayerDifferencePremulDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerDifferencePremulDaOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerExclusionLine, Mmx, .mmx = {PIXEL_SIMD(LayerExclusionLineMmx)});
    PIXEL_REPLACEABLE(LayerExclusionOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerExclusionOpaLineMmx)});
    PIXEL_REPLACEABLE(LayerExclusionDaLine, Mmx, .mmx = {PIXEL_SIMD(LayerExclusionDaLineMmx)});
    PIXEL_REPLACEABLE(LayerExclusionDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(LayerExclusionDaOpaLineMmx)});
    // Block-predicted rows
    PIXEL_REPLACEABLE(BlockDecodeLine, BlockDecode, .mmx = {PIXEL_SIMD(BlockDecodeLineMmx)},
                      .sse = {PIXEL_SIMD(BlockDecodeLineSse)});
    // Box blur
    PIXEL_REPLACEABLE(BoxColumnUpdateLine, MmxExt,
                      .mmx = {PIXEL_SIMD(BoxColumnUpdateLineMmx), PIXEL_SIMD(BoxColumnUpdateLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(BoxColumnUpdateLineMmx), PIXEL_SIMD(BoxColumnUpdateLineMmxAvx2)});
    // Like the other column updates, it follows the MmxExt rule with the same pair in both slots;
    // SSE plays no part.
    PIXEL_REPLACEABLE(BoxColumnUpdateDaLine, MmxExt,
                      .mmx = {PIXEL_SIMD(BoxColumnUpdateDaLineMmx), PIXEL_SIMD(BoxColumnUpdateDaLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(BoxColumnUpdateDaLineMmx), PIXEL_SIMD(BoxColumnUpdateDaLineMmxAvx2)});
    PIXEL_REPLACEABLE(BoxColumnUpdate32Line, MmxExt,
                      .mmx = {PIXEL_SIMD(BoxColumnUpdate32LineMmx), PIXEL_SIMD(BoxColumnUpdate32LineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(BoxColumnUpdate32LineMmx), PIXEL_SIMD(BoxColumnUpdate32LineMmxAvx2)});
    // The 32 forms have functions of their own, separate from those of BoxColumnUpdateDaLine, so
    // the two widths can be changed independently.
    PIXEL_REPLACEABLE(BoxColumnUpdate32DaLine, MmxExt,
                      .mmx = {PIXEL_SIMD(BoxColumnUpdate32DaLineMmx), PIXEL_SIMD(BoxColumnUpdate32DaLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(BoxColumnUpdate32DaLineMmx),
                                 PIXEL_SIMD(BoxColumnUpdate32DaLineMmxAvx2)});
    // All three slots hold the same pair, yet the sse one is needed: a word with MMX, its
    // extensions and SSE picks the Sse tier, and an empty slot there would leave the most capable
    // processors on the portable kernel.
    PIXEL_REPLACEABLE(BoxAverageLine, BoxAverage,
                      .mmx = {PIXEL_SIMD(BoxAverageLineMmx), PIXEL_SIMD(BoxAverageLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(BoxAverageLineMmx), PIXEL_SIMD(BoxAverageLineMmxAvx2)},
                      .sse = {PIXEL_SIMD(BoxAverageLineMmx), PIXEL_SIMD(BoxAverageLineMmxAvx2)});
    // The same three slots are filled for the same reason as in BoxAverageLine.
    PIXEL_REPLACEABLE(BoxAverageDaLine, BoxAverage,
                      .mmx = {PIXEL_SIMD(BoxAverageDaLineMmx), PIXEL_SIMD(BoxAverageDaLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(BoxAverageDaLineMmx), PIXEL_SIMD(BoxAverageDaLineMmxAvx2)},
                      .sse = {PIXEL_SIMD(BoxAverageDaLineMmx), PIXEL_SIMD(BoxAverageDaLineMmxAvx2)});
    // Follows MmxExt rather than BoxAverage, so the Sse tier is never picked and two slots are
    // enough.
    PIXEL_REPLACEABLE(BoxAverage32Line, MmxExt,
                      .mmx = {PIXEL_SIMD(BoxAverage32LineMmx), PIXEL_SIMD(BoxAverage32LineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(BoxAverage32LineMmx), PIXEL_SIMD(BoxAverage32LineMmxAvx2)});
    PIXEL_REPLACEABLE(BoxAverage32DaLine, MmxExt,
                      .mmx = {PIXEL_SIMD(BoxAverage32DaLineMmx), PIXEL_SIMD(BoxAverage32DaLineMmxAvx2)},
                      .mmxExt = {PIXEL_SIMD(BoxAverage32DaLineMmx), PIXEL_SIMD(BoxAverage32DaLineMmxAvx2)});
    // Transitions, mask fills and alpha edits
    PIXEL_REPLACEABLE(CrossFadeLine, MmxExt, .mmx = {PIXEL_SIMD(CrossFadeLineMmx)},
                      .mmxExt = {PIXEL_SIMD(CrossFadeLineMmxExt)});
    // The 16-bit table the MMX rule blends read, installed with them.
    PIXEL_REPLACEABLE(BuildRuleTable, RuleTable, .mmx = {BuildRuleTable16});
    // The builder's rule and this one both turn on the MMX bit, so the builder and the blends
    // change over together. The two slots hold different functions here, so the extensions do
    // change which code runs.
    PIXEL_REPLACEABLE(RuleBlendLine, MmxExt, .mmx = {PIXEL_SIMD(RuleBlendLineMmx)},
                      .mmxExt = {PIXEL_SIMD(RuleBlendLineMmxExt)});
    // Depends on the same table builder as RuleBlendLine, so its rule must keep turning on the MMX
    // bit as well.
    PIXEL_REPLACEABLE(RuleBlendRampLine, MmxExt, .mmx = {PIXEL_SIMD(RuleBlendRampLineMmx)},
                      .mmxExt = {PIXEL_SIMD(RuleBlendRampLineMmxExt)});
    // The FillMask65 entries have a separate function for each of the two tiers, so a change to
    // one usually needs its counterpart checked.
    PIXEL_REPLACEABLE(FillMask65Line, MmxExt, .mmx = {PIXEL_SIMD(FillMask65LineMmx)},
                      .mmxExt = {PIXEL_SIMD(FillMask65LineMmxExt)});
    PIXEL_REPLACEABLE(FillMask65DaLine, MmxExt, .mmx = {PIXEL_SIMD(FillMask65DaLineMmx)},
                      .mmxExt = {PIXEL_SIMD(FillMask65DaLineMmxExt)});
    PIXEL_REPLACEABLE(FillMask65PmLine, MmxExt, .mmx = {PIXEL_SIMD(FillMask65PmLineMmx)},
                      .mmxExt = {PIXEL_SIMD(FillMask65PmLineMmxExt)});
    // Unlike the mask fills above, the constant-opacity fills have one twin each and ignore the
    // extensions.
    PIXEL_REPLACEABLE(FillKeepOpaLine, Mmx, .mmx = {PIXEL_SIMD(FillKeepOpaLineMmx)});
    PIXEL_REPLACEABLE(FillDaOpaLine, Mmx, .mmx = {PIXEL_SIMD(FillDaOpaLineMmx)});
    PIXEL_REPLACEABLE(FillPmOpaLine, Mmx, .mmx = {PIXEL_SIMD(FillPmOpaLineMmx)});
    // Flips, mirrors, grey and levels
    PIXEL_REPLACEABLE(LevelsPmLine, Mmx, .mmx = {PIXEL_SIMD(LevelsPmLineMmx)});
    // Format conversions
    PIXEL_REPLACEABLE(Rgb24ToArgb32Line, Mmx, .mmx = {PIXEL_SIMD(Rgb24ToArgb32LineMmx)});
    // The 565 and 555 forms have separate twins, so a change to the dither in one does not reach
    // the other.
    PIXEL_REPLACEABLE(Argb32ToRgb565DitherLine, Mmx, .mmx = {PIXEL_SIMD(Argb32ToRgb565DitherLineMmx)});
    PIXEL_REPLACEABLE(Argb32ToRgb555DitherLine, Mmx, .mmx = {PIXEL_SIMD(Argb32ToRgb555DitherLineMmx)});
    // takes Rgb24ToArgb32Line's twin
    PIXEL_REPLACEABLE(Rgb24ToArgb32LineSecond, Mmx, .mmx = {PIXEL_SIMD(Rgb24ToArgb32LineMmx)});
    // Compressed rows
    PIXEL_REPLACEABLE(DeltaPlanes3Line, Mmx, .mmx = {PIXEL_SIMD(DeltaPlanes3LineMmx)});
    // Separate from the three-plane twin, since this form also sums a fourth plane into alpha
    // instead of writing 255.
    PIXEL_REPLACEABLE(DeltaPlanes4Line, Mmx, .mmx = {PIXEL_SIMD(DeltaPlanes4LineMmx)});
    // The Lzss rule ignores the feature word, so this twin replaces the portable decoder on every
    // processor, even for a word of 0. It is named without PIXEL_SIMD and must therefore be built
    // everywhere.
    PIXEL_REPLACEABLE(LzssRingDecode, Lzss, .x86 = {LzssRingDecodeX86});
    // The Golomb rule never picks Portable: a word of 0 takes the X86 twin, MMX alone the Mmx one,
    // and MMX with its extensions the last. All three are named without PIXEL_SIMD, so they must
    // exist on every processor.
    PIXEL_REPLACEABLE(GolombDecodeWords, Golomb, .x86 = {GolombDecodeWordsX86}, .mmx = {GolombDecodeWordsMmx},
                      .mmxExt = {GolombDecodeWordsMmxExt});
    // Picks its tier exactly as GolombDecodeWords does, so for a given word both decoders come
    // from the same tier.
    PIXEL_REPLACEABLE(GolombDecodeLane, Golomb, .x86 = {GolombDecodeLaneX86}, .mmx = {GolombDecodeLaneMmx},
                      .mmxExt = {GolombDecodeLaneMmxExt});
#undef PIXEL_REPLACEABLE
}
#pragma GCC diagnostic pop
