/*
 * Binds the portable kernels to the entries of the kernel table and owns the process-wide copy the
 * drivers load from. That copy starts out full of placeholders; PortableKernelTable builds a
 * filled table on the side, and InitPixelKernelTable stores it over the global one, which has to
 * happen before real drawing. The last three functions are for inspecting tables: they walk the
 * same PIXEL_KERNEL_ENTRIES list that declares the fields, so a new entry in that list reaches
 * them without a change here, while its kernel still needs an assignment in PortableKernelTable.
 */
#include "pixel/kernel_table.h"

#include "pixel/adjust_kernels.h"
#include "pixel/affine_kernels.h"
#include "pixel/alpha_blend_kernels.h"
#include "pixel/alpha_edit_kernels.h"
#include "pixel/arithmetic_kernels.h"
#include "pixel/block_decoder.h"
#include "pixel/box_kernels.h"
#include "pixel/conversion_kernels.h"
#include "pixel/copy_kernels.h"
#include "pixel/coverage_kernels.h"
#include "pixel/fill_channel_kernels.h"
#include "pixel/layer_kernels.h"
#include "pixel/mask_fill_kernels.h"
#include "pixel/pixel_tables.h"
#include "pixel/row_decoders.h"
#include "pixel/scaled_kernels.h"
#include "pixel/transition_kernels.h"

// With constinit the placeholders are in place before any code runs, so a static constructor in
// another source file that calls a kernel early reaches a function that does nothing, not a null
// pointer. A placeholder returns false for a bool kernel and 0 for an int one, and writes through
// none of its pointer arguments.
constinit PixelKernelTable g_pixelKernels = PlaceholderKernelTable();

// Builds the table in a local and returns it by value, so g_pixelKernels stays as it is until a
// caller stores the result. Each assignment fills a field of its own, which leaves their order
// free. The compiler checks just the signature: two kernels of one family stored in each other's
// entries still compile, so compare the names on both sides of a line you change.
PixelKernelTable PortableKernelTable() {
    // Starting from placeholders matters for an entry that gets no assignment below: it keeps a
    // function that can be called, and EntriesHoldingPlaceholder reports its name. A null field
    // could not be called and would not be reported either.
    PixelKernelTable table = PlaceholderKernelTable();
    // The portable kernels take their entries here as they are built.
    table.AlphaAffineLine = portable::AlphaAffineLine;
    table.AlphaAffineDaLine = portable::AlphaAffineDaLine;
    table.AlphaAffineOpaLine = portable::AlphaAffineOpaLine;
    table.AlphaAffineDaOpaLine = portable::AlphaAffineDaOpaLine;
    table.AlphaOverAffineLine = portable::AlphaOverAffineLine;
    table.AlphaPremulOverAffineLine = portable::AlphaPremulOverAffineLine;
    table.AlphaOverAffineOpaLine = portable::AlphaOverAffineOpaLine;
    table.AlphaPremulOverAffineOpaLine = portable::AlphaPremulOverAffineOpaLine;
    // Bilinear kernels are bound for the PremulAlpha and Copy groups, each with and without
    // opacity, both here and among the stretch entries further down. The other groups have no
    // bilinear entry to load.
    table.PremulAlphaAffineLine = portable::PremulAlphaAffineLine;
    table.PremulAlphaAffineBilinearLine = portable::PremulAlphaAffineBilinearLine;
    table.PremulAlphaAffineDaLine = portable::PremulAlphaAffineDaLine;
    table.PremulAlphaAffineOpaLine = portable::PremulAlphaAffineOpaLine;
    table.PremulAlphaAffineBilinearOpaLine = portable::PremulAlphaAffineBilinearOpaLine;
    table.PremulAlphaAffineDaOpaLine = portable::PremulAlphaAffineDaOpaLine;
    table.PremulAlphaOverAffineLine = portable::PremulAlphaOverAffineLine;
    table.PremulAlphaOverAffineOpaLine = portable::PremulAlphaOverAffineOpaLine;
    table.OpaqueOverAffineLine = portable::OpaqueOverAffineLine;
    table.CopyAffineOpaLine = portable::CopyAffineOpaLine;
    table.CopyAffineBilinearOpaLine = portable::CopyAffineBilinearOpaLine;
    table.CopyAffineDaOpaLine = portable::CopyAffineDaOpaLine;
    table.OpaqueOverAffineOpaLine = portable::OpaqueOverAffineOpaLine;
    table.OpaquePremulOverAffineOpaLine = portable::OpaquePremulOverAffineOpaLine;
    table.CopyAffineLine = portable::CopyAffineLine;
    table.CopyAffineBilinearLine = portable::CopyAffineBilinearLine;
    table.CopyAffineDaLine = portable::CopyAffineDaLine;
    table.BlockDecodeRangeLine = portable::BlockDecodeRangeLine;
    table.BlockDecodeLine = portable::BlockDecodeLine;
    table.SwapBytes = portable::SwapBytes;
    table.SwapLine = portable::SwapLine;
    table.MirrorLine8 = portable::MirrorLine8;
    table.MirrorLine = portable::MirrorLine;
    table.GreyLine = portable::GreyLine;
    // The levels entries share one byte table. The kernels receive it as a plain byte pointer, so
    // the compiler cannot tell one layout from another: a replacement builder that arranges the
    // 768 bytes (256 for each of three channels) differently needs matching LevelsLine and
    // LevelsPmLine kernels installed with it.
    table.BuildLevelsTable = portable::BuildLevelsTable;
    table.ReleaseLevelsTable = portable::ReleaseLevelsTable;
    table.LevelsLine = portable::LevelsLine;
    table.LevelsPmLine = portable::LevelsPmLine;
    table.Unpack1To8PalLine = portable::Unpack1To8PalLine;
    table.Unpack1To8Line = portable::Unpack1To8Line;
    table.Unpack1To32PalLine = portable::Unpack1To32PalLine;
    table.Unpack4To8PalLine = portable::Unpack4To8PalLine;
    table.Unpack4To8Line = portable::Unpack4To8Line;
    table.Unpack4To32PalLine = portable::Unpack4To32PalLine;
    table.Unpack8To8PalLine = portable::Unpack8To8PalLine;
    table.Unpack8To32PalLine = portable::Unpack8To32PalLine;
    table.Grey8ToArgb32Line = portable::Grey8ToArgb32Line;
    table.Rgb555ToGrey8Line = portable::Rgb555ToGrey8Line;
    table.Rgb555ToArgb32Line = portable::Rgb555ToArgb32Line;
    table.Rgb24ToGrey8Line = portable::Rgb24ToGrey8Line;
    table.Rgb24ToArgb32Line = portable::Rgb24ToArgb32Line;
    table.Argb32ToGrey8Line = portable::Argb32ToGrey8Line;
    table.CopyOpaqueLine = portable::CopyOpaqueLine;
    table.CopyPixelsLine = portable::CopyPixelsLine;
    table.UnpremultiplyCopyLine = portable::UnpremultiplyCopyLine;
    table.Argb32ToRgb565DitherLine = portable::Argb32ToRgb565DitherLine;
    table.Argb32ToRgb555DitherLine = portable::Argb32ToRgb555DitherLine;
    table.Argb32ToPalette8DitherLine = portable::Argb32ToPalette8DitherLine;
    // This is the same function that Rgb24ToArgb32Line holds. The two entries are separate
    // pointers, so replacing one leaves the other on the portable kernel.
    table.Rgb24ToArgb32LineSecond = portable::Rgb24ToArgb32Line;
    table.ScaleCoverageLine = portable::ScaleCoverageLine;
    table.AddCoverageLine = portable::AddCoverageLine;
    table.SpreadCoverage = portable::SpreadCoverage;
    table.DeltaPlanes3Line = portable::DeltaPlanes3Line;
    table.DeltaPlanes4Line = portable::DeltaPlanes4Line;
    // The decoders from here to GolombDecodeLane report through results as well as pixels. With a
    // placeholder in its entry, a Golomb call returns false, the same answer as for a stream that
    // is not whole, and an LZSS call returns 0 and leaves the count behind `written` unset.
    table.LzssRingDecode = portable::LzssRingDecode;
    table.GolombDecodeWords = portable::GolombDecodeWords;
    table.GolombDecodeLane = portable::GolombDecodeLane;
    // From here down to BuildRuleTableThird the kernels are named without the portable namespace,
    // so adding the prefix for uniformity would break the lookup. Each layer mode binds four
    // kernels in the same order: plain, Opa, Da, DaOpa. Color dodge and difference each bind a
    // second set of four, named Premul.
    table.LayerNormalLine = LayerNormalLine;
    table.LayerNormalOpaLine = LayerNormalOpaLine;
    table.LayerNormalDaLine = LayerNormalDaLine;
    table.LayerNormalDaOpaLine = LayerNormalDaOpaLine;
    table.LayerAddLine = LayerAddLine;
    table.LayerAddOpaLine = LayerAddOpaLine;
    table.LayerAddDaLine = LayerAddDaLine;
    table.LayerAddDaOpaLine = LayerAddDaOpaLine;
    table.LayerLinearBurnLine = LayerLinearBurnLine;
    table.LayerLinearBurnOpaLine = LayerLinearBurnOpaLine;
    table.LayerLinearBurnDaLine = LayerLinearBurnDaLine;
    table.LayerLinearBurnDaOpaLine = LayerLinearBurnDaOpaLine;
    table.LayerMultiplyLine = LayerMultiplyLine;
    table.LayerMultiplyOpaLine = LayerMultiplyOpaLine;
    table.LayerMultiplyDaLine = LayerMultiplyDaLine;
    table.LayerMultiplyDaOpaLine = LayerMultiplyDaOpaLine;
    table.LayerScreenLine = LayerScreenLine;
    table.LayerScreenOpaLine = LayerScreenOpaLine;
    table.LayerScreenDaLine = LayerScreenDaLine;
    table.LayerScreenDaOpaLine = LayerScreenDaOpaLine;
    table.LayerOverlayLine = LayerOverlayLine;
    table.LayerOverlayOpaLine = LayerOverlayOpaLine;
    table.LayerOverlayDaLine = LayerOverlayDaLine;
    table.LayerOverlayDaOpaLine = LayerOverlayDaOpaLine;
    table.LayerHardLightLine = LayerHardLightLine;
    table.LayerHardLightOpaLine = LayerHardLightOpaLine;
    table.LayerHardLightDaLine = LayerHardLightDaLine;
    table.LayerHardLightDaOpaLine = LayerHardLightDaOpaLine;
    table.LayerSoftLightLine = LayerSoftLightLine;
    table.LayerSoftLightOpaLine = LayerSoftLightOpaLine;
    table.LayerSoftLightDaLine = LayerSoftLightDaLine;
    table.LayerSoftLightDaOpaLine = LayerSoftLightDaOpaLine;
    table.LayerColorDodgeLine = LayerColorDodgeLine;
    table.LayerColorDodgeOpaLine = LayerColorDodgeOpaLine;
    table.LayerColorDodgeDaLine = LayerColorDodgeDaLine;
    table.LayerColorDodgeDaOpaLine = LayerColorDodgeDaOpaLine;
    table.LayerColorDodgePremulLine = LayerColorDodgePremulLine;
    table.LayerColorDodgePremulOpaLine = LayerColorDodgePremulOpaLine;
    table.LayerColorDodgePremulDaLine = LayerColorDodgePremulDaLine;
    table.LayerColorDodgePremulDaOpaLine = LayerColorDodgePremulDaOpaLine;
    table.LayerColorBurnLine = LayerColorBurnLine;
    table.LayerColorBurnOpaLine = LayerColorBurnOpaLine;
    table.LayerColorBurnDaLine = LayerColorBurnDaLine;
    table.LayerColorBurnDaOpaLine = LayerColorBurnDaOpaLine;
    table.LayerLightenLine = LayerLightenLine;
    table.LayerLightenOpaLine = LayerLightenOpaLine;
    table.LayerLightenDaLine = LayerLightenDaLine;
    table.LayerLightenDaOpaLine = LayerLightenDaOpaLine;
    table.LayerDarkenLine = LayerDarkenLine;
    table.LayerDarkenOpaLine = LayerDarkenOpaLine;
    table.LayerDarkenDaLine = LayerDarkenDaLine;
    table.LayerDarkenDaOpaLine = LayerDarkenDaOpaLine;
    table.LayerDifferenceLine = LayerDifferenceLine;
    table.LayerDifferenceOpaLine = LayerDifferenceOpaLine;
    table.LayerDifferenceDaLine = LayerDifferenceDaLine;
    table.LayerDifferenceDaOpaLine = LayerDifferenceDaOpaLine;
    table.LayerDifferencePremulLine = LayerDifferencePremulLine;
    table.LayerDifferencePremulOpaLine = LayerDifferencePremulOpaLine;
    table.LayerDifferencePremulDaLine = LayerDifferencePremulDaLine;
    table.LayerDifferencePremulDaOpaLine = LayerDifferencePremulDaOpaLine;
    table.LayerExclusionLine = LayerExclusionLine;
    table.LayerExclusionOpaLine = LayerExclusionOpaLine;
    table.LayerExclusionDaLine = LayerExclusionDaLine;
    table.LayerExclusionDaOpaLine = LayerExclusionDaOpaLine;
    table.CrossFadeLine = CrossFadeLine;
    table.CrossFadeArgbLine = CrossFadeArgbLine;
    table.CrossFadeDaLine = CrossFadeDaLine;
    // The builder and the rule blends that follow must agree on the layout of RuleTable. Its two
    // arrays share storage: on a little-endian machine weights16[1] is the upper half of
    // weights[0], not the weight for rule value 1. Installing blends that read 16-bit weights
    // therefore means replacing the builder too.
    table.BuildRuleTable = BuildRuleTable;
    table.RuleBlendLine = RuleBlendLine;
    table.RuleBlendRampLine = RuleBlendRampLine;
    table.RuleBlendDaLine = RuleBlendDaLine;
    table.RuleBlendDaRampLine = RuleBlendDaRampLine;
    table.RuleBlendArgbLine = RuleBlendArgbLine;
    table.RuleBlendArgbRampLine = RuleBlendArgbRampLine;
    table.FillMaskLine = FillMaskLine;
    table.FillMaskOpaLine = FillMaskOpaLine;
    table.FillMask65Line = FillMask65Line;
    table.FillMask65OpaLine = FillMask65OpaLine;
    table.FillMaskKeepLine = FillMaskKeepLine;
    table.FillMaskKeepOpaLine = FillMaskKeepOpaLine;
    table.FillMask65KeepLine = FillMask65KeepLine;
    table.FillMask65KeepOpaLine = FillMask65KeepOpaLine;
    table.FillMaskDaLine = FillMaskDaLine;
    table.FillMask65DaLine = FillMask65DaLine;
    table.FillMaskPmLine = FillMaskPmLine;
    table.FillMask65PmLine = FillMask65PmLine;
    table.FillMaskDaOpaLine = FillMaskDaOpaLine;
    table.FillMask65DaOpaLine = FillMask65DaOpaLine;
    table.FillMaskPmOpaLine = FillMaskPmOpaLine;
    table.FillMask65PmOpaLine = FillMask65PmOpaLine;
    table.FillKeepOpaLine = FillKeepOpaLine;
    table.FillDaOpaLine = FillDaOpaLine;
    table.FillPmOpaLine = FillPmOpaLine;
    table.FadeAlphaLine = FadeAlphaLine;
    table.EraseMaskLine = EraseMaskLine;
    table.EraseMaskOpaLine = EraseMaskOpaLine;
    table.EraseMask65Line = EraseMask65Line;
    table.SetAlphaLine = SetAlphaLine;
    // The second and third builder entries hold the same function as BuildRuleTable. Whoever
    // switches to another weight layout has to set all three, or a table built through a forgotten
    // entry keeps the 32-bit layout.
    table.BuildRuleTableSecond = BuildRuleTable;
    table.BuildRuleTableThird = BuildRuleTable;
    table.AlphaLine = portable::AlphaLine;
    table.AlphaDaLine = portable::AlphaDaLine;
    table.AlphaOpaLine = portable::AlphaOpaLine;
    table.AlphaDaOpaLine = portable::AlphaDaOpaLine;
    table.AlphaOverLine = portable::AlphaOverLine;
    table.AlphaPremulOverLine = portable::AlphaPremulOverLine;
    table.AlphaOverOpaLine = portable::AlphaOverOpaLine;
    table.AlphaPremulOverOpaLine = portable::AlphaPremulOverOpaLine;
    table.FlattenOnColorLine = portable::FlattenOnColorLine;
    table.PremulAlphaLine = portable::PremulAlphaLine;
    table.PremulAlphaDaLine = portable::PremulAlphaDaLine;
    table.PremulAlphaOpaLine = portable::PremulAlphaOpaLine;
    table.PremulAlphaDaOpaLine = portable::PremulAlphaDaOpaLine;
    table.PremulAlphaOverLine = portable::PremulAlphaOverLine;
    table.PremulAlphaOverOpaLine = portable::PremulAlphaOverOpaLine;
    table.UnpremultiplyLine = portable::UnpremultiplyLine;
    table.PremultiplyLine = portable::PremultiplyLine;
    table.OpaqueOverLine = portable::OpaqueOverLine;
    table.CopyOpaLine = portable::CopyOpaLine;
    table.CopyDaOpaLine = portable::CopyDaOpaLine;
    table.OpaqueOverOpaLine = portable::OpaqueOverOpaLine;
    table.OpaquePremulOverOpaLine = portable::OpaquePremulOverOpaLine;
    table.CopyDaLine = portable::CopyDaLine;
    table.MaskEraseAlphaLine = portable::MaskEraseAlphaLine;
    table.AddLine = portable::AddLine;
    table.AddDaLine = portable::AddDaLine;
    table.AddOpaLine = portable::AddOpaLine;
    // The Da form with opacity shares AddOpaLine, so through this table the two entries give
    // identical results; SubtractDaOpaLine does the same with SubtractOpaLine. The multiply,
    // dodge, darken, lighten and screen groups below bind a separate DaOpa kernel instead.
    table.AddDaOpaLine = portable::AddOpaLine;
    table.SubtractLine = portable::SubtractLine;
    table.SubtractDaLine = portable::SubtractDaLine;
    table.SubtractOpaLine = portable::SubtractOpaLine;
    table.SubtractDaOpaLine = portable::SubtractOpaLine;
    table.MultiplyLine = portable::MultiplyLine;
    table.MultiplyDaLine = portable::MultiplyDaLine;
    table.MultiplyOpaLine = portable::MultiplyOpaLine;
    table.MultiplyDaOpaLine = portable::MultiplyDaOpaLine;
    table.DodgeLine = portable::DodgeLine;
    table.DodgeDaLine = portable::DodgeDaLine;
    table.DodgeOpaLine = portable::DodgeOpaLine;
    table.DodgeDaOpaLine = portable::DodgeDaOpaLine;
    table.DarkenLine = portable::DarkenLine;
    table.DarkenDaLine = portable::DarkenDaLine;
    table.DarkenOpaLine = portable::DarkenOpaLine;
    table.DarkenDaOpaLine = portable::DarkenDaOpaLine;
    table.LightenLine = portable::LightenLine;
    table.LightenDaLine = portable::LightenDaLine;
    table.LightenOpaLine = portable::LightenOpaLine;
    table.LightenDaOpaLine = portable::LightenDaOpaLine;
    table.ScreenLine = portable::ScreenLine;
    table.ScreenDaLine = portable::ScreenDaLine;
    table.ScreenOpaLine = portable::ScreenOpaLine;
    table.ScreenDaOpaLine = portable::ScreenDaOpaLine;
    table.DoubleWidthLine = portable::DoubleWidthLine;
    table.DoubleWidthMirrorLine = portable::DoubleWidthMirrorLine;
    table.AverageRowsLine = portable::AverageRowsLine;
    table.ColorKeyAlphaLine = portable::ColorKeyAlphaLine;
    table.CopyAlphaLine = portable::CopyAlphaLine;
    table.MaskToAlphaLine = portable::MaskToAlphaLine;
    table.FillLine = portable::FillLine;
    // Both fill entries start with one portable function. A processor-specific table can give
    // FillLargeLine a kernel of its own without touching FillLine.
    table.FillLargeLine = portable::FillLine;
    table.FillDaLine = portable::FillDaLine;
    table.AlphaStretchLine = portable::AlphaStretchLine;
    table.AlphaStretchDaLine = portable::AlphaStretchDaLine;
    table.AlphaStretchOpaLine = portable::AlphaStretchOpaLine;
    table.AlphaStretchDaOpaLine = portable::AlphaStretchDaOpaLine;
    table.AlphaOverStretchLine = portable::AlphaOverStretchLine;
    table.AlphaPremulOverStretchLine = portable::AlphaPremulOverStretchLine;
    table.AlphaOverStretchOpaLine = portable::AlphaOverStretchOpaLine;
    table.AlphaPremulOverStretchOpaLine = portable::AlphaPremulOverStretchOpaLine;
    table.PremulAlphaStretchLine = portable::PremulAlphaStretchLine;
    // The bilinear kernel types take two source rows and a vertical weight where the stretch types
    // take one row, so unlike a mix-up between two stretch kernels, storing one kind in the
    // other's entry does not compile.
    table.PremulAlphaBilinearLine = portable::PremulAlphaBilinearLine;
    table.PremulAlphaStretchDaLine = portable::PremulAlphaStretchDaLine;
    table.PremulAlphaStretchOpaLine = portable::PremulAlphaStretchOpaLine;
    table.PremulAlphaBilinearOpaLine = portable::PremulAlphaBilinearOpaLine;
    table.PremulAlphaStretchDaOpaLine = portable::PremulAlphaStretchDaOpaLine;
    table.PremulAlphaOverStretchLine = portable::PremulAlphaOverStretchLine;
    table.PremulAlphaOverStretchOpaLine = portable::PremulAlphaOverStretchOpaLine;
    table.OpaqueOverStretchLine = portable::OpaqueOverStretchLine;
    table.CopyStretchOpaLine = portable::CopyStretchOpaLine;
    table.CopyBilinearOpaLine = portable::CopyBilinearOpaLine;
    table.CopyStretchDaOpaLine = portable::CopyStretchDaOpaLine;
    table.OpaqueOverStretchOpaLine = portable::OpaqueOverStretchOpaLine;
    table.OpaquePremulOverStretchOpaLine = portable::OpaquePremulOverStretchOpaLine;
    table.CopyStretchLine = portable::CopyStretchLine;
    table.CopyBilinearLine = portable::CopyBilinearLine;
    table.CopyStretchDaLine = portable::CopyStretchDaLine;
    // The column updates and the averages work on the same sums, so the driver must take both from
    // the same width. A 16-bit sum holds at most 257 full channel values, since 257 * 255 = 65535
    // and one more would wrap; the entries with 32 in their names have room for larger windows.
    table.BoxColumnUpdateLine = portable::BoxColumnUpdateLine;
    table.BoxColumnUpdateDaLine = portable::BoxColumnUpdateDaLine;
    table.BoxColumnUpdate32Line = portable::BoxColumnUpdate32Line;
    table.BoxColumnUpdate32DaLine = portable::BoxColumnUpdate32DaLine;
    table.BoxAverageLine = portable::BoxAverageLine;
    table.BoxAverageDaLine = portable::BoxAverageDaLine;
    table.BoxAverage32Line = portable::BoxAverage32Line;
    table.BoxAverage32DaLine = portable::BoxAverage32DaLine;
    return table;
}

// Overwrites the whole table, so entries replaced earlier, by processor-specific kernels for
// example, go back to the portable ones: install such kernels after this call. The copy is not
// atomic, so no other thread may be loading entries while it runs.
void InitPixelKernelTable() { g_pixelKernels = PortableKernelTable(); }

// The macro turns each entry of the list into a string literal followed by a comma, and the brace
// list accepts the comma after the last one. The views point at literals, so they stay valid for
// the whole run of the program.
std::vector<std::string_view> KernelEntryNames() {
    return {
#define PIXEL_KERNEL_NAME(type, name) #name,
        PIXEL_KERNEL_ENTRIES(PIXEL_KERNEL_NAME)
#undef PIXEL_KERNEL_NAME
    };
}

// Checks each field against the placeholder of its own type. A table fresh from
// PlaceholderKernelTable gives the same list as KernelEntryNames; an empty result means no entry
// is still a placeholder. A null field is not equal to a placeholder and so goes unlisted.
std::vector<std::string_view> EntriesHoldingPlaceholder(const PixelKernelTable& table) {
    std::vector<std::string_view> names;
// The type argument is needed because each signature family has its own placeholder function. The
// list expands to one if statement per entry, in table order.
#define PIXEL_KERNEL_IF_PLACEHOLDER(type, name) \
    if (table.name == kKernelPlaceholder<type>) names.push_back(#name);
    PIXEL_KERNEL_ENTRIES(PIXEL_KERNEL_IF_PLACEHOLDER)
#undef PIXEL_KERNEL_IF_PLACEHOLDER
    return names;
}

// Compares the pointers, not what the kernels do: two different functions with the same output
// count as a difference. Right after InitPixelKernelTable, comparing g_pixelKernels with
// PortableKernelTable() gives an empty list, and once an entry is replaced by another kernel its
// name appears.
std::vector<std::string_view> DifferingEntries(const PixelKernelTable& a, const PixelKernelTable& b) {
    std::vector<std::string_view> names;
#define PIXEL_KERNEL_IF_DIFFERENT(type, name) \
    if (a.name != b.name) names.push_back(#name);
    PIXEL_KERNEL_ENTRIES(PIXEL_KERNEL_IF_DIFFERENT)
#undef PIXEL_KERNEL_IF_DIFFERENT
    return names;
}
