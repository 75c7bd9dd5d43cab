// The SIMD harness itself: it must pass a routine equal to its oracle and
// name the pixel where one differs, and its rows must end where the pixels
// end.
#include "tests/fixtures/simd_harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A plain per-pixel kernel to stand as oracle: the saturated sum.
void AddRow(std::uint32_t* dst, const std::uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t sum = (dst[i] >> shift & 0xFF) + (src[i] >> shift & 0xFF);
            out |= (sum > 255 ? 255 : sum) << shift;
        }
        dst[i] = out;
    }
}

// The same, backwards: equal results.
void AddRowBackwards(std::uint32_t* dst, const std::uint32_t* src, int count) {
    for (int i = count - 1; i >= 0; --i) AddRow(dst + i, src + i, 1);
}

// Wrong in the last pixel of every row.
void AddRowWrongLast(std::uint32_t* dst, const std::uint32_t* src, int count) {
    AddRow(dst, src, count);
    if (count > 0) dst[count - 1] ^= 1;
}

// Clears each destination pixel before it reads the source pixel, so only a
// separate source row gives the right sum.
void AddRowOverwritingSource(std::uint32_t* dst, const std::uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        std::uint32_t pixel = dst[i];
        dst[i] = 0;
        AddRow(&pixel, src + i, 1);
        dst[i] = pixel;
    }
}

void AddRowOpa(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    (void)opacity;
    AddRow(dst, src, count);
}

void AddRowOpaWrongAbove128(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    AddRow(dst, src, count);
    if (opacity > 128 && count > 2) dst[2] += 1;
}

void WritesBeforeTheRow(std::uint32_t* dst, const std::uint32_t* src, int count) {
    AddRow(dst, src, count);
    if (count > 3) dst[-1] = 0;
}

TEST(SimdHarness, PassesARoutineEqualToItsOracle) {
    EXPECT_TRUE(simd_harness::CheckBlendKernel(AddRowBackwards, AddRow));
    EXPECT_TRUE(simd_harness::CheckBlendOpaKernel(AddRowOpa, AddRowOpa));
}

TEST(SimdHarness, NamesThePixelThatDiffers) {
    EXPECT_NONFATAL_FAILURE(simd_harness::CheckBlendKernel(AddRowWrongLast, AddRow), "pixel 0 of 1 (count 1");
    EXPECT_NONFATAL_FAILURE(simd_harness::CheckBlendOpaKernel(AddRowOpaWrongAbove128, AddRowOpa),
                            "pixel 2 of 3 (count 3, destination at 0 mod 8, source at 0 mod 8, opacity 129)");
    EXPECT_NONFATAL_FAILURE(simd_harness::CheckBlendKernel(AddRowWrongLast, AddRow), "; oracle 0x");
}

TEST(SimdHarness, TriesTheDestinationAsTheSource) {
    EXPECT_NONFATAL_FAILURE(simd_harness::CheckBlendKernel(AddRowOverwritingSource, AddRow),
                            "source = destination");
    EXPECT_TRUE(simd_harness::CheckBlendKernel(AddRowOverwritingSource, AddRow, false));
}

TEST(SimdHarness, SeesAWriteBeforeTheRow) {
    EXPECT_NONFATAL_FAILURE(simd_harness::CheckBlendKernel(WritesBeforeTheRow, AddRow),
                            "wrote before its rows (count 4");
}

TEST(SimdHarness, RowsSitAtTheirPhaseAndEndAtTheirLastPixel) {
    for (int phase : simd_harness::kPhases) {
        simd_harness::PixelRow pixels(5, phase);
        simd_harness::GuardedRow<std::uint8_t> bytes(3, phase);
        simd_harness::GuardedRow<std::uint16_t> words(3, phase);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pixels.data()) % 8, static_cast<std::uintptr_t>(phase));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data()) % 8, static_cast<std::uintptr_t>(phase));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(words.data()) % 8, static_cast<std::uintptr_t>(phase));
        EXPECT_TRUE(pixels.GuardIntact());
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define HARNESS_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HARNESS_HAS_ASAN 1
#endif
#endif

#if defined(HARNESS_HAS_ASAN)
void WritesOnePastTheCount(std::uint32_t* dst, const std::uint32_t* src, int count) {
    AddRow(dst, src, count);
    if (count > 3) dst[count] = 0;
}
#endif

// Rows end exactly at their last pixel: a write one past the count is the
// sanitizer's to catch.
TEST(SimdHarnessDeathTest, AWritePastTheCountIsCaughtByTheSanitizer) {
#if defined(HARNESS_HAS_ASAN)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(simd_harness::CheckBlendKernel(WritesOnePastTheCount, AddRow), "heap-buffer-overflow");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

}  // namespace
