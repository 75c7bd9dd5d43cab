/*
 * Checks the processor count, the SSE and AVX2 answers and the raw CPUID query, both on the real
 * machine and with readings put in through test sources. What the real machine must answer depends
 * on the target, so x86-64 builds and others expect different results. The fixture takes the three
 * sources out after each test, so a fixed answer cannot reach the next one.
 */
#include "platform/system/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

class CpuTest : public ::testing::Test {
protected:
    ~CpuTest() override {
        platform::SetProcessorCountSourceForTesting(nullptr);
        platform::SetSseSourceForTesting(nullptr);
        platform::SetAvx2SourceForTesting(nullptr);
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
    // A missing reading and a reading of 0 both become 1, so callers can divide by the count or
    // start that many threads; 257 is cut to 256, while 256 itself passes unchanged.
    const Case cases[] = {
        {std::nullopt, 1}, {0u, 1}, {1u, 1}, {4u, 4}, {256u, 256}, {257u, 256}, {100000u, 256},
    };
    for (const Case& c : cases) {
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

TEST_F(CpuTest, Avx2FollowsTheProcessorUnlessInjected) {
#if !defined(__x86_64__)
    // On x86-64 nothing is expected of the real answer, because AVX2 differs from one processor to
    // the next.
    EXPECT_FALSE(platform::SupportsAvx2());
#endif
    platform::SetAvx2SourceForTesting([] { return false; });
    EXPECT_FALSE(platform::SupportsAvx2());
    platform::SetAvx2SourceForTesting([] { return true; });
    EXPECT_TRUE(platform::SupportsAvx2());
}

// Leaf 0 names the vendor in EBX, EDX, ECX; leaf 1 reports the features every
// x86-64 processor has (FPU, TSC, CMOV, MMX, SSE, SSE2 in EDX).
TEST_F(CpuTest, CpuidAnswersOnX86OnlyWithTheBaselineFeatures) {
    const std::optional<platform::CpuidRegisters> leaf0 = platform::QueryCpuid(0);
#if defined(__x86_64__)
    ASSERT_TRUE(leaf0.has_value());
    EXPECT_GE(leaf0->eax, 1u);
    // Twelve vendor characters and a closing zero, so the array can be printed as a string when a
    // check fails.
    char vendor[13] = {};
    std::memcpy(vendor, &leaf0->ebx, 4);
    std::memcpy(vendor + 4, &leaf0->edx, 4);
    std::memcpy(vendor + 8, &leaf0->ecx, 4);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(vendor[i] >= 0x20 && vendor[i] < 0x7F) << vendor;
    const std::optional<platform::CpuidRegisters> leaf1 = platform::QueryCpuid(1);
    ASSERT_TRUE(leaf1.has_value());
    // Bits 0, 4, 15, 23, 25 and 26 stand for FPU, TSC, CMOV, MMX, SSE and SSE2, in that order.
    const std::uint32_t baseline = (1u << 0) | (1u << 4) | (1u << 15) | (1u << 23) | (1u << 25) | (1u << 26);
    EXPECT_EQ(leaf1->edx & baseline, baseline);
    // Leaf 0x80000000 returns the highest extended leaf in EAX; x86-64 needs at least 0x80000001,
    // which reports long mode.
    EXPECT_GE(platform::QueryCpuid(0x80000000u)->eax, 0x80000001u);
#else
    EXPECT_FALSE(leaf0.has_value());
#endif
}

}  // namespace
