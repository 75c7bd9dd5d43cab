// Large blocks keep mappings of their own, so freeing one gives its pages
// back to the system.
#include "platform/system/memory_pages.h"
#include "platform/present/software_stretch.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A freed frame-sized block used to raise the C library's bound for separate
// mappings, and the next ones came from the shared heap, which keeps its
// freed middle: each round's block must still be a mapping of its own.
TEST(MemoryPagesTest, LargeBlocksStayMappingsOfTheirOwnAfterOthersWereFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator places blocks by its own rules";
#else
    ASSERT_TRUE(platform::KeepLargeBlocksApart());
    constexpr std::size_t kBytes = 2 * platform::kSeparateBlockBytes;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::size_t before = mallinfo2().hblkhd;
        void* volatile block = std::malloc(kBytes);
        ASSERT_NE(block, nullptr);
        EXPECT_GE(mallinfo2().hblkhd, before + kBytes);
        std::free(block);
        EXPECT_EQ(mallinfo2().hblkhd, before) << "the mapping went back when freed";
    }
#endif
}

#if !defined(__SANITIZE_ADDRESS__)
// The bytes of the whole pages inside a heap block at `address` that are
// resident: the pages a freed block shares with its neighbours (and the
// free list's links at its start) may stay, whatever lies around it.
std::size_t ResidentInsideBlock(std::uintptr_t address, std::size_t bytes) {
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::uintptr_t kFreeListLinks = 64;
    const std::uintptr_t from = (address + kFreeListLinks + kPage - 1) / kPage * kPage;
    const std::uintptr_t to = (address + bytes) / kPage * kPage;
    return to > from ? platform::ResidentBytesForTesting(reinterpret_cast<const void*>(from), to - from) : 0;
}
#endif

// Freed blocks in the heap's middle keep their touched pages until they are
// given back; a block still in use keeps its contents. Freed blocks that
// join into one free stretch and freed blocks each alone between blocks in
// use both give back their inner pages: a process that ran other work
// before has holes in its heap, and new blocks fill them one by one.
TEST(MemoryPagesTest, FreeHeapPagesGoBackAndBlocksInUseStay) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks by its own rules";
#else
    // Blocks below the bound for mappings of their own.
    constexpr std::size_t kBlockBytes = 64 * 1024;
    constexpr int kBlocks = 64;
    const struct {
        const char* layout;
        bool (*freed)(int index);
    } cases[] = {
        {"freed together", [](int) { return true; }},
        {"each between blocks in use", [](int index) { return index % 2 == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        unsigned char* blocks[kBlocks];
        std::uintptr_t highest = 0;
        for (unsigned char*& block : blocks) {
            block = static_cast<unsigned char*>(std::malloc(kBlockBytes));
            ASSERT_NE(block, nullptr);
            std::memset(block, 0x5A, kBlockBytes);
            highest = std::max(highest, reinterpret_cast<std::uintptr_t>(block));
        }
        // Blocks in use above all of them, so that no freed one joins the
        // heap's top, which the give-back returns whole.
        std::vector<void*> above;
        while (above.size() < 1024 && (above.empty() || reinterpret_cast<std::uintptr_t>(above.back()) < highest)) {
            above.push_back(std::malloc(kBlockBytes));
            ASSERT_NE(above.back(), nullptr);
        }
        ASSERT_GT(reinterpret_cast<std::uintptr_t>(above.back()), highest);

        std::vector<std::uintptr_t> freed;
        for (int i = 0; i < kBlocks; ++i) {
            if (!c.freed(i)) continue;
            freed.push_back(reinterpret_cast<std::uintptr_t>(blocks[i]));
            std::free(blocks[i]);
        }
        std::size_t before = 0;
        for (const std::uintptr_t address : freed) before += ResidentInsideBlock(address, kBlockBytes);
        platform::GiveBackFreeHeapPages();
        std::size_t after = 0;
        for (const std::uintptr_t address : freed) after += ResidentInsideBlock(address, kBlockBytes);
        EXPECT_GE(before, freed.size() * (kBlockBytes - 2 * 4096));
        EXPECT_LE(after, 8 * 4096) << "of " << before << " resident bytes before";

        for (int i = 0; i < kBlocks; ++i) {
            if (c.freed(i)) continue;
            EXPECT_TRUE(std::all_of(blocks[i], blocks[i] + kBlockBytes, [](unsigned char byte) { return byte == 0x5A; }))
                << i;
            std::free(blocks[i]);
        }
        for (void* block : above) std::free(block);
    }
#endif
}

// Pages of its own come zero and untouched, aligned to the large pages;
// shrinking gives back the tail and keeps the kept bytes; a block of an
// odd length is whole pages past its end.
TEST(MemoryPagesTest, ZeroedPagesComeUntouchedAndShrinkToTheKeptBytes) {
    constexpr std::size_t kBytes = 1920 * 1080 * 4 + 12;
    auto* block = static_cast<unsigned char*>(platform::MapZeroedPages(kBytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % platform::kLargePageBytes, 0u);
    EXPECT_EQ(platform::ResidentBytesForTesting(block, kBytes), 0u);
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < kBytes; i += 997) nonZero += block[i] != 0;
    EXPECT_EQ(block[kBytes - 1], 0);
    EXPECT_EQ(nonZero, 0u);
    std::memset(block, 0x5A, kBytes);
    EXPECT_GE(platform::ResidentBytesForTesting(block, kBytes), kBytes);
    constexpr std::size_t kKept = 100000;
    platform::ShrinkPages(block, kBytes, kKept);
    EXPECT_EQ(block[0], 0x5A);
    EXPECT_EQ(block[kKept - 1], 0x5A);
    EXPECT_LE(platform::ResidentBytesForTesting(block, kKept), kKept + 4096);
    platform::ReleasePages(block, kKept);
    EXPECT_EQ(platform::MapZeroedPages(0), nullptr);
}

TEST(MemoryPagesTest, OnlyPagesNeverWrittenCountAsStillZero) {
    constexpr std::size_t kBytes = std::size_t{4} << 20;
    auto* block = static_cast<unsigned char*>(platform::MapZeroedPages(kBytes));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(platform::PagesStillZero(block, kBytes));
    // A write, even of a zero, backs its page (and with large pages its whole
    // 2 MB): only the part after that large page stays untouched.
    const std::size_t written = 100 * 4096 + 17;
    block[written] = 0;
    const struct {
        std::size_t from;
        std::size_t bytes;
        bool stillZero;
    } cases[] = {
        {0, kBytes, false},
        {written, 1, false},
        {written - 5000, 10000, false},
        {platform::kLargePageBytes, kBytes - platform::kLargePageBytes, true},
        {kBytes - 1, 1, true},
        {0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::PagesStillZero(block + c.from, c.bytes), c.stillZero) << c.from << " +" << c.bytes;
    EXPECT_FALSE(platform::PagesStillZero(nullptr, 4096));
    platform::ReleasePages(block, kBytes);
}

// The span of touched pages bounds every write from the first touched page's
// start to the last one's end, clipped to the range asked about.
TEST(MemoryPagesTest, TheTouchedSpanCoversEveryWrittenPageAndNothingBeyond) {
    constexpr std::size_t kPage = 4096;
    platform::ZeroedPixels pixels;  // small pages of its own, never advised large
    ASSERT_TRUE(pixels.Allocate(64 * kPage / 4));
    auto* block = reinterpret_cast<unsigned char*>(pixels.data());
    std::size_t first = 1;
    std::size_t end = 1;
    ASSERT_TRUE(platform::TouchedSpan(block, 64 * kPage, first, end));
    EXPECT_EQ(first, end);
    block[5 * kPage + 300] = 1;
    block[20 * kPage] = 0;  // a zero written touches its page too
    const struct {
        std::size_t from;
        std::size_t bytes;
        std::size_t first, end;
    } cases[] = {
        {0, 64 * kPage, 5 * kPage, 21 * kPage},
        {5 * kPage + 100, 50, 0, 50},
        {3 * kPage + 7, 4 * kPage, 2 * kPage - 7, 3 * kPage - 7},
        {6 * kPage, 14 * kPage, 0, 0},
        {6 * kPage, 14 * kPage + 1, 14 * kPage, 14 * kPage + 1},
        {21 * kPage, 43 * kPage, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::TouchedSpan(block + c.from, c.bytes, first, end)) << c.from << " +" << c.bytes;
        EXPECT_EQ(first, c.first) << c.from << " +" << c.bytes;
        EXPECT_EQ(end, c.end) << c.from << " +" << c.bytes;
    }
    EXPECT_FALSE(platform::TouchedSpan(nullptr, kPage, first, end));
    EXPECT_FALSE(platform::TouchedSpan(block, 0, first, end));
}

}  // namespace
