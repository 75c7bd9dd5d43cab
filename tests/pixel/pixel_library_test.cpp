// The one-time set-up: the word it chooses, that it runs once however many
// threads ask, and the scoped table tests install. The set-up runs once per
// process, so the cases that need a fresh process run in a child.
#include "pixel/pixel_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "kernel/cpu.h"
#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_tables.h"
#include "pixel/rule_table16.h"
#include "pixel/simd_selection.h"
#include "platform/system/cpu.h"
#include "tests/fixtures/scoped_pixel_kernels.h"

namespace {

// A few entries of tables built first, in the middle and last.
bool TablesAreBuilt() {
    return OverWeightTable[128][128] == 170 && UnpremultiplyTable[128][200] == 255 &&
           ReciprocalTable[255] == 257 && LowestSetBitTable[2048] == 12 && RunClassTable[512][3] == 7 &&
           SoftLightTable[255][128] == 180;
}

// A hash of every lookup table's bytes.
std::uint64_t TablesHash() {
    std::uint64_t hash = 1469598103934665603ull;
    const auto add = [&](const void* table, std::size_t bytes) {
        const auto* byte = static_cast<const unsigned char*>(table);
        for (std::size_t i = 0; i < bytes; ++i) hash = (hash ^ byte[i]) * 1099511628211ull;
    };
    add(OverWeightTable, sizeof OverWeightTable);
    add(OverAlphaTable, sizeof OverAlphaTable);
    add(OverWeight65Table, sizeof OverWeight65Table);
    add(OverAlpha65Table, sizeof OverAlpha65Table);
    add(UnpremultiplyTable, sizeof UnpremultiplyTable);
    add(ReciprocalTable, sizeof ReciprocalTable);
    add(Reciprocal15Table, sizeof Reciprocal15Table);
    add(LowestSetBitTable, sizeof LowestSetBitTable);
    add(RunClassTable, sizeof RunClassTable);
    add(Rgb565DitherTable, sizeof Rgb565DitherTable);
    add(PaletteDitherTable, sizeof PaletteDitherTable);
    add(DitherPalette, sizeof DitherPalette);
    add(OverlayTable, sizeof OverlayTable);
    add(ColorBurnTable, sizeof ColorBurnTable);
    add(ColorDodgeTable, sizeof ColorDodgeTable);
    add(SoftLightTable, sizeof SoftLightTable);
    return hash;
}

bool TableIsTheOneForTheWord() {
    return DifferingEntries(g_pixelKernels, MakePixelKernelTable(CpuFeatureFlags, platform::SupportsAvx2())).empty();
}

class PixelLibraryTest : public ::testing::Test {
protected:
    PixelLibraryTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~PixelLibraryTest() override {
        SetPixelLibraryFeatureWordForTesting(std::nullopt);
        GetCPU().SetOption("enable_sse", "true");
    }
};

TEST_F(PixelLibraryTest, TheWordIsForcedOrSwitchedOffOrDetected) {
    EXPECT_EQ(PixelLibraryFeatureWord(), GetCPU().IsSseEnabled() ? DetectCpuFeaturesGuarded() : 0u);
    SetPixelLibraryFeatureWordForTesting(0x30000);
    EXPECT_EQ(PixelLibraryFeatureWord(), 0x30000u);
    GetCPU().SetOption("enable_sse", "false");
    EXPECT_EQ(PixelLibraryFeatureWord(), 0x30000u);  // the test's word wins
    SetPixelLibraryFeatureWordForTesting(std::nullopt);
    EXPECT_EQ(PixelLibraryFeatureWord(), 0u);
}

TEST_F(PixelLibraryTest, SetUpFillsTheWordTheTablesAndTheKernels) {
    InitPixelLibrary();
    InitPixelLibrary();
    EXPECT_EQ(PixelLibrarySetUpRuns(), 1);
    EXPECT_TRUE(TablesAreBuilt());
    EXPECT_TRUE(TableIsTheOneForTheWord());
}

TEST_F(PixelLibraryTest, TwoThreadsSettingUpAtOnceSetUpOnce) {
    EXPECT_EXIT(
        {
            std::atomic<int> ready{0};
            std::atomic<int> complete{0};
            auto setUp = [&] {
                ready.fetch_add(1);
                while (ready.load() < 2) std::this_thread::yield();
                InitPixelLibrary();
                if (TablesAreBuilt() && g_pixelKernels.AlphaLine != nullptr) complete.fetch_add(1);
            };
            std::thread first(setUp);
            std::thread second(setUp);
            first.join();
            second.join();
            std::exit(complete.load() == 2 && PixelLibrarySetUpRuns() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With the engine's SSE switch off the set-up takes word 0: portable kernels
// and the plain-processor twins.
TEST_F(PixelLibraryTest, TheSseSwitchOffSetsUpWithWordZero) {
    EXPECT_EXIT(
        {
            GetCPU().SetOption("enable_sse", "false");
            InitPixelLibrary();
            const bool portable = CpuFeatureFlags == 0 && TableIsTheOneForTheWord() &&
                                  DifferingEntries(g_pixelKernels, MakePixelKernelTable(0, false)).empty();
            std::exit(portable && TablesAreBuilt() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Tables started on a worker at the program's start are the bytes the
// set-up builds in place, the set-up still runs once and its word is read
// when it runs (the SSE switch turned off after the start still counts);
// a start after the set-up builds nothing again.
TEST_F(PixelLibraryTest, TablesStartedOnAWorkerAreTheTablesBuiltInPlace) {
    EXPECT_EXIT(
        {
            StartPixelTables();
            StartPixelTables();
            GetCPU().SetOption("enable_sse", "false");
            InitPixelLibrary();
            const std::uint64_t early = TablesHash();
            const bool setUp = TablesAreBuilt() && CpuFeatureFlags == 0 && PixelLibrarySetUpRuns() == 1 &&
                               DifferingEntries(g_pixelKernels, MakePixelKernelTable(0, false)).empty();
            OverWeightTable[128][128] = 0;
            StartPixelTables();
            const bool notAgain = OverWeightTable[128][128] == 0;
            BuildPixelTables();
            std::exit(setUp && notAgain && TablesHash() == early ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PixelLibraryTest, AForcedWordIsWhatTheSelectionFollows) {
    EXPECT_EXIT(
        {
            SetPixelLibraryFeatureWordForTesting(0x30000);
            InitPixelLibrary();
            std::exit(CpuFeatureFlags == 0x30000 && TableIsTheOneForTheWord() &&
                              g_pixelKernels.BuildRuleTable == &BuildRuleTable16
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PixelLibraryTest, AScopedTableIsInstalledAndTakenBack) {
    InitPixelLibrary();
    const PixelKernelTable before = g_pixelKernels;
    {
        const ScopedPixelKernels portable(0);
        EXPECT_TRUE(DifferingEntries(g_pixelKernels, MakePixelKernelTable(0, false)).empty());
        EXPECT_NE(g_pixelKernels.BuildRuleTable, &BuildRuleTable16);
        {
            const ScopedPixelKernels mmx(0x30000);
            EXPECT_EQ(g_pixelKernels.BuildRuleTable, &BuildRuleTable16);
        }
        EXPECT_NE(g_pixelKernels.BuildRuleTable, &BuildRuleTable16);
    }
    EXPECT_TRUE(DifferingEntries(g_pixelKernels, before).empty());
}

}  // namespace
