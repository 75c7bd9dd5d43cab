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
#include "platform/system/cpu.h"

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

// Rows made of runs, as pictures have them: zero pixels, transparent pixels
// with colour, opaque pixels and mixed ones, each run 1 to 12 pixels long.
// The random rows of the harness seldom hold a whole block of one kind, where
// the routines pass blocks by or copy them.
inline std::vector<std::uint32_t> RunsRow(std::uint32_t seed, int count) {
    simd_harness::EdgeWeightedSource source(seed);
    std::vector<std::uint32_t> row;
    while (static_cast<int>(row.size()) < count) {
        const std::uint32_t kind = source.Next(4);
        const int length = 1 + static_cast<int>(source.Next(12));
        for (int i = 0; i < length && static_cast<int>(row.size()) < count; ++i) {
            const std::uint32_t colour = source.Pixel() & 0x00FFFFFF;
            if (kind == 0) row.push_back(0);
            else if (kind == 1) row.push_back(colour);
            else if (kind == 2) row.push_back(colour | 0xFF000000);
            else row.push_back(source.Pixel());
        }
    }
    return row;
}

// The routine and its oracle on rows of runs at both destination phases (the
// source at the other one too); the first difference is reported.
template <typename Kernel, typename... Opacity>
void ExpectSameOnRunsRows(Kernel routine, Kernel oracle, Opacity... opacity) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const int count = 40 + static_cast<int>(seed);
        const std::vector<std::uint32_t> dst = RunsRow(seed, count), src = RunsRow(seed + 1000, count);
        for (const int phase : simd_harness::kPhases) {
            const std::vector<std::uint32_t> expected = RunRow(oracle, dst, src, phase, opacity...);
            const std::vector<std::uint32_t> actual = RunRow(routine, dst, src, phase, opacity...);
            for (int i = 0; i < count; ++i) {
                if (expected[i] == actual[i]) continue;
                ADD_FAILURE() << "rows of runs, seed " << seed << ", phase " << phase << ", pixel " << i
                              << ": destination " << simd_harness::Hex(dst[i]) << ", source "
                              << simd_harness::Hex(src[i]) << "; oracle " << simd_harness::Hex(expected[i])
                              << ", routine " << simd_harness::Hex(actual[i]);
                return;
            }
        }
    }
}
