/*
 * Checks the processor count and the SSE answer, both as the machine gives them and with injected
 * readings. The injected sources outlast a test body, so the fixture's destructor puts null back
 * before the next test asks for real values.
 */
#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class CpuTest : public ::testing::Test {
protected:
    ~CpuTest() override {
        platform::SetProcessorCountSourceForTesting(nullptr);
        platform::SetSseSourceForTesting(nullptr);
    }
};

TEST_F(CpuTest, RealCountIsWithinTheCap) {
    const std::uint32_t count = platform::LogicalProcessorCount();
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, platform::kMaxLogicalProcessors);
}

TEST_F(CpuTest, ReadingIsCappedAndFallsBackToOne) {
    struct Case {
        std::optional<std::uint32_t> reading;
        std::uint32_t expected;
    };
    // An unreadable count and a count of zero both become 1; 256 passes unchanged, while 257 is
    // cut to 256.
    const Case cases[] = {
        {std::nullopt, 1}, {0u, 1}, {1u, 1}, {4u, 4}, {256u, 256}, {257u, 256}, {100000u, 256},
    };
    for (const Case& c : cases) {
        // The source refers into cases, which ends with the test body, so it must not be called
        // after that.
        platform::SetProcessorCountSourceForTesting([&c] { return c.reading; });
        EXPECT_EQ(platform::LogicalProcessorCount(), c.expected)
            << (c.reading ? std::to_string(*c.reading) : "unreadable");
    }
}

TEST_F(CpuTest, SseFollowsTheProcessorUnlessInjected) {
#if defined(__x86_64__)
    EXPECT_TRUE(platform::SupportsSse());  // every x86-64 processor has SSE2
#else
    EXPECT_FALSE(platform::SupportsSse());
#endif
    platform::SetSseSourceForTesting([] { return false; });
    EXPECT_FALSE(platform::SupportsSse());
    platform::SetSseSourceForTesting([] { return true; });
    EXPECT_TRUE(platform::SupportsSse());
}

}  // namespace
