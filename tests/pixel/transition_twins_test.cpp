// The twins of the cross-fade and of the two rule blends: the cross-fade
// against the portable kernel bit for bit, the rule blends against a scalar
// model of their own arithmetic (16-bit weights of the first row, decided per
// pair in the Ramp form), and the rule table installed with each pair.
#include "pixel/transition_twins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/rule_table16.h"
#include "pixel/simd_selection.h"
#include "pixel/transition_kernels.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/side_rows.h"
#include "tests/pixel/channel_model.h"

namespace {

using simd_harness::Hex;

using channel_model::Ch;
using channel_model::FloorDiv;

// Every byte b + 2 * floor((a - b) * t / 65536), clamped to 0..255, with t
// the signed 16-bit entry of the rule byte.
std::uint32_t RuleBlendTwinPixel(std::uint32_t a, std::uint32_t b, const RuleTable& table, std::uint8_t rule) {
    const int t = static_cast<std::int16_t>(table.weights16[rule]);
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const int value = Ch(b, i) + 2 * FloorDiv((Ch(a, i) - Ch(b, i)) * t, 65536);
        out |= static_cast<std::uint32_t>(std::clamp(value, 0, 255)) << (8 * i);
    }
    return out;
}

void RuleBlendTwinModel(std::uint32_t* dst, const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t* rule,
                        const RuleTable& table, int count) {
    for (int i = 0; i < count; ++i) dst[i] = RuleBlendTwinPixel(a[i], b[i], table, rule[i]);
}

// Pairs from the row's start, decided on the second rule byte first; a last
// odd pixel is blended whatever its rule byte.
void RuleBlendRampTwinModel(std::uint32_t* dst, const std::uint32_t* a, const std::uint32_t* b,
                            const std::uint8_t* rule, const RuleTable& table, int count, int hi, int lo) {
    for (int i = 0; i < count; i += 2) {
        if (i + 1 == count) {
            dst[i] = RuleBlendTwinPixel(a[i], b[i], table, rule[i]);
            break;
        }
        const bool firstPair = rule[i + 1] >= hi && rule[i] >= hi;
        const bool secondPair = rule[i + 1] < hi && rule[i + 1] < lo && rule[i] < lo;
        for (int j = i; j < i + 2; ++j)
            dst[j] = firstPair ? a[j] : secondPair ? b[j] : RuleBlendTwinPixel(a[j], b[j], table, rule[j]);
    }
}

// 16-bit tables: the ramp's entries, the ends of the signed range, anything.
RuleTable Table16(std::uint32_t seed) {
    simd_harness::EdgeWeightedSource source(seed);
    RuleTable table;
    const std::uint16_t edges[] = {0, 1, 128, 16256, 32640, 32767, 32768, 65535};
    for (auto& w : table.weights16)
        w = source.Next(3) == 0 ? edges[source.Next(8)] : static_cast<std::uint16_t>(source.Next(65536));
    return table;
}

class TransitionTwinsTest : public ::testing::Test {
protected:
    void SetUp() override { InitPixelLibrary(); }
};

#if defined(__x86_64__)

TEST_F(TransitionTwinsTest, TheCrossFadeTwinsGiveThePortableResults) {
    for (CrossFadeKernel twin : {&CrossFadeLineMmx, &CrossFadeLineMmxExt}) {
        for (int t : {0, 1, 2, 64, 127, 128, 129, 255, 256, -1, 257, 40000}) {
            const auto run = [t](CrossFadeKernel kernel) {
                return [kernel, t](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                                   const std::uint8_t*, int n) { kernel(d, a, b, n, t); };
            };
            ASSERT_TRUE(CheckSideKernel(run(twin), run(&CrossFadeLine), AnyByte, "t " + std::to_string(t)))
                << (twin == &CrossFadeLineMmx ? "Mmx" : "MmxExt");
        }
    }
}

TEST_F(TransitionTwinsTest, RuleBlendTwinsFollowTheirOwnArithmetic) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const RuleTable table = Table16(seed);
        const RuleTable* tp = &table;
        const auto model = [tp](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t* r,
                                int n) { RuleBlendTwinModel(d, a, b, r, *tp, n); };
        for (RuleBlendKernel twin : {&RuleBlendLineMmx, &RuleBlendLineMmxExt}) {
            const auto run = [tp, twin](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                                        const std::uint8_t* r, int n) { twin(d, a, b, r, tp, n); };
            ASSERT_TRUE(CheckSideKernel(run, model, AnyByte, "table " + std::to_string(seed)));
        }
        const struct {
            int hi, lo;
        } thresholds[] = {{100, 90}, {0, 0}, {256, 256}, {128, 128}, {50, 200}, {-5, 300}, {300, -5}, {1, 255}};
        for (const auto& th : thresholds) {
            const auto rampModel = [tp, th](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                                            const std::uint8_t* r,
                                            int n) { RuleBlendRampTwinModel(d, a, b, r, *tp, n, th.hi, th.lo); };
            for (RuleBlendRampKernel twin : {&RuleBlendRampLineMmx, &RuleBlendRampLineMmxExt}) {
                const auto run = [tp, twin, th](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                                                const std::uint8_t* r,
                                                int n) { twin(d, a, b, r, tp, n, th.hi, th.lo); };
                ASSERT_TRUE(CheckSideKernel(run, rampModel, AnyByte,
                                            "table " + std::to_string(seed) + ", hi " + std::to_string(th.hi) +
                                                ", lo " + std::to_string(th.lo)));
            }
        }
    }
}

TEST_F(TransitionTwinsTest, HandWorkedRuleBlends) {
    RuleTable table{};
    table.weights16[0] = 0;
    table.weights16[1] = 32767;
    table.weights16[2] = 16384;
    const std::uint32_t first[3] = {0x80FF4000, 0x80FF4000, 0x80FF4000};
    const std::uint32_t second[3] = {0x10204001, 0x10204001, 0x10204001};
    std::uint32_t out[3];
    const std::uint8_t rules[3] = {0, 1, 2};
    RuleBlendLineMmx(out, first, second, rules, &table, 3);
    // Entry 0 gives the second row exactly; 32767 gives the first or at most 2
    // below it (0 over 1: the doubled high half is -2, clamped to 0).
    EXPECT_EQ(Hex(out[0]), Hex(second[0]));
    EXPECT_EQ(Hex(out[1]), Hex(0x7EFE4000));
    // Half way, alpha blended too.
    EXPECT_EQ(Hex(out[2]), Hex(0x488E4000));

    // Pairs: the first pixel at or above hi, the second between the
    // thresholds: both blended. A last odd pixel beyond a threshold: blended.
    // A pair both at or above hi: copied whole, alpha kept.
    const std::uint32_t a[5] = {0x80FF4000, 0x80FF4000, 0x80FF4000, 0x80FF4000, 0x80FF4000};
    const std::uint32_t b[5] = {0x10204001, 0x10204001, 0x10204001, 0x10204001, 0x10204001};
    const std::uint8_t ramp[5] = {200, 2, 200, 201, 250};
    RuleTable rampTable{};
    rampTable.weights16[2] = 16384;
    rampTable.weights16[200] = rampTable.weights16[201] = rampTable.weights16[250] = 32640;
    std::uint32_t row[5];
    RuleBlendRampLineMmx(row, a, b, ramp, &rampTable, 5, 150, 1);
    EXPECT_EQ(Hex(row[0]), Hex(RuleBlendTwinPixel(a[0], b[0], rampTable, 200)));
    EXPECT_NE(row[0], a[0]);
    EXPECT_EQ(Hex(row[1]), Hex(0x488E4000));
    EXPECT_EQ(Hex(row[2]), Hex(a[2]));
    EXPECT_EQ(Hex(row[3]), Hex(a[3]));
    EXPECT_EQ(Hex(row[4]), Hex(RuleBlendTwinPixel(a[4], b[4], rampTable, 250)));
    EXPECT_NE(row[4], a[4]);
}

#endif  // __x86_64__

// Each word installs a builder with the blends that read its table: the
// portable pair without MMX, BuildRuleTable16 with the twins under it, and
// the two together blend as their own arithmetic says.
TEST_F(TransitionTwinsTest, TheBuilderComesWithItsBlends) {
    const std::uint32_t words[] = {0, 0x80000, 0x30000, 0x420000, 0x4A0000, 0x1DB0016};
    std::uint32_t first[64], second[64];
    std::uint8_t rule[64];
    simd_harness::EdgeWeightedSource source(9);
    for (int i = 0; i < 64; ++i) {
        first[i] = source.Pixel();
        second[i] = source.Pixel();
        rule[i] = static_cast<std::uint8_t>(i * 4);
    }
    const int phase = 120, vague = 40;
    for (std::uint32_t word : words) {
        const PixelKernelTable kernels = MakePixelKernelTable(word, false);
        const bool mmx = (word & 0x20000) != 0;
#if defined(__x86_64__)
        const bool ext = mmx && (word & 0x400000) != 0;
        EXPECT_EQ(kernels.CrossFadeLine, !mmx ? &CrossFadeLine : ext ? &CrossFadeLineMmxExt : &CrossFadeLineMmx);
        EXPECT_EQ(kernels.RuleBlendLine, !mmx ? &RuleBlendLine : ext ? &RuleBlendLineMmxExt : &RuleBlendLineMmx);
        EXPECT_EQ(kernels.RuleBlendRampLine, !mmx  ? &RuleBlendRampLine
                                             : ext ? &RuleBlendRampLineMmxExt
                                                   : &RuleBlendRampLineMmx);
#endif
        EXPECT_EQ(kernels.BuildRuleTable, mmx ? &BuildRuleTable16 : &BuildRuleTable) << std::hex << word;
        EXPECT_EQ(kernels.BuildRuleTableSecond, &BuildRuleTable);
        EXPECT_EQ(kernels.BuildRuleTableThird, &BuildRuleTable);

        RuleTable table;
        kernels.BuildRuleTable(&table, phase, vague);
        std::uint32_t out[64], ramp[64];
        kernels.RuleBlendLine(out, first, second, rule, &table, 64);
        kernels.RuleBlendRampLine(ramp, first, second, rule, &table, 64, phase, phase - vague);
        for (int i = 0; i < 64; ++i) {
            RuleTable own;
            std::uint32_t expected = 0;
            if (kernels.BuildRuleTable == &BuildRuleTable16) {
                BuildRuleTable16(&own, phase, vague);
                expected = RuleBlendTwinPixel(first[i], second[i], own, rule[i]);
            } else {
                BuildRuleTable(&own, phase, vague);
                RuleBlendLine(&expected, &first[i], &second[i], &rule[i], &own, 1);
            }
            ASSERT_EQ(Hex(out[i]), Hex(expected)) << "word 0x" << std::hex << word << ", pixel " << std::dec << i;
            // The Ramp form copies where the table is at its ends: the second
            // row below phase - vague, the first from the phase on. There the
            // twins' entry 0 gives the second row exactly even unthresholded.
            if (rule[i] < phase - vague) {
                EXPECT_EQ(Hex(ramp[i]), Hex(second[i])) << i;
                if (mmx) {
                    EXPECT_EQ(Hex(out[i]), Hex(second[i])) << i;
                }
            }
            if (rule[i] >= phase) {
                EXPECT_EQ(Hex(ramp[i]), Hex(first[i])) << i;
            }
        }
    }
}

}  // namespace
