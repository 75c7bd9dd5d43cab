// The portable cross-fades, the rule-table builder and the rule blends
// against per-channel models of their formulas, over random rows of every
// length and phase, and their hand-worked cases.
#include "pixel/transition_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "pixel/kernel_table.h"
#include "pixel/pixel_library.h"
#include "pixel/pixel_tables.h"
#include "pixel/rule_table16.h"
#include "tests/fixtures/simd_harness.h"
#include "tests/pixel/side_rows.h"
#include "tests/pixel/channel_model.h"

namespace {

using simd_harness::Hex;

using channel_model::Ch;
using channel_model::FloorDiv;
// The weight runs 0 to 256 rather than 0 to 255, so both ends are exact: t = 0 gives x, and t =
// 256 gives y because the product divides evenly.
int Lerp(int x, int y, int t) { return x + FloorDiv((y - x) * t, 256); }

// lerp on the colour channels (alpha 0), or on all four.
std::uint32_t LerpChannels(std::uint32_t x, std::uint32_t y, int t, int channels) {
    // Starting from 0 is what leaves alpha 0 when channels is 3. For weights 0 to 256 each result
    // lies between its two inputs, so no channel spills into the byte above it.
    std::uint32_t out = 0;
    for (int i = 0; i < channels; ++i)
        out |= static_cast<std::uint32_t>(Lerp(Ch(x, i), Ch(y, i), t)) << (8 * i);
    return out;
}

// Straight alpha on both sides: alpha lerp(a1, a2, t), colour by the share
// OverWeightTable gives for (a2 * t / 256, a1 * (256 - t) / 256); with
// overAlpha the alpha from OverAlphaTable at the same cell instead.
std::uint32_t OverModel(std::uint32_t first, std::uint32_t second, int t, bool overAlpha) {
    const int a1 = Ch(first, 3), a2 = Ch(second, 3);
    // With t in 0..256 both indices stay within 0..255. For a1 = 128 and a2 = 64, t = 128 reads
    // row 32, column 64, and t = 256 reads row 64, column 0.
    const int row = a2 * t / 256, column = a1 * (256 - t) / 256;
    const int alpha = overAlpha ? OverAlphaTable[row][column] : Lerp(a1, a2, t);
    // The colour weight comes from the table cell, not from t itself. Asking for three channels
    // leaves the top byte 0, so the separately worked alpha can be ORed in.
    return LerpChannels(first, second, OverWeightTable[row][column], 3) | static_cast<std::uint32_t>(alpha) << 24;
}

class TransitionKernelsTest : public ::testing::Test {
protected:
    // Runs before each test body but after the fixture's members are initialised, so the kernel
    // table below is fetched before this call.
    void SetUp() override { InitPixelLibrary(); }
    const PixelKernelTable portable = PortableKernelTable();
};

TEST_F(TransitionKernelsTest, CrossFadesFollowTheirFormulas) {
    // The last three values lie outside 0..256. The kernels get t as it stands while the models
    // get the clamped one, so the clamping has to happen inside the kernels.
    for (int t : {0, 1, 64, 127, 128, 129, 200, 255, 256, -20, 257, 100000}) {
        const int clamped = std::clamp(t, 0, 256);
        // Weights above 127 move up by one: 127 stays 127, 128 becomes 129, 255 becomes 256, and
        // the min holds 256 at 256. Only the CrossFadeDaLine model uses this; the other two take
        // the clamped weight directly.
        const int shifted = clamped > 127 ? std::min(clamped + 1, 256) : clamped;
        const std::string at = "t " + std::to_string(t);
        // Binds t and drops the rule row, so that cross-fades fit the same row signature as the
        // rule blends further down.
        const auto run = [t](CrossFadeKernel kernel) {
            return [kernel, t](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t*,
                               int n) { kernel(d, a, b, n, t); };
        };
        const auto model = [](auto pixel) {
            return
                [pixel](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t*, int n) {
                    for (int i = 0; i < n; ++i) d[i] = pixel(a[i], b[i]);
                };
        };
        ASSERT_TRUE(CheckSideKernel(run(portable.CrossFadeLine), model([&](std::uint32_t a, std::uint32_t b) {
                                        return LerpChannels(a, b, clamped, 3);
                                    }),
                                    AnyByte, "CrossFadeLine, " + at));
        ASSERT_TRUE(CheckSideKernel(run(portable.CrossFadeArgbLine), model([&](std::uint32_t a, std::uint32_t b) {
                                        return LerpChannels(a, b, clamped, 4);
                                    }),
                                    AnyByte, "CrossFadeArgbLine, " + at));
        ASSERT_TRUE(CheckSideKernel(run(portable.CrossFadeDaLine), model([&](std::uint32_t a, std::uint32_t b) {
                                        return OverModel(a, b, shifted, false);
                                    }),
                                    AnyByte, "CrossFadeDaLine, " + at));
    }
}

TEST_F(TransitionKernelsTest, CrossFadeEnds) {
    // The second element of row is a guard: each call has a count of 1, and the last check shows
    // that it kept its value.
    const std::uint32_t first = 0x80102030, second = 0x40E0D0C0;
    std::uint32_t row[2] = {0, 0xA5A5A5A5};
    portable.CrossFadeLine(row, &first, &second, 1, 0);
    EXPECT_EQ(Hex(row[0]), Hex(0x00102030));
    portable.CrossFadeLine(row, &first, &second, 1, 256);
    EXPECT_EQ(Hex(row[0]), Hex(0x00E0D0C0));
    // t = 256 stays 256 (not 257): the second row's alpha, and its colour at
    // the weight OverWeightTable[a2][0] = 255.
    portable.CrossFadeDaLine(row, &first, &second, 1, 256);
    // Weight 255 stops just short of the second colour: 0x10 towards 0xE0 gives 16 + floor(208 *
    // 255 / 256) = 223, or 0xDF. The whole pixel is 0x40DFCFBF.
    EXPECT_EQ(Hex(row[0]), Hex(0x40000000 | LerpChannels(first, second, 255, 3)));
    EXPECT_EQ(row[1], 0xA5A5A5A5u);
}

// The ramp's hand-worked entries, the tables all one way, and the pairing
// with the 16-bit builder: entry i of that one is 128 x (255 - entry i).
TEST_F(TransitionKernelsTest, RuleTables) {
    RuleTable table;
    // The slope lies below the phase, over entries 90 to 99. Entry 95 is halfway, 127.5, and is
    // expected as 128; entry 99 is a tenth of 255, 25.5, and is expected as 26.
    portable.BuildRuleTable(&table, 100, 10);
    EXPECT_EQ(table.weights[89], 255u);
    EXPECT_EQ(table.weights[95], 128u);
    EXPECT_EQ(table.weights[99], 26u);
    EXPECT_EQ(table.weights[100], 0u);

    // step is the index of the first 0 entry, so 0 means a table of zeros and 256 a table of 255s.
    // In the last case phase - vague does not fit an int, yet the table must still come out all
    // 255.
    const struct {
        int phase, vague;
        int step;  // 255 below, 0 from here
    } steps[] = {{0, 0, 0}, {-40, 10, 0}, {100, 0, 100}, {300, 10, 256}, {256, 0, 256}, {2147483647, -2147483647, 256}};
    for (const auto& s : steps) {
        portable.BuildRuleTable(&table, s.phase, s.vague);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(table.weights[i], i < s.step ? 255u : 0u) << s.phase << ", " << s.vague << " at " << i;
    }

    // Every phase is paired with every vague, including negative widths and both ends of int.
    const int phases[] = {-300, -1, 0, 1, 50, 128, 255, 256, 300, 2147483647, -2147483647 - 1};
    const int vagues[] = {0, 1, 7, 64, 255, 256, 1000, -1, -64, 2147483647, -2147483647 - 1};
    for (int p : phases)
        for (int v : vagues) {
            RuleTable ours, sixteen;
            BuildRuleTable(&ours, p, v);
            BuildRuleTable16(&sixteen, p, v);
            for (int i = 0; i < 256; ++i) {
                // The weights are unsigned, so this bound comes first: anything above 255 would
                // wrap in the subtraction below. A weight of 128 pairs with 128 * 127 = 16256.
                ASSERT_LE(ours.weights[i], 255u);
                ASSERT_EQ(sixteen.weights16[i], 128 * (255 - ours.weights[i])) << p << ", " << v << " at " << i;
            }
        }
}

// A table with the ramp's weights and anything a caller may put there: every
// entry read counts as 0..256.
RuleTable CallerTable(std::uint32_t seed) {
    simd_harness::EdgeWeightedSource source(seed);
    RuleTable table;
    // 256 is the largest weight that counts as itself; the other four must all act as 256. The
    // last two would turn negative if read as signed 32-bit values.
    const std::uint32_t odd[] = {256, 257, 1000, 0x80000000u, 0xFFFFFFFFu};
    for (auto& w : table.weights) w = source.Next(6) == 0 ? odd[source.Next(5)] : source.Next(256);
    return table;
}

int TableWeight(const RuleTable& table, std::uint8_t rule) {
    // The min is taken while the value is still unsigned, so 0xFFFFFFFF becomes 256. Casting to
    // int first would give -1 and let it through.
    return static_cast<int>(std::min(table.weights[rule], 256u));
}

TEST_F(TransitionKernelsTest, RuleBlendsFollowTheirFormulas) {
    // Both the kernels and the models read this one table through tp, so it has to outlive the
    // lambdas that capture the pointer.
    const RuleTable table = CallerTable(5);
    const RuleTable* tp = &table;
    using Pixel = std::function<std::uint32_t(std::uint32_t, std::uint32_t, int t)>;
    const auto model = [tp](Pixel pixel) {
        return [tp, pixel](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t* r,
                           int n) {
            for (int i = 0; i < n; ++i) d[i] = pixel(a[i], b[i], TableWeight(*tp, r[i]));
        };
    };
    // The hi test comes first and decides when the thresholds cross: with hi 50 and lo 200, a rule
    // of 100 copies a although it is also below lo.
    const auto ramp = [tp](Pixel pixel, int hi, int lo) {
        return [tp, pixel, hi, lo](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                                   const std::uint8_t* r, int n) {
            for (int i = 0; i < n; ++i)
                d[i] = r[i] >= hi ? a[i] : r[i] < lo ? b[i] : pixel(a[i], b[i], TableWeight(*tp, r[i]));
        };
    };
    const auto run = [tp](RuleBlendKernel kernel) {
        return [tp, kernel](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b, const std::uint8_t* r,
                            int n) { kernel(d, a, b, r, tp, n); };
    };
    const auto runRamp = [tp](RuleBlendRampKernel kernel, int hi, int lo) {
        return [tp, kernel, hi, lo](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                                    const std::uint8_t* r, int n) { kernel(d, a, b, r, tp, n, hi, lo); };
    };
    const Pixel colour = [](std::uint32_t a, std::uint32_t b, int t) { return LerpChannels(a, b, t, 3); };
    const Pixel argb = [](std::uint32_t a, std::uint32_t b, int t) { return LerpChannels(a, b, t, 4); };
    const Pixel over = [](std::uint32_t a, std::uint32_t b, int t) { return OverModel(a, b, t, false); };
    // Only the Ramp form of the Da blend is checked against the OverAlphaTable alpha;
    // RuleBlendDaLine is held to the lerped alpha. Neither shifts its weight above 127 as
    // CrossFadeDaLine does.
    const Pixel overAlpha = [](std::uint32_t a, std::uint32_t b, int t) { return OverModel(a, b, t, true); };

    ASSERT_TRUE(CheckSideKernel(run(portable.RuleBlendLine), model(colour), AnyByte, "RuleBlendLine"));
    ASSERT_TRUE(CheckSideKernel(run(portable.RuleBlendDaLine), model(over), AnyByte, "RuleBlendDaLine"));
    ASSERT_TRUE(CheckSideKernel(run(portable.RuleBlendArgbLine), model(argb), AnyByte, "RuleBlendArgbLine"));
    // {0, 0} and {-5, 300} copy a everywhere, {256, 256} copies b everywhere, {128, 128} splits
    // the two with no blending, and {300, -5} blends every pixel.
    const struct {
        int hi, lo;
    } thresholds[] = {{100, 90}, {0, 0}, {256, 256}, {128, 128}, {50, 200}, {-5, 300}, {300, -5}};
    for (const auto& th : thresholds) {
        const std::string at = ", hi " + std::to_string(th.hi) + ", lo " + std::to_string(th.lo);
        ASSERT_TRUE(CheckSideKernel(runRamp(portable.RuleBlendRampLine, th.hi, th.lo), ramp(colour, th.hi, th.lo),
                                    AnyByte, "RuleBlendRampLine" + at));
        ASSERT_TRUE(CheckSideKernel(runRamp(portable.RuleBlendDaRampLine, th.hi, th.lo), ramp(overAlpha, th.hi, th.lo),
                                    AnyByte, "RuleBlendDaRampLine" + at));
        ASSERT_TRUE(CheckSideKernel(runRamp(portable.RuleBlendArgbRampLine, th.hi, th.lo), ramp(argb, th.hi, th.lo),
                                    AnyByte, "RuleBlendArgbRampLine" + at));
    }
}

// Outside [lo, hi) the Ramp form copies whole pixels, alpha included, where
// the plain form writes alpha 0; inside, both blend alike.
TEST_F(TransitionKernelsTest, TheRampCopiesOutsideItsThresholds) {
    RuleTable table;
    portable.BuildRuleTable(&table, 100, 10);
    const std::uint32_t first[3] = {0x80112233, 0x80112233, 0x80112233};
    const std::uint32_t second[3] = {0x40AABBCC, 0x40AABBCC, 0x40AABBCC};
    // One rule value for each branch at hi 100 and lo 90: 100 meets hi, 89 is below lo, and 95
    // falls between and is blended.
    const std::uint8_t rule[3] = {100, 89, 95};
    std::uint32_t ramp[3], plain[3];
    portable.RuleBlendRampLine(ramp, first, second, rule, &table, 3, 100, 90);
    portable.RuleBlendLine(plain, first, second, rule, &table, 3);
    EXPECT_EQ(Hex(ramp[0]), Hex(first[0]));
    EXPECT_EQ(Hex(ramp[1]), Hex(second[1]));
    EXPECT_EQ(Hex(plain[0]), Hex(first[0] & 0x00FFFFFF));
    // The table's 255 is not a full weight of 256, so the plain form gives 0x00A9BACB where the
    // Ramp form copies 0x40AABBCC.
    EXPECT_EQ(Hex(plain[1]), Hex(LerpChannels(first[1], second[1], 255, 3)));
    EXPECT_EQ(Hex(ramp[2]), Hex(plain[2]));
    // Half weight adds floor(153 * 128 / 256) = 76 to each colour byte, giving 0x005D6E7F from
    // both forms.
    EXPECT_EQ(Hex(plain[2]), Hex(LerpChannels(first[2], second[2], 128, 3)));
}

}  // namespace
