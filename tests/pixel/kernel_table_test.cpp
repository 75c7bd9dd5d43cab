// The kernel table: its entries, the placeholders standing in for kernels
// not built yet, and the process-wide instance.
#include "pixel/kernel_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "pixel/pixel_library.h"

namespace {

// Every entry holds its portable kernel: none is left to its placeholder
// (a kernel that does nothing is kept apart from the placeholder's address).
TEST(KernelTable, EveryEntryHoldsItsPortableKernel) {
    EXPECT_EQ(EntriesHoldingPlaceholder(PortableKernelTable()), std::vector<std::string_view>{});
}

TEST(KernelTable, HasTheNamedEntriesOnce) {
    const std::vector<std::string_view> names = KernelEntryNames();
    EXPECT_EQ(names.size(), 259u);
    EXPECT_EQ(static_cast<int>(names.size()), kPixelKernelEntryCount);
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(EntriesHoldingPlaceholder(PlaceholderKernelTable()), names);
}

// The stand-in writes nothing and answers 0 where a result is due.
TEST(KernelTable, PlaceholdersDoNothing) {
    std::uint32_t row[4] = {1, 2, 3, 4};
    const std::uint32_t source[4] = {5, 6, 7, 8};
    kKernelPlaceholder<BlendKernel>(row, source, 4);
    kKernelPlaceholder<FillKernel>(row, 4, 0xFFFFFFFF);
    EXPECT_EQ(row[0] + row[1] + row[2] + row[3], 10u);
    std::uint8_t ring[16] = {};
    const std::uint8_t packedBytes[2] = {0xFF, 0x41};
    std::uint8_t out[8] = {};
    int written = -1;
    EXPECT_EQ(kKernelPlaceholder<LzssRingKernel>(out, packedBytes, 2, ring, 7, 8, &written), 0);
    EXPECT_EQ(out[0], 0);
}

// After the set-up no entry of the process-wide table is empty.
TEST(KernelTable, TheProcessWideTableIsFilledBySetUp) {
    InitPixelLibrary();
    std::vector<std::string_view> empty;
#define PIXEL_KERNEL_IF_EMPTY(type, name) \
    if (g_pixelKernels.name == nullptr) empty.push_back(#name);
    PIXEL_KERNEL_ENTRIES(PIXEL_KERNEL_IF_EMPTY)
#undef PIXEL_KERNEL_IF_EMPTY
    EXPECT_TRUE(empty.empty()) << empty.front();
}

}  // namespace
