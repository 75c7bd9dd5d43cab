#include "pixel/kernel_table.h"

#include "pixel/box_kernels.h"
#include "pixel/pixel_tables.h"
#include "pixel/scaled_kernels.h"

constinit PixelKernelTable g_pixelKernels = PlaceholderKernelTable();

PixelKernelTable PortableKernelTable() {
    PixelKernelTable table = PlaceholderKernelTable();
    // The portable kernels take their entries here as they are built.
    table.AlphaStretchLine = portable::AlphaStretchLine;
    table.AlphaStretchDaLine = portable::AlphaStretchDaLine;
    table.AlphaStretchOpaLine = portable::AlphaStretchOpaLine;
    table.AlphaStretchDaOpaLine = portable::AlphaStretchDaOpaLine;
    table.AlphaOverStretchLine = portable::AlphaOverStretchLine;
    table.AlphaPremulOverStretchLine = portable::AlphaPremulOverStretchLine;
    table.AlphaOverStretchOpaLine = portable::AlphaOverStretchOpaLine;
    table.AlphaPremulOverStretchOpaLine = portable::AlphaPremulOverStretchOpaLine;
    table.PremulAlphaStretchLine = portable::PremulAlphaStretchLine;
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
