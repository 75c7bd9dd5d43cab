// The kernel tables in which the SIMD twins are tried: each tier that
// installs them, and the AVX2 bodies where the processor runs them. Empty on
// a processor that has no twins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/simd_selection.h"
#include "platform/cpu.h"

struct TwinTable {
    std::string name;
    PixelKernelTable table;
};

inline std::vector<TwinTable> TwinTables() {
    InitPixelLibrary();  // the lookup tables
    std::vector<TwinTable> tables;
#if defined(__x86_64__)
    tables.push_back({"MMX", MakePixelKernelTable(kCpuMmx, false)});
    tables.push_back({"MMX-ext", MakePixelKernelTable(kCpuMmx | kCpuMmxExt, false)});
    if (platform::SupportsAvx2())
        tables.push_back({"MMX-ext with AVX2", MakePixelKernelTable(kCpuMmx | kCpuMmxExt, true)});
#endif
    return tables;
}

#include "tests/fixtures/simd_harness.h"

// A kernel run on one row whose destination and source start at `phase`
// modulo 8; returns the destination. The opacity is passed when given.
template <typename Kernel, typename... Opacity>
std::vector<std::uint32_t> RunRow(Kernel kernel, const std::vector<std::uint32_t>& dst,
                                  const std::vector<std::uint32_t>& src, int phase, Opacity... opacity) {
    const int count = static_cast<int>(dst.size());
    simd_harness::PixelRow d(count, phase), s(count, phase);
    for (int i = 0; i < count; ++i) d[i] = dst[i], s[i] = src[i];
    kernel(d.data(), s.data(), count, opacity...);
    return std::vector<std::uint32_t>(d.data(), d.data() + count);
}
