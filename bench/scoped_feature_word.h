// The SIMD tiers forced off for a scope: the picture blits and the pixel
// kernels as the feature word 0 chooses them.
#pragma once

#include <cstdint>

#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/simd_selection.h"

class ScopedFeatureWord {
public:
    explicit ScopedFeatureWord(bool simdOn) : m_flags(CpuFeatureFlags), m_kernels(g_pixelKernels) {
        if (simdOn) return;
        CpuFeatureFlags = 0;
        g_pixelKernels = MakePixelKernelTable(0, false);
    }
    ~ScopedFeatureWord() {
        CpuFeatureFlags = m_flags;
        g_pixelKernels = m_kernels;
    }
    ScopedFeatureWord(const ScopedFeatureWord&) = delete;
    ScopedFeatureWord& operator=(const ScopedFeatureWord&) = delete;

private:
    std::uint32_t m_flags;
    PixelKernelTable m_kernels;
};
