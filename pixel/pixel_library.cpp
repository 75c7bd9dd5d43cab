#include "pixel/pixel_library.h"

#include <atomic>
#include <future>
#include <mutex>

#include "kernel/cpu.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_tables.h"
#include "pixel/simd_selection.h"
#include "platform/system/exit_hold.h"

namespace {

std::once_flag g_setUpOnce;
std::atomic<int> g_setUpRuns{0};

std::mutex g_overrideMutex;
std::optional<std::uint32_t> g_wordOverride;

// The lookup tables: not started, being built on a worker, or built. The
// set-up takes whichever comes first, so they are built once.
std::mutex g_tablesMutex;
bool g_tablesClaimed = false;
// Static: a program that ends before its first picture still waits here for
// the worker rather than leaving it running into the exit.
std::future<void> g_tablesWorker;

void SetUpPixelLibrary() {
    CpuFeatureFlags = PixelLibraryFeatureWord();
    {
        std::lock_guard lock(g_tablesMutex);
        if (g_tablesWorker.valid()) {
            g_tablesWorker.get();
        } else if (!g_tablesClaimed) {
            g_tablesClaimed = true;
            BuildPixelTables();
        }
    }
    InitPixelKernelTable();
    SelectSimdKernels();
    g_setUpRuns.fetch_add(1);
}

}  // namespace

void InitPixelLibrary() { std::call_once(g_setUpOnce, SetUpPixelLibrary); }

void StartPixelTables() {
    std::lock_guard lock(g_tablesMutex);
    if (g_tablesClaimed) return;
    g_tablesClaimed = true;
    g_tablesWorker = std::async(std::launch::async, platform::HoldExitDuring(BuildPixelTables));
}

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
