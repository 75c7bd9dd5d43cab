// Large blocks keep mappings of their own, so freeing one gives its pages
// back to the system.
#include "platform/memory_pages.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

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

}  // namespace
