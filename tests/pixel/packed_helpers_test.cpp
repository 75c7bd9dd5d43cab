// The packed-channel forms and the per-pixel helpers against their per-channel
// formulas, and the 16-bit rule-table builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "pixel/packed.h"
#include "pixel/pixel_helpers.h"
#include "pixel/rule_table16.h"
#include "tests/fixtures/simd_harness.h"

namespace {

using simd_harness::Hex;

std::uint32_t Channel(std::uint32_t p, int i) { return p >> (8 * i) & 0xFF; }

std::uint32_t Pack(const std::uint32_t (&c)[4]) { return c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24; }

int FloorDiv256(int x) { return x >= 0 ? x / 256 : -((-x + 255) / 256); }

// Random pixel pairs with weights, leaning towards the channel edges.
class PixelPairs : public ::testing::Test {
protected:
    static constexpr int kRounds = 20000;
    simd_harness::EdgeWeightedSource source{77};

    std::uint32_t Pixel() { return source.Pixel(); }
    std::uint32_t Weight(std::uint32_t top) {
        const std::uint32_t pick = source.Next(4);
        if (pick == 0) return 0;
        if (pick == 1) return top;
        return source.Next(top + 1);
    }
};

TEST_F(PixelPairs, MixScaleAndTheByteFormsAreExactPerChannel) {
    for (int round = 0; round < kRounds; ++round) {
        const std::uint32_t d = Pixel(), s = Pixel(), w = Weight(256), k = Weight(256);
        std::uint32_t mix[4] = {}, scale[4] = {}, scale4[4], add[4], sub[4], lo[4], hi[4];
        for (int i = 0; i < 4; ++i) {
            const int dc = static_cast<int>(Channel(d, i)), sc = static_cast<int>(Channel(s, i));
            if (i < 3) {
                mix[i] = static_cast<std::uint32_t>(dc + FloorDiv256((sc - dc) * static_cast<int>(w)));
                scale[i] = Channel(d, i) * k / 256;
            }
            scale4[i] = Channel(d, i) * k / 256;
            add[i] = static_cast<std::uint32_t>(std::min(255, dc + sc));
            sub[i] = static_cast<std::uint32_t>(std::max(0, dc + sc - 255));
            lo[i] = static_cast<std::uint32_t>(std::min(dc, sc));
            hi[i] = static_cast<std::uint32_t>(std::max(dc, sc));
        }
        const std::string inputs = Hex(d) + ", " + Hex(s) + ", w " + std::to_string(w) + ", k " + std::to_string(k);
        ASSERT_EQ(packed::Mix(d, s, w), Pack(mix)) << inputs;
        ASSERT_EQ(packed::Scale(d, k), Pack(scale)) << inputs;
        ASSERT_EQ(packed::Scale4(d, k), Pack(scale4)) << inputs;
        ASSERT_EQ(packed::SatAdd(d, s), Pack(add)) << inputs;
        ASSERT_EQ(packed::SumSub255(d, s), Pack(sub)) << inputs;
        ASSERT_EQ(packed::ByteMin(d, s), Pack(lo)) << inputs;
        ASSERT_EQ(packed::ByteMax(d, s), Pack(hi)) << inputs;
    }
}

TEST(PackedForms, WorkedValues) {
    EXPECT_EQ(packed::Mix(0xFF000000, 0x00FFFFFF, 255), 0x00FEFEFEu);  // 255 does not reach the source
    EXPECT_EQ(packed::Mix(0xFF123456, 0x00FFFFFF, 0), 0x00123456u);
    EXPECT_EQ(packed::Mix(0x00123456, 0xFFABCDEF, 256), 0x00ABCDEFu);
    EXPECT_EQ(packed::SatAdd(0xC8C8C8C8, 0x64646464), 0xFFFFFFFFu);
    EXPECT_EQ(packed::SumSub255(0x80808080, 0x80808080), 0x01010101u);  // no carry between bytes
    EXPECT_EQ(packed::Scale4(0xFFFFFFFF, 256), 0xFFFFFFFFu);
}

// The helpers, each against its own per-channel statement.
TEST_F(PixelPairs, HelpersFollowTheirFormulas) {
    for (int round = 0; round < kRounds; ++round) {
        const std::uint32_t d = Pixel(), s = Pixel(), k = Weight(255), w = Weight(256);
        const std::uint32_t dA = d >> 24, sA = s >> 24;
        const std::string inputs = Hex(d) + ", " + Hex(s) + ", k " + std::to_string(k);

        std::uint32_t premul[4], premulOpa[4], over[4], lerp[4], premultiplied[4], opaOver[4];
        const std::uint32_t a = sA * k / 256;
        const std::uint32_t t = dA + sA - sA * dA / 256;
        const std::uint32_t tOpa = dA + a - a * dA / 256;
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t dc = Channel(d, i), sc = Channel(s, i);
            premul[i] = std::min(255u, dc * (255 - sA) / 256 + sc);
            const std::uint32_t scaled = sc * k / 256;
            premulOpa[i] = std::min(255u, dc * (255 - (sA * k / 256)) / 256 + scaled);
            over[i] = std::min(255u, dc * (255 - sA) / 256 + sc);
            premultiplied[i] = sc * sA / 256;
            opaOver[i] = std::min(255u, dc * (255 - a) / 256 + sc * a / 256);
        }
        for (int i = 0; i < 4; ++i) {
            const int dc = static_cast<int>(Channel(d, i)), sc = static_cast<int>(Channel(s, i));
            lerp[i] = static_cast<std::uint32_t>(dc + FloorDiv256((sc - dc) * static_cast<int>(w)));
        }
        premul[3] = sA;
        premulOpa[3] = sA * k / 256;
        over[3] = t - (t >> 8);
        premultiplied[3] = sA;
        opaOver[3] = tOpa - (tOpa >> 8);

        ASSERT_EQ(SatAddPixel(d, s), packed::SatAdd(d, s));
        ASSERT_EQ(PremulAlphaPixel(d, s), Pack(premul)) << inputs;
        ASSERT_EQ(PremulAlphaDaPixel(d, s), (Pack(premul) & 0xFFFFFF) | (d & 0xFF000000)) << inputs;
        ASSERT_EQ(PremulAlphaOpaPixel(d, s, k), Pack(premulOpa)) << inputs;
        ASSERT_EQ(PremulAlphaDaOpaPixel(d, s, k), (Pack(premulOpa) & 0xFFFFFF) | (d & 0xFF000000)) << inputs;
        ASSERT_EQ(PremulAlphaOverPixel(d, s), Pack(over)) << inputs;
        ASSERT_EQ(PremulAlphaOverOpaPixel(d, s, k), PremulAlphaOverPixel(d, packed::Scale4(s, k))) << inputs;
        ASSERT_EQ(PremultiplyPixel(s), Pack(premultiplied)) << inputs;
        ASSERT_EQ(AlphaPremulOverPixel(d, s), PremulAlphaOverPixel(d, Pack(premultiplied))) << inputs;
        ASSERT_EQ(AlphaPremulOverOpaPixel(d, s, k), Pack(opaOver)) << inputs;
        ASSERT_EQ(LerpPixel(d, s, w), Pack(lerp)) << inputs << ", w " << w;
        ASSERT_EQ(ScaleColorPixel(s, k), packed::Scale(s, k)) << inputs;
        ASSERT_EQ(ScaleColorKeepAlphaPixel(k, s), packed::Scale(s, k) | (s & 0xFF000000)) << inputs;

        const std::uint32_t colour = packed::Scale(s, sA);
        const std::uint32_t coverage = dA + sA - dA * sA / 256;
        std::uint32_t colourOver[4];
        for (int i = 0; i < 3; ++i)
            colourOver[i] = std::min(255u, Channel(d, i) * (255 - sA) / 256 + Channel(colour, i));
        colourOver[3] = coverage - (coverage >> 8);
        ASSERT_EQ(PremulColorOverPixel(d, sA, 255 - sA, colour), Pack(colourOver)) << inputs;
    }
}

TEST(PixelHelpers, WorkedValues) {
    EXPECT_EQ(LerpPixel(0x11223344, 0xAABBCCDD, 256), 0xAABBCCDDu);
    EXPECT_EQ(LerpPixel(0x11223344, 0xAABBCCDD, 0), 0x11223344u);
    // Both opaque: the source's colour, and the alpha sum of 256 becomes 255.
    EXPECT_EQ(PremulAlphaOverPixel(0xFF102030, 0xFF405060), 0xFF405060u);
    // The factor comes first; p's alpha stays.
    EXPECT_EQ(ScaleColorKeepAlphaPixel(128, 0x80FF8040), 0x807F4020u);
    EXPECT_EQ(PremultiplyPixel(0x80FF8040), 0x807F4020u);
}

TEST(RuleTable16, RampsFromThePhaseMinusTheVagueWidth) {
    RuleTable table;
    BuildRuleTable16(&table, 100, 10);
    EXPECT_EQ(table.weights16[89], 0);
    EXPECT_EQ(table.weights16[95], 16256);
    EXPECT_EQ(table.weights16[99], 29312);
    EXPECT_EQ(table.weights16[100], 32640);
    for (int i = 0; i < 256; ++i) {
        const int start = 90;
        const int expected = i < start ? 0 : std::min(255, (i - start) * 255 / 10) * 128;
        EXPECT_EQ(table.weights16[i], expected) << i;
    }
}

TEST(RuleTable16, HardStepsAndTablesAllOneWay) {
    struct Case {
        int phase, vague;
        int below, from;  // the entries below and from the step
        int step;
    };
    const Case cases[] = {
        {100, 0, 0, 32640, 100},       // vague 0: a hard step at the phase
        {0, 0, 0, 32640, 0},           // phase 0 or below: every entry full
        {-50, 20, 0, 32640, 0},
        {300, 10, 0, 32640, 256},      // phase - vague at 256 or above: every entry 0
        {2147483647, -2147483647 - 1 + 1, 0, 32640, 256},
        {-2147483647 - 1, 5, 0, 32640, 0},
    };
    for (const Case& c : cases) {
        RuleTable table;
        BuildRuleTable16(&table, c.phase, c.vague);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(table.weights16[i], i < c.step ? c.below : c.from)
                << "phase " << c.phase << " vague " << c.vague << " at " << i;
    }
}

}  // namespace
