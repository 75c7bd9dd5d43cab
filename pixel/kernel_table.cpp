#include "pixel/kernel_table.h"

#include "pixel/pixel_tables.h"

constinit PixelKernelTable g_pixelKernels = PlaceholderKernelTable();

PixelKernelTable PortableKernelTable() {
    PixelKernelTable table = PlaceholderKernelTable();
    // The portable kernels take their entries here as they are built.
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
