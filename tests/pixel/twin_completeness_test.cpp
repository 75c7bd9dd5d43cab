// Every replaceable entry has a twin for each tier its rule can pick: under
// any feature word, an entry whose rule picks a tier holds a routine other
// than its portable kernel, so the detected word of a processor with MMX,
// its extensions, SSE and CMOV fills all 143 replaceable entries with twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pixel/cpu_features.h"
#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/simd_selection.h"

namespace {

std::vector<std::string_view> PickedEntries(std::uint32_t word) {
    std::vector<std::string_view> names;
    for (const SimdPick& pick : SimdPicksFor(word))
        if (pick.tier != SimdTier::Portable) names.push_back(pick.entry);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string_view> ReplacedEntries(std::uint32_t word, bool avx2) {
    std::vector<std::string_view> names = DifferingEntries(MakePixelKernelTable(word, avx2), PortableKernelTable());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TwinCompleteness, EveryPickedTierHasItsTwin) {
    InitPixelLibrary();
#if defined(__x86_64__)
    const std::uint32_t words[] = {0, 0x30000, 0x420000, 0x4A0000, 0xA0000, 0x80000, 0x100000, 0x1DB0016};
#else
    const std::uint32_t words[] = {0};  // only the plain-processor twins exist here
#endif
    for (std::uint32_t word : words)
        for (bool avx2 : {false, true})
            EXPECT_EQ(ReplacedEntries(word, avx2), PickedEntries(word)) << std::hex << word;
    const std::uint32_t full = kCpuMmx | kCpuMmxExt | kCpuSse | kCpuCmov;
#if defined(__x86_64__)
    EXPECT_EQ(ReplacedEntries(full, false).size(), 143u);
#endif
    // This processor's word: the twins its features pick, all of them there.
    const std::uint32_t detected = DetectCpuFeaturesGuarded();
    EXPECT_EQ(ReplacedEntries(detected, false), PickedEntries(detected));
    if ((detected & full) == full) {
        EXPECT_EQ(PickedEntries(detected).size(), 143u);
    }
}

}  // namespace
