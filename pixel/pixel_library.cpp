#include "pixel/pixel_library.h"

#include <atomic>
#include <mutex>

#include "kernel/cpu.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/simd_selection.h"

namespace {

std::once_flag g_setUpOnce;
std::atomic<int> g_setUpRuns{0};

std::mutex g_overrideMutex;
std::optional<std::uint32_t> g_wordOverride;

void SetUpPixelLibrary() {
    CpuFeatureFlags = PixelLibraryFeatureWord();
    InitPixelKernelTable();
    SelectSimdKernels();
    g_setUpRuns.fetch_add(1);
}

}  // namespace

void InitPixelLibrary() { std::call_once(g_setUpOnce, SetUpPixelLibrary); }

std::uint32_t PixelLibraryFeatureWord() {
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (g_wordOverride) return *g_wordOverride;
    }
    if (!GetCPU().IsSseEnabled()) return 0;
    return DetectCpuFeaturesGuarded();
}

void SetPixelLibraryFeatureWordForTesting(std::optional<std::uint32_t> word) {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_wordOverride = word;
}

int PixelLibrarySetUpRuns() { return g_setUpRuns.load(); }
