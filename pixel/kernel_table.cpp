#include "pixel/kernel_table.h"

#include "pixel/adjust_kernels.h"
#include "pixel/affine_kernels.h"
#include "pixel/block_decoder.h"
#include "pixel/conversion_kernels.h"
#include "pixel/coverage_kernels.h"
#include "pixel/pixel_tables.h"
#include "pixel/row_decoders.h"

constinit PixelKernelTable g_pixelKernels = PlaceholderKernelTable();

PixelKernelTable PortableKernelTable() {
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
    table.Rgb24ToArgb32LineSecond = portable::Rgb24ToArgb32Line;
    table.ScaleCoverageLine = portable::ScaleCoverageLine;
    table.AddCoverageLine = portable::AddCoverageLine;
    table.SpreadCoverage = portable::SpreadCoverage;
    table.DeltaPlanes3Line = portable::DeltaPlanes3Line;
    table.DeltaPlanes4Line = portable::DeltaPlanes4Line;
    table.LzssRingDecode = portable::LzssRingDecode;
    table.GolombDecodeWords = portable::GolombDecodeWords;
    table.GolombDecodeLane = portable::GolombDecodeLane;
    return table;
}

void InitPixelKernelTable() {
    g_pixelKernels = PortableKernelTable();
    BuildPixelTables();
}

std::vector<std::string_view> KernelEntryNames() {
    return {
#define PIXEL_KERNEL_NAME(type, name) #name,
        PIXEL_KERNEL_ENTRIES(PIXEL_KERNEL_NAME)
#undef PIXEL_KERNEL_NAME
    };
}

std::vector<std::string_view> EntriesHoldingPlaceholder(const PixelKernelTable& table) {
    std::vector<std::string_view> names;
#define PIXEL_KERNEL_IF_PLACEHOLDER(type, name) \
    if (table.name == kKernelPlaceholder<type>) names.push_back(#name);
    PIXEL_KERNEL_ENTRIES(PIXEL_KERNEL_IF_PLACEHOLDER)
#undef PIXEL_KERNEL_IF_PLACEHOLDER
    return names;
}

std::vector<std::string_view> DifferingEntries(const PixelKernelTable& a, const PixelKernelTable& b) {
    std::vector<std::string_view> names;
#define PIXEL_KERNEL_IF_DIFFERENT(type, name) \
    if (a.name != b.name) names.push_back(#name);
    PIXEL_KERNEL_ENTRIES(PIXEL_KERNEL_IF_DIFFERENT)
#undef PIXEL_KERNEL_IF_DIFFERENT
    return names;
}
