// The strip wipe: the runs of each direction, the timing of the lines and
// their soft edge, blinds and alternate segments, the eased levels, what is
// drawn (the row-by-row column drawing against one blit per strip), and
// the per-pixel level rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "director/transitions/sf_wipe.h"
#include "director/transitions/wipe_rows.h"
#include "image/blt_pixels.h"
#include "tests/director/transition_test_support.h"

namespace {

using namespace transition_test;

ref_ptr<SfWipe> LaidOut(std::int32_t width, std::int32_t height, std::uint32_t total, std::int32_t edge,
                        const char* direction, std::int32_t blinds = 0, std::int32_t alternation = 0) {
    auto wipe = ref_ptr<SfWipe>::New(edge, direction, blinds, alternation);
    ref_ptr<IKBg> old = Blank(width, height);
    wipe->Begin(total, old.Get());
    wipe->Restart(total, old.Get(), old.Get());
    return wipe;
}

// The line each strip covers (its column for column strips, else its row).
std::vector<std::int32_t> LinesOf(const SfWipe& wipe, std::size_t from = 0) {
    std::vector<std::int32_t> lines;
    for (std::size_t i = from; i < wipe.GetStrips().size(); ++i) {
        const WipeStrip& strip = wipe.GetStrips()[i];
        lines.push_back(strip.source.right - strip.source.left == 1 ? strip.source.left : strip.source.top);
    }
    return lines;
}

std::vector<std::int32_t> StartsOf(const SfWipe& wipe, std::size_t from = 0) {
    std::vector<std::int32_t> starts;
    for (std::size_t i = from; i < wipe.GetStrips().size(); ++i) starts.push_back(wipe.GetStrips()[i].start);
    return starts;
}

struct RunCase {
    const char* word;
    std::int32_t code;
    bool horizontal;
    bool columns;
    std::vector<std::int32_t> lines;   // in strip order, after any whole-picture strip
    std::vector<std::int32_t> starts;  // ms, total 700, hard edge
};

class StripRunTest : public ::testing::TestWithParam<RunCase> {};

// A 6 x 4 picture with a hard edge over 700 ms: a run of C lines gives each
// line 700 / (C + 1) ms, one after another.
TEST_P(StripRunTest, EachDirectionRunsItsLinesInItsOrder) {
    const RunCase& c = GetParam();
    ref_ptr<SfWipe> wipe = LaidOut(6, 4, 700, 1, c.word);
    EXPECT_EQ(wipe->GetDirection(), c.code);
    EXPECT_EQ(wipe->IsHorizontal(), c.horizontal);
    std::size_t first = 0;
    if (c.code == SfWipe::kOther) {
        // The whole picture first, timed at the very end.
        const WipeStrip& whole = wipe->GetStrips().at(0);
        EXPECT_EQ(whole.source.right, 6);
        EXPECT_EQ(whole.source.bottom, 4);
        EXPECT_EQ(whole.start, 700);
        EXPECT_EQ(whole.end, 700);
        first = 1;
    }
    EXPECT_EQ(LinesOf(*wipe, first), c.lines);
    EXPECT_EQ(StartsOf(*wipe, first), c.starts);
    for (std::size_t i = first; i < wipe->GetStrips().size(); ++i) {
        const WipeStrip& strip = wipe->GetStrips()[i];
        const KLibRect expected = c.columns ? KLibRect{c.lines[i - first], 0, c.lines[i - first] + 1, 4}
                                            : KLibRect{0, c.lines[i - first], 6, c.lines[i - first] + 1};
        EXPECT_EQ(strip.source.left, expected.left) << i;
        EXPECT_EQ(strip.source.top, expected.top) << i;
        EXPECT_EQ(strip.source.right, expected.right) << i;
        EXPECT_EQ(strip.source.bottom, expected.bottom) << i;
        EXPECT_EQ(strip.position.x, expected.left);
        EXPECT_EQ(strip.position.y, expected.top);
    }
}

const std::vector<std::int32_t> kSix{0, 100, 200, 300, 400, 500};
const std::vector<std::int32_t> kFour{0, 140, 280, 420};
const std::vector<std::int32_t> kTwoThrees{0, 175, 350, 0, 175, 350};
const std::vector<std::int32_t> kTwoTwos{0, 233, 0, 233};

INSTANTIATE_TEST_SUITE_P(
    Directions, StripRunTest,
    ::testing::Values(RunCase{"up", SfWipe::kUp, false, false, {3, 2, 1, 0}, kFour},
                      RunCase{"left", SfWipe::kLeft, true, true, {5, 4, 3, 2, 1, 0}, kSix},
                      RunCase{"right", SfWipe::kRight, true, true, {0, 1, 2, 3, 4, 5}, kSix},
                      RunCase{"down", SfWipe::kDown, false, false, {0, 1, 2, 3}, kFour},
                      RunCase{"both_h", SfWipe::kBothH, false, true, {0, 1, 2, 5, 4, 3}, kTwoThrees},
                      RunCase{"both_v", SfWipe::kBothV, false, false, {0, 1, 3, 2}, kTwoTwos},
                      RunCase{"both_h2", SfWipe::kBothH2, false, true, {2, 1, 0, 3, 4, 5}, kTwoThrees},
                      RunCase{"both_v2", SfWipe::kBothV2, false, false, {1, 0, 2, 3}, kTwoTwos},
                      // Words compare exactly: anything else is the "left"
                      // wipe after one whole-picture strip.
                      RunCase{"Right", SfWipe::kOther, false, true, {5, 4, 3, 2, 1, 0}, kSix},
                      RunCase{"", SfWipe::kOther, false, true, {5, 4, 3, 2, 1, 0}, kSix}),
    [](const ::testing::TestParamInfo<RunCase>& info) {
        return std::string(*info.param.word ? info.param.word : "empty") + "_" + std::to_string(info.index);
    });

TEST(StripWipeTest, TheSoftEdgeOverlapsTheLinesWindows) {
    struct Case {
        std::int32_t edge;
        std::int32_t duration;  // of every line
        std::vector<std::int32_t> starts;
    };
    // 6 columns over 1000 ms: d = 1000 W / (W + 6), line i from i d / W.
    const Case cases[] = {
        {1, 142, {0, 142, 285, 428, 571, 714}},
        {4, 400, {0, 100, 200, 300, 400, 500}},
        {6, 500, {0, 83, 166, 250, 333, 416}},
        // Below 1 the edge is hard (0 / 0 and negative spans otherwise).
        {0, 142, {0, 142, 285, 428, 571, 714}},
        {-5, 142, {0, 142, 285, 428, 571, 714}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        ref_ptr<SfWipe> wipe = LaidOut(6, 2, 1000, c.edge, "right");
        EXPECT_EQ(wipe->GetWidth(), c.edge < 1 ? 1 : c.edge);
        EXPECT_EQ(StartsOf(*wipe), c.starts);
        for (const WipeStrip& strip : wipe->GetStrips()) {
            EXPECT_GE(strip.end - strip.start, c.duration);
            EXPECT_LE(strip.end - strip.start, c.duration + 1);
            EXPECT_LT(strip.end, 1000);
        }
    }
}

TEST(StripWipeTest, BlindsReverseTheLinesOfEachBlind) {
    struct Case {
        const char* direction;
        std::int32_t lines;
        std::int32_t blinds;
        std::vector<std::int32_t> order;
    };
    const Case cases[] = {
        // Places 0 .. 16 in order: the shorter last blind (7 lines, g = 10
        // not a multiple of 7) runs in another order of its own lines.
        {"down", 17, 10, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 13, 12, 11, 10, 16, 15, 14}},
        // Places 16 .. 0.
        {"up", 17, 10, {14, 15, 16, 10, 11, 12, 13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"down", 6, 3, {2, 1, 0, 5, 4, 3}},
        {"down", 6, 1, {0, 1, 2, 3, 4, 5}},
        {"down", 4, 0, {0, 1, 2, 3}},
        {"down", 4, 10, {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " " + std::to_string(c.blinds));
        ref_ptr<SfWipe> wipe = LaidOut(2, c.lines, 1000, 1, c.direction, c.blinds);
        EXPECT_EQ(LinesOf(*wipe), c.order);
    }
}

TEST(StripWipeTest, AlternationSplitsLinesIntoSegmentsRunningBothWays) {
    // 3 columns of 1080 pixels, segments of 200: six per column, the last
    // reaching past the picture; odd segments take the mirrored column.
    ref_ptr<SfWipe> wipe = LaidOut(3, 1080, 1000, 1, "right", 0, 200);
    const std::vector<WipeStrip>& strips = wipe->GetStrips();
    ASSERT_EQ(strips.size(), 18u);
    const std::int32_t columns[3][6] = {{0, 2, 0, 2, 0, 2}, {1, 1, 1, 1, 1, 1}, {2, 0, 2, 0, 2, 0}};
    for (std::size_t line = 0; line < 3; ++line) {
        for (std::size_t k = 0; k < 6; ++k) {
            const WipeStrip& strip = strips[line * 6 + k];
            EXPECT_EQ(strip.source.left, columns[line][k]) << line << " " << k;
            EXPECT_EQ(strip.source.top, static_cast<std::int32_t>(k) * 200);
            EXPECT_EQ(strip.source.bottom, static_cast<std::int32_t>(k + 1) * 200);
            EXPECT_EQ(strip.start, strips[line * 6].start);
        }
    }
    // Rows are cut along x.
    ref_ptr<SfWipe> rows = LaidOut(450, 2, 1000, 1, "down", 0, 200);
    ASSERT_EQ(rows->GetStrips().size(), 6u);
    EXPECT_EQ(rows->GetStrips()[1].source.left, 200);
    EXPECT_EQ(rows->GetStrips()[1].source.top, 1);
    EXPECT_EQ(rows->GetStrips()[2].source.right, 600);
}

TEST(StripWipeTest, LevelsEaseFromNothingToFull) {
    // One line of a 1-wide picture, hard edge, 200 ms: the line runs 0 .. 100.
    ref_ptr<SfWipe> wipe = LaidOut(1, 1, 200, 1, "down");
    ASSERT_EQ(wipe->GetStrips().size(), 1u);
    EXPECT_EQ(wipe->GetStrips()[0].end, 100);
    struct Case {
        std::uint32_t elapsed;
        std::uint8_t level;
    };
    const Case cases[] = {{0, 0}, {10, 6}, {25, 37}, {50, 127}, {75, 217}, {99, 254}, {100, 255}, {200, 255}};
    for (const Case& c : cases) {
        wipe->Step(200, c.elapsed, nullptr);
        EXPECT_EQ(wipe->GetStrips()[0].level, c.level) << c.elapsed;
    }
}

TEST(StripWipeTest, StripsStayAfterEndAndRestartLaysThemOutAgain) {
    ref_ptr<SfWipe> wipe = LaidOut(5, 3, 1000, 2, "left");
    const std::vector<std::int32_t> starts = StartsOf(*wipe);
    wipe->End();
    EXPECT_EQ(wipe->GetStrips().size(), 5u);
    ref_ptr<IKBg> bigger = Blank(7, 3);
    wipe->Restart(1000, bigger.Get(), bigger.Get());
    EXPECT_EQ(wipe->GetStrips().size(), 7u);
    wipe->Restart(1000, bigger.Get(), bigger.Get());
    EXPECT_EQ(wipe->GetStrips().size(), 7u);
    // Without any picture there is nothing to lay out.
    auto bare = ref_ptr<SfWipe>::New(1, "left", 0, 0);
    bare->Restart(1000, nullptr, nullptr);
    EXPECT_TRUE(bare->GetStrips().empty());
}

struct DrawCase {
    const char* direction;
    std::int32_t edge;
    std::int32_t blinds;
    std::int32_t alternation;
    KLibRect clip;
};

class StripDrawTest : public ::testing::TestWithParam<DrawCase> {};

// Line strips are mixed row by row; every pixel must be what one blit per
// strip draws, at every moment and inside any clip, also when the old
// picture cannot be mixed from directly.
TEST_P(StripDrawTest, DrawMatchesOneBlitPerStrip) {
    const DrawCase& c = GetParam();
    const std::int32_t w = 37;
    const std::int32_t h = 23;
    ref_ptr<IKBg> old = Gradient(w, h, 1);
    ref_ptr<IKBg> current = Gradient(w, h, 2);
    ref_ptr<IKBg> oldWithAlpha = Blank(w, h, true);
    oldWithAlpha->CopyFrom(old.Get());
    oldWithAlpha->SetAlpha(true);
    for (std::int32_t y = 0; y < h; y += 3) At(*oldWithAlpha, 4, y) &= 0x80FFFFFFu;
    for (IKBg* first : {old.Get(), oldWithAlpha.Get()}) {
        auto wipe = ref_ptr<SfWipe>::New(c.edge, c.direction, c.blinds, c.alternation);
        StartByHand(*wipe, 1000, first, current.Get());
        for (std::uint32_t elapsed : {0u, 1u, 150u, 333u, 500u, 777u, 999u, 1000u}) {
            SCOPED_TRACE(elapsed);
            wipe->Step(1000, elapsed, current.Get());
            ref_ptr<IKBg> drawn = Solid(w, h, 0x405060);
            ref_ptr<IKBg> oracle = Solid(w, h, 0x405060);
            wipe->Draw(drawn.Get(), &c.clip, current.Get());
            wipe->DrawEachStrip(oracle.Get(), &c.clip, current.Get());
            ASSERT_TRUE(SameColours(*oracle, *drawn));
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x) ASSERT_EQ(At(*oracle, x, y) >> 24, At(*drawn, x, y) >> 24);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StripDrawTest,
    ::testing::Values(DrawCase{"right", 37, 0, 0, {0, 0, 37, 23}}, DrawCase{"left", 5, 0, 0, {3, 2, 30, 20}},
                      DrawCase{"left", 1, 4, 0, {0, 0, 37, 23}}, DrawCase{"right", 10, 0, 6, {-5, -5, 50, 50}},
                      DrawCase{"right", 10, 3, 7, {4, 5, 21, 19}}, DrawCase{"both_h", 8, 0, 0, {0, 0, 37, 23}},
                      DrawCase{"both_h2", 8, 0, 5, {0, 0, 37, 23}}, DrawCase{"wipe", 12, 0, 0, {0, 0, 37, 23}},
                      DrawCase{"down", 6, 0, 0, {1, 1, 36, 22}}, DrawCase{"both_v2", 6, 5, 9, {0, 0, 37, 23}},
                      DrawCase{"up", 6, 0, 0, {10, 30, 20, 40}}));

TEST(StripWipeTest, LineLayoutsAreMixedRowByRow) {
    struct Case {
        const char* direction;
        std::int32_t alternation;
        std::int32_t mixing;  // 1 columns, 2 rows
    };
    const Case cases[] = {{"right", 0, 1}, {"left", 5, 1}, {"both_h", 0, 1}, {"other", 0, 1},
                          {"down", 0, 2},  {"up", 4, 2},   {"both_v", 3, 2}, {"both_v2", 0, 2}};
    for (const Case& c : cases) {
        ref_ptr<SfWipe> wipe = LaidOut(9, 7, 1000, 3, c.direction, 2, c.alternation);
        EXPECT_EQ(wipe->GetRowMixing(), c.mixing) << c.direction;
    }
    // Nothing to lay out: one blit per strip (none).
    auto bare = ref_ptr<SfWipe>::New(1, "down", 0, 0);
    bare->Restart(1000, nullptr, nullptr);
    EXPECT_EQ(bare->GetRowMixing(), 0);
}

TEST(StripWipeTest, TheNewSceneIsWholeAtTheEnd) {
    struct Case {
        const char* direction;
        std::int32_t width;
        bool lastColumnOld;
    };
    // An odd width leaves the middle-split wipes' last column out of the
    // strips: it shows the old picture until the transition ends.
    const Case cases[] = {{"right", 8, false},  {"up", 8, false},     {"both_h", 9, true},
                          {"both_h2", 9, true}, {"both_h", 8, false}, {"x", 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        ref_ptr<IKBg> old = Gradient(c.width, 5, 1);
        ref_ptr<IKBg> current = Gradient(c.width, 5, 2);
        auto wipe = ref_ptr<SfWipe>::New(3, c.direction, 0, 0);
        StartByHand(*wipe, 500, old.Get(), current.Get());
        ref_ptr<IKBg> target = Blank(c.width, 5);
        DrawAt(*wipe, 500, 500, *target, current.Get());
        for (std::int32_t y = 0; y < 5; ++y) {
            for (std::int32_t x = 0; x < c.width; ++x) {
                IKBg& expected = (c.lastColumnOld && x == c.width - 1) ? *old : *current;
                EXPECT_EQ(At(*target, x, y) & 0xFFFFFF, At(expected, x, y) & 0xFFFFFF) << x << ", " << y;
            }
        }
    }
}

TEST(StripWipeTest, MidWayTheFrontLiesBetweenTheScenes) {
    // "right" with a hard edge: columns left of the front show the new scene.
    ref_ptr<IKBg> old = Solid(10, 2, 0x000000);
    ref_ptr<IKBg> current = Solid(10, 2, 0xFFFFFF);
    auto wipe = ref_ptr<SfWipe>::New(1, "right", 0, 0);
    StartByHand(*wipe, 1100, old.Get(), current.Get());
    ref_ptr<IKBg> target = Blank(10, 2);
    // Line i runs from 100 i to 100 (i + 1).
    DrawAt(*wipe, 1100, 450, *target, current.Get());
    for (std::int32_t x = 0; x < 10; ++x) {
        const std::uint32_t pixel = At(*target, x, 1) & 0xFF;
        if (x < 4) {
            EXPECT_EQ(pixel, 0xFFu) << x;
        } else if (x == 4) {
            EXPECT_TRUE(pixel > 0x70 && pixel < 0x90) << pixel;
        } else {
            EXPECT_EQ(pixel, 0u) << x;
        }
    }
}

TEST(WipeRowsTest, TheRowsMixEachPixelByItsLevelAsABlitWould) {
    std::mt19937 random(7);
    for (std::int32_t count : {0, 1, 3, 4, 5, 17, 64}) {
        SCOPED_TRACE(count);
        std::vector<std::uint32_t> base(static_cast<std::size_t>(count));
        std::vector<std::uint32_t> now(base.size());
        std::vector<std::uint8_t> levels(base.size());
        for (std::size_t i = 0; i < base.size(); ++i) {
            base[i] = random();
            now[i] = random();
            // Whole blocks of 0 and of 255 as well as mixed ones.
            const std::uint32_t kind = (i / 4) % 3;
            levels[i] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<std::uint8_t>(random());
        }
        if (count > 2) levels[2] = 1, levels[1] = 254;
        std::vector<std::uint32_t> expected = base;
        for (std::size_t i = 0; i < base.size(); ++i)
            if (levels[i] == 255)
                expected[i] = now[i];
            else if (levels[i] != 0)
                expected[i] = blt::LaneMixPixel(base[i], now[i], levels[i]);
        // In place, and from a base row into another row.
        std::vector<std::uint32_t> portable = base;
        wipe_rows::MixLevelRowPortable(portable.data(), portable.data(), now.data(), levels.data(), count);
        EXPECT_EQ(portable, expected);
        std::vector<std::uint32_t> apart(base.size(), 0xDEADBEEFu);
        wipe_rows::MixLevelRowPortable(apart.data(), base.data(), now.data(), levels.data(), count);
        EXPECT_EQ(apart, expected);
        std::vector<std::uint32_t> sse = base;
        std::vector<std::uint32_t> sseApart(base.size(), 0xDEADBEEFu);
        if (wipe_rows::MixLevelRowSse2(sse.data(), sse.data(), now.data(), levels.data(), count)) {
            EXPECT_EQ(sse, expected);
            wipe_rows::MixLevelRowSse2(sseApart.data(), base.data(), now.data(), levels.data(), count);
            EXPECT_EQ(sseApart, expected);
        }
        std::vector<std::uint32_t> chosen(base.size(), 0xDEADBEEFu);
        wipe_rows::MixLevelRow(chosen.data(), base.data(), now.data(), levels.data(), count);
        EXPECT_EQ(chosen, expected);
    }
}

}  // namespace
