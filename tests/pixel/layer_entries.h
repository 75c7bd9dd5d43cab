// The four kernel entries of each layer mode in a kernel table, by method.
#pragma once

#include <string>
#include <vector>

#include "pixel/kernel_table.h"
#include "pixel/layer_kernels.h"

// Gathers a table's layer kernels into a list, so tests can loop over the modes instead of naming
// each entry.
struct LayerKernels {
    std::string mode;
    int method;  // 16..31
    BlendKernel plain;
    BlendOpaKernel opacity;
    BlendKernel destAlpha;
    BlendOpaKernel both;
};

inline std::vector<LayerKernels> LayerEntries(const PixelKernelTable& table) {
    std::vector<LayerKernels> list;
    // The numbers follow the order of PIXEL_LAYER_MODES, so method m sits at index m - 16. Tests
    // index the list that way; reordering the macro renumbers the modes.
    int method = 16;
#define PIXEL_LAYER_ENTRY(mode)                                                                                      \
    list.push_back({#mode, method++, table.Layer##mode##Line, table.Layer##mode##OpaLine, table.Layer##mode##DaLine, \
                    table.Layer##mode##DaOpaLine});
    PIXEL_LAYER_MODES(PIXEL_LAYER_ENTRY)
#undef PIXEL_LAYER_ENTRY
    return list;
}
