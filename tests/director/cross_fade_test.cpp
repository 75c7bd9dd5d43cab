// The cross-fade: its blend arithmetic (portable and SSE2 rows against a
// model of the rule), its weight table, rule fitting and inversion, the row
// bands and what Draw touches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "director/transitions/cross_fade_rows.h"
#include "director/transitions/sf_cross_fade.h"
#include "image/alpha_map.h"
#include "kernel/cpu.h"
#include "tests/director/transition_test_support.h"

namespace {

using namespace transition_test;

// The blend as written: per byte d = old - new, t = floor(d W / 65536),
// new + 2t clamped.
std::uint32_t ModelPixel(std::uint32_t old, std::uint32_t now, std::uint32_t weight) {
    // The four bytes, the top one included, go through the same sum on their own, with no carry
    // from one to the next. With old 100, new 50 and weight 32640, d is 50, t is floor(24.9) = 24
    // and the byte becomes 50 + 48 = 98.
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double d = static_cast<double>((old >> shift) & 0xFF) - static_cast<double>((now >> shift) & 0xFF);
        // The floor matters below zero, where a cast to an integer would round the other way. With
        // d = -1 and weight 32640 the quotient is about -0.498, so t is -1 and the byte drops by 2
        // instead of staying as it was.
        const double t = std::floor(d * weight / 65536.0);
        // The lower clamp is reached in practice: old 0 over new 255 at weight 32640 gives t =
        // -128, and 255 - 256 = -1 has to become 0 before the cast to an unsigned type.
        const double value = std::min(255.0, std::max(0.0, static_cast<double>((now >> shift) & 0xFF) + 2 * t));
        out |= static_cast<std::uint32_t>(value) << shift;
    }
    return out;
}

// Exposes the table build.
class TableFade final : public SfCrossFade {
public:
    using SfCrossFade::BuildTable;
    using SfCrossFade::SfCrossFade;
};

// Makes a rule map with a known value in each pixel. The step 37 is odd, so values repeat only
// after 256 pixels; in a small map no two pixels are alike, and a read from the wrong place shows
// up as a wrong value.
ref_ptr<IKAlphaMap> Map(std::int32_t width, std::int32_t height, std::uint8_t seed) {
    ref_ptr<IKAlphaMap> map = ref_ptr<KLibAlphaMap>::New();
    map->Create(width, height);
    for (std::int32_t i = 0; i < width * height; ++i) map->GetPixels()[i] = static_cast<std::uint8_t>(i * 37 + seed);
    return map;
}

// Takes a copy of the pixels, so that a test can compare a map with its own earlier state after
// other code has had access to it.
std::vector<std::uint8_t> Bytes(IKAlphaMap& map) {
    const KLibSize extent = *map.GetExtent();
    return {map.GetPixels(), map.GetPixels() + extent.width * extent.height};
}

// Random pixels and weights go through the portable rows, which are held against the model, and
// through the SSE2 rows, which are held against the portable ones. A mismatch therefore tells
// whether the rule or only its SSE2 form is off.
TEST(CrossFadeRows, EveryRowFormEqualsTheModel) {
    // A fixed seed feeds the same pixels to each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> pixel;
    // Weights stay within 0 to 32640, the range the weight table uses; 32640 is its entry for the
    // old picture at full strength.
    std::uniform_int_distribution<int> weight(0, 32640);
    std::vector<std::uint16_t> table(256);
    for (auto& entry : table) entry = static_cast<std::uint16_t>(weight(random));
    // Odd widths up to 41 leave one or three pixels over after groups of four, so the handling of
    // a row's tail is exercised as well as its middle. With the phase added, the last index used
    // is 41, inside the 48 entries.
    for (std::int32_t width = 1; width <= 41; width += 2) {
        for (int phase = 0; phase < 2; ++phase) {
            // Rows start at an 8-byte boundary or one pixel past it.
            alignas(16) std::uint32_t old[48], now[48], plain[48], plainSse[48], rule[48], ruleSse[48];
            alignas(16) std::uint8_t ruleBytes[48];
            for (int i = 0; i < 48; ++i) {
                old[i] = pixel(random);
                now[i] = pixel(random);
                ruleBytes[i] = static_cast<std::uint8_t>(pixel(random));
            }
            const auto w = static_cast<std::uint16_t>(weight(random));
            const int at = phase;
            cross_fade::BlendRowPortable(old + at, now + at, plain + at, width, w);
            cross_fade::BlendRuleRowPortable(old + at, now + at, ruleBytes + at, table.data(), rule + at, width);
            // The SSE2 forms return false when they did not draw. The && then skips the second
            // call, and the output arrays may hold nothing meaningful, so the comparison below has
            // to depend on this result.
            const bool sse = cross_fade::BlendRowSse2(old + at, now + at, plainSse + at, width, w) &&
                             cross_fade::BlendRuleRowSse2(old + at, now + at, ruleBytes + at, table.data(),
                                                          ruleSse + at, width);
            for (int i = at; i < at + width; ++i) {
                ASSERT_EQ(plain[i], ModelPixel(old[i], now[i], w)) << width << "/" << phase << " @" << i;
                // The rule form looks up the weight per pixel: the rule byte is the index into the
                // 256 entries, and the entry found takes the place of the single weight w.
                ASSERT_EQ(rule[i], ModelPixel(old[i], now[i], table[ruleBytes[i]])) << width << "/" << phase;
                if (!sse) continue;
                ASSERT_EQ(plainSse[i], plain[i]) << "plain SSE2 " << width << "/" << phase << " @" << i;
                ASSERT_EQ(ruleSse[i], rule[i]) << "rule SSE2 " << width << "/" << phase << " @" << i;
            }
        }
    }
}

// Pins the rounding at the highest weight. Since 32640 / 65536 is a little under one half,
// doubling the floored product falls short of the old value: 255 over 0 gives floor(127.002) = 127
// and so 254.
TEST(CrossFadeRows, FullLevelIsNotQuiteTheOldPicture) {
    struct Case {
        std::uint32_t old, now, expected;
    };
    // The last two cases differ by one level in opposite directions. For 51 over 50 the product
    // floors to 0 and the new value 50 stays; for 50 over 51 it floors to -1, which gives 51 - 2 =
    // 49.
    const Case cases[] = {{255, 0, 254}, {0, 255, 0}, {100, 50, 98}, {51, 50, 50}, {50, 51, 49}};
    for (const Case& row : cases) {
        // The multiplication copies the value into all four bytes of the pixel, so one comparison
        // checks each channel.
        const std::uint32_t old = row.old * 0x01010101u;
        const std::uint32_t now = row.now * 0x01010101u;
        // Five pixels are one more than an SSE2 register holds, so a row drawn four at a time also
        // has a single pixel left to finish.
        std::uint32_t out[5] = {};
        const std::uint32_t olds[5] = {old, old, old, old, old};
        const std::uint32_t nows[5] = {now, now, now, now, now};
        cross_fade::BlendRow(olds, nows, out, 5, 32640);
        for (std::uint32_t value : out) EXPECT_EQ(value, row.expected * 0x01010101u) << row.old << "/" << row.now;
    }
}

// Checks the table in three parts: entries below the ramp keep the full weight, entries above it
// are 0, and chosen entries on the ramp have exact values. Low rule values therefore keep the old
// picture longest as the level falls.
TEST(CrossFadeTable, RampMovesWithTheLevel) {
    struct Case {
        std::uint8_t softness;
        std::uint8_t level;
        std::int32_t wholeOldUpTo;  // entries below are 32640
        std::int32_t zeroFrom;      // entries from here are 0
        std::vector<std::pair<int, std::uint16_t>> ramp;
    };
    // At softness 16 and level 128 the ramp starts at index 120 with 30592 and falls by 2048 an
    // entry, reaching 1920 at 134. One more step would be negative, so 135 is already 0.
    const Case cases[] = {
        {16, 128, 120, 136, {{120, 30592}, {121, 28544}, {134, 1920}, {135, 0}}},
        {16, 0, 0, 0, {}},
        {1, 0, 0, 0, {}},
        {255, 0, 0, 0, {}},
        {16, 255, 255, 256, {{255, 30592}}},
        {1, 255, 255, 256, {{255, 0}}},
    };
    auto rule = Map(4, 4, 0);
    for (const Case& row : cases) {
        TableFade fade(rule.Get(), row.softness, false, nullptr, 0);
        fade.BuildTable(row.level);
        const auto& table = fade.GetTable();
        for (int i = 0; i < 256; ++i) {
            // The bound is exclusive. In the two rows for level 255 it is 255, so entry 255 itself
            // is not at full weight even at the highest level; with softness 1 it is 0, which
            // shows the new picture there from the start.
            if (i < row.wholeOldUpTo) {
                ASSERT_EQ(table[i], 32640) << int(row.softness) << "/" << int(row.level) << " @" << i;
            }
            // A zeroFrom of 256 lies past the table and switches this check off for that row.
            if (i >= row.zeroFrom) {
                ASSERT_EQ(table[i], 0) << int(row.softness) << "/" << int(row.level) << " @" << i;
            }
        }
        for (auto [index, value] : row.ramp) EXPECT_EQ(table[index], value) << int(row.level) << " @" << index;
    }
}

// Softness 0 is stored as 1 at construction, and the tables of both objects are compared at the
// ends of the level range and at values between them.
TEST(CrossFadeTable, SoftnessZeroActsAsOne) {
    auto rule = Map(4, 4, 0);
    TableFade zero(rule.Get(), 0, false, nullptr, 0);
    TableFade one(rule.Get(), 1, false, nullptr, 0);
    EXPECT_EQ(zero.GetSoftness(), 1);
    for (int level : {0, 1, 77, 128, 254, 255}) {
        zero.BuildTable(static_cast<std::uint8_t>(level));
        one.BuildTable(static_cast<std::uint8_t>(level));
        EXPECT_EQ(zero.GetTable(), one.GetTable()) << level;
    }
}

// Step rebuilds the table only when the level has changed. The test plants a foreign table and
// sees whether it survives: it must after a Step to the same level, and must not after a Step to
// another.
TEST(CrossFadeTable, TheSameLevelLeavesTheTableAlone) {
    auto old = Solid(4, 4, 0);
    auto rule = Map(4, 4, 0);
    TableFade fade(rule.Get(), 16, false, nullptr, 0);
    fade.Begin(1000, old.Get());
    fade.Step(1000, 500, nullptr);
    const std::uint8_t level = fade.GetLevel();
    // Half of the time has passed, so the level is half of 255, rounded down from 127.5 to 127.
    ASSERT_EQ(level, 127);  // linear
    fade.BuildTable(3);     // a table that Step would not make now
    // Declared without a reference, so this is a copy. A reference could follow the object's own
    // table and make the comparisons below meaningless.
    const auto marked = fade.GetTable();
    fade.Step(1000, 500, nullptr);
    EXPECT_EQ(fade.GetTable(), marked);
    // 600 of 1000 leaves 40 percent of 255, a level of 102, so the table has to be built again.
    fade.Step(1000, 600, nullptr);
    EXPECT_NE(fade.GetTable(), marked);
}

// Each band is a pair of first row and height. Together they have to cover the range without a gap
// or an overlap, with no more bands than rows.
TEST(CrossFadeBands, EqualBandsTheLastTakingTheRest) {
    struct Case {
        std::int32_t rows;
        std::uint32_t workers;
        std::size_t count;
        std::int32_t height, lastHeight;
    };
    // 1081 rows over 4 workers give 270 each, and the last band takes 1081 - 810 = 271. Three rows
    // for 8 workers give only three bands, 0 workers count as one, and an empty range gives no
    // band at all.
    const Case cases[] = {{1080, 4, 4, 270, 270}, {1081, 4, 4, 270, 271}, {3, 8, 3, 1, 1},
                          {10, 1, 1, 10, 10},     {10, 0, 1, 10, 10},     {0, 4, 0, 0, 0}};
    for (const Case& row : cases) {
        // The range starts at row 5 instead of 0, so bands counted from the top of the picture
        // would fail.
        const auto bands = SfCrossFade::SplitBands(5, 5 + row.rows, row.workers);
        ASSERT_EQ(bands.size(), row.count) << row.rows << "/" << row.workers;
        std::int32_t next = 5;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].first, next);
            EXPECT_EQ(bands[i].second, i + 1 == bands.size() ? row.lastHeight : row.height);
            next += bands[i].second;
        }
        if (!bands.empty()) {
            EXPECT_EQ(next, 5 + row.rows);
        }
    }
}

// A tall frame is cut into several bands a worker, so a paused worker holds
// back little of it; one thread draws in one band; no band is cut shorter
// than asked, and a few rows still make one band.
TEST(CrossFadeBands, SeveralBandsAWorkerNoneShorterThanAsked) {
    struct Case {
        std::uint32_t workers;
        std::int32_t rows, leastRows;
        std::uint32_t count;
    };
    // The expected counts are eight bands a worker, limited by rows / leastRows: 16 workers would
    // want 128, but 1080 / 16 allows 67. The result is at least 1, also for 0 rows, and a
    // leastRows of 0 has to work without a division by zero.
    const Case cases[] = {{1, 1080, 16, 1}, {0, 1080, 16, 1},  {2, 1080, 16, 16}, {4, 1080, 16, 32},
                          {8, 1080, 16, 64}, {16, 1080, 16, 67}, {2, 20, 16, 1},    {4, 0, 16, 1},
                          {2, 1080, 0, 16}};
    for (const Case& row : cases) {
        const std::uint32_t count = SfCrossFade::BandCount(row.workers, row.rows, row.leastRows);
        EXPECT_EQ(count, row.count) << row.workers << " workers, " << row.rows << " rows";
        // Applies only where the rows are enough for two bands of the least height; 20 rows with a
        // least height of 16 stay in one band.
        if (row.workers > 1 && row.rows >= 2 * row.leastRows) {
            EXPECT_GT(count, row.workers);
        }
    }
}

TEST(CrossFadeRule, FittedRuleTilesFromTheOffset) {
    auto rule = Map(4, 4, 5);
    // The offset is added to the target position and wrapped into the rule. For a 4 x 4 map, -3
    // and 5 both wrap to 1, so the target's first pixel comes from column 1, row 1. A plain % on
    // the negative sum would give a negative index.
    ref_ptr<IKAlphaMap> fitted = SfCrossFade::FitRule(rule.Get(), 6, 2, KLibPoint{-3, 5});
    ASSERT_TRUE(fitted.IsValid());
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(fitted->GetPixels()[y * 6 + x], rule->GetPixels()[((1 + y) % 4) * 4 + (1 + x) % 4]) << x << "," << y;
}

// The fade uses the caller's map itself only if it already has the right size and is not reversed.
// Otherwise it works on a map of its own, because tiling or inverting in place would change the
// caller's pixels.
TEST(CrossFadeRule, WorkingRuleOfTheScreensSize) {
    struct Case {
        const char* name;
        std::int32_t ruleWidth, ruleHeight;
        bool reverse;
        bool shared;
    };
    const Case cases[] = {
        {"same size", 6, 4, false, true},
        {"same size reversed", 6, 4, true, false},
        {"smaller reversed", 3, 3, true, false},
        {"smaller", 3, 3, false, false},
    };
    for (const Case& row : cases) {
        auto old = Solid(6, 4, 0);
        auto rule = Map(row.ruleWidth, row.ruleHeight, 9);
        const auto before = Bytes(*rule);
        auto fade = ref_ptr<SfCrossFade>::New(rule.Get(), 16, row.reverse, nullptr, 0);
        // Begin receives the old picture, whose 6 x 4 size decides the size of the working rule.
        fade->Begin(100, old.Get());
        IKAlphaMap* working = fade->GetWorkingRule();
        ASSERT_NE(working, nullptr) << row.name;
        EXPECT_EQ(working == rule.Get(), row.shared) << row.name;
        EXPECT_EQ(Bytes(*rule), before) << row.name << ": the caller's map is left as it was";
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 6; ++x) {
                // A smaller rule repeats from the top left corner: with a 3 x 3 map, row 3 of the
                // screen reads rule row 0 again.
                const std::uint8_t source = rule->GetPixels()[(y % row.ruleHeight) * row.ruleWidth + x % row.ruleWidth];
                EXPECT_EQ(working->GetPixels()[y * 6 + x], row.reverse ? 255 - source : source) << row.name;
            }
    }
}

// A map on which Create was never called has no pixels to tile. The fade then has no working rule
// and must draw the same colours as one built without a rule, even though reverse is set.
TEST(CrossFadeRule, EmptyRuleBlendsPlainly) {
    ref_ptr<IKAlphaMap> empty = ref_ptr<KLibAlphaMap>::New();
    auto old = Gradient(5, 3, 1);
    auto now = Gradient(5, 3, 2);
    auto fade = ref_ptr<SfCrossFade>::New(empty.Get(), 16, true, nullptr, 0);
    auto plainFade = ref_ptr<SfCrossFade>::New(0);
    auto a = Blank(5, 3), b = Blank(5, 3);
    for (SfCrossFade* f : {fade.Get(), plainFade.Get()}) {
        f->Begin(100, old.Get());
        f->Step(100, 40, now.Get());
    }
    EXPECT_EQ(fade->GetWorkingRule(), nullptr);
    DrawAt(*fade, 100, 40, *a, now.Get());
    DrawAt(*plainFade, 100, 40, *b, now.Get());
    EXPECT_TRUE(SameColours(*b, *a));
}

class CrossFadeDraw : public ::testing::Test {
protected:
    // The thread count belongs to the shared CPU object and outlives a test, so it is put back
    // here, also after a failed assertion, to keep it from reaching later tests.
    void TearDown() override { GetCPU().SetOption("thread_num", "auto"); }
};

// At the end of the time the level is 0. With weight 0 the product is 0 for any difference, so the
// new picture comes out exactly, unlike the old one at full level.
TEST_F(CrossFadeDraw, LevelZeroIsTheNewPicture) {
    auto old = Gradient(9, 7, 1);
    auto now = Gradient(9, 7, 2);
    auto target = Blank(9, 7);
    auto fade = ref_ptr<SfCrossFade>::New(0);
    StartByHand(*fade, 100, old.Get(), now.Get());
    DrawAt(*fade, 100, 100, *target, now.Get());
    EXPECT_EQ(fade->GetLevel(), 0);
    EXPECT_TRUE(SameColours(*now, *target));
}

// Draws half way through and repeats each pixel with the model, using the table the fade itself
// holds after the draw. The map has the size of the pictures, so its values are read without
// tiling.
TEST_F(CrossFadeDraw, RuleFormWeighsEachPixelByItsRuleValue) {
    const std::int32_t w = 13, h = 11;
    auto old = Gradient(w, h, 1);
    auto now = Gradient(w, h, 2);
    auto rule = Map(w, h, 3);
    auto fade = ref_ptr<TableFade>::New(rule.Get(), 16, false, nullptr, 0);
    StartByHand(*fade, 1000, old.Get(), now.Get());
    auto target = Blank(w, h);
    DrawAt(*fade, 1000, 500, *target, now.Get());
    ASSERT_EQ(fade->GetLevel(), 127);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            ASSERT_EQ(At(*target, x, y),
                      ModelPixel(At(*old, x, y), At(*now, x, y), fade->GetTable()[rule->GetPixels()[y * w + x]]))
                << x << "," << y;
}

// The same frame is drawn with one and with four threads, and the results are compared. A row
// missed, drawn from the wrong source row or given to no band would make them differ.
TEST_F(CrossFadeDraw, BandsOnSeveralWorkersDrawWhatOneDraws) {
    const std::int32_t w = 31, h = 37;
    auto old = Gradient(w, h, 1);
    auto now = Gradient(w, h, 2);
    auto rule = Map(w, h, 1);
    for (bool withRule : {false, true}) {
        std::vector<ref_ptr<IKBg>> results;
        for (const char* workers : {"1", "4"}) {
            // The count is set before the fade is made, so that neither its construction nor its
            // drawing can see the previous one.
            GetCPU().SetOption("thread_num", workers);
            auto fade = withRule ? ref_ptr<SfCrossFade>::New(rule.Get(), 16, false, nullptr, 4)
                                 : ref_ptr<SfCrossFade>::New(4);
            StartByHand(*fade, 300, old.Get(), now.Get());
            auto target = Blank(w, h);
            DrawAt(*fade, 300, 140, *target, now.Get());
            results.push_back(target);
        }
        EXPECT_TRUE(SameColours(*results[0], *results[1])) << (withRule ? "rule" : "plain");
    }
}

// The area drawn is the overlap of the old picture, the new picture, the target and the rectangle.
// Pixels outside it have to keep the target's colour.
TEST_F(CrossFadeDraw, OnlyPixelsThatEveryPictureHoldsAreTouched) {
    struct Case {
        const char* name;
        KLibSize old, now, target;
        KLibRect rect;
        KLibSize blended;  // from (0, 0)
    };
    const Case cases[] = {
        {"smaller old", {6, 5}, {8, 6}, {8, 6}, {0, 0, 8, 6}, {6, 5}},
        {"smaller new", {8, 6}, {7, 3}, {8, 6}, {0, 0, 8, 6}, {7, 3}},
        {"rectangle beyond", {8, 6}, {8, 6}, {8, 6}, {-4, -4, 50, 50}, {8, 6}},
        {"empty rectangle", {8, 6}, {8, 6}, {8, 6}, {3, 3, 3, 9}, {0, 0}},
    };
    for (const Case& row : cases) {
        auto old = Solid(row.old.width, row.old.height, 0xFFFFFF);
        auto now = Solid(row.now.width, row.now.height, 0x000000);
        auto target = Solid(row.target.width, row.target.height, 0x123456);
        auto fade = ref_ptr<SfCrossFade>::New(0);
        StartByHand(*fade, 100, old.Get(), now.Get());
        // No time has passed, so the level is at its highest and white over black gives 0xFE in
        // each byte. That differs from the new black, the old white and the target's 0x123456.
        fade->Step(100, 0, now.Get());
        fade->Draw(target.Get(), &row.rect, now.Get());
        for (std::int32_t y = 0; y < row.target.height; ++y)
            for (std::int32_t x = 0; x < row.target.width; ++x) {
                const bool blended = x < row.blended.width && y < row.blended.height;
                EXPECT_EQ(At(*target, x, y) & 0xFFFFFF, blended ? 0xFEFEFEu : 0x123456u)
                    << row.name << " (" << x << ", " << y << ")";
            }
    }
}

}  // namespace
