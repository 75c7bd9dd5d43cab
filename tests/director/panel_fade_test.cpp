// The panel transition: the grid and canvas, the order patterns and start
// times, the panels' turn, growth and fade, and what is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "director/transitions/sf_panel_fade.h"
#include "kernel/interface_mng.h"
#include "tests/director/transition_test_support.h"

namespace {

using namespace transition_test;

// The canvas is made through the interface manager's picture class.
class PanelFadeTest : public ::testing::Test {
protected:
    std::unique_ptr<KLibInterfaceMng> scope = std::make_unique<KLibInterfaceMng>();
};

ref_ptr<SfPanelFade> Begun(std::int32_t pattern, std::uint32_t total, IKBg* old) {
    auto fade = ref_ptr<SfPanelFade>::New(pattern);
    fade->Begin(total, old);
    return fade;
}

// The panel whose centre is the grid cell's.
const SfPanelFade::Panel* PanelAt(const SfPanelFade& fade, std::int32_t row, std::int32_t column) {
    const std::int32_t size = fade.GetPanelSize();
    for (const SfPanelFade::Panel& panel : fade.GetPanels())
        if (panel.source[0].x == column * size && panel.source[0].y == row * size) return &panel;
    return nullptr;
}

TEST_F(PanelFadeTest, AFullHdScreenMakesAnEightByFiveGridOnACentredCanvas) {
    ref_ptr<IKBg> old = Gradient(1920, 1080, 3);
    ref_ptr<SfPanelFade> fade = Begun(0, 1000, old.Get());
    EXPECT_EQ(fade->GetPanelSize(), 240);
    ASSERT_EQ(fade->GetPanels().size(), 40u);
    IKBg* canvas = fade->GetCanvas();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->GetExtent()->width, 1920);
    EXPECT_EQ(canvas->GetExtent()->height, 1200);
    // The picture 60 pixels down, black margins above and below.
    for (std::int32_t x : {0, 959, 1919}) {
        EXPECT_EQ(At(*canvas, x, 59) & 0xFFFFFF, 0u);
        EXPECT_EQ(At(*canvas, x, 60) & 0xFFFFFF, At(*old, x, 0) & 0xFFFFFF);
        EXPECT_EQ(At(*canvas, x, 1139) & 0xFFFFFF, At(*old, x, 1079) & 0xFFFFFF);
        EXPECT_EQ(At(*canvas, x, 1140) & 0xFFFFFF, 0u);
    }
    // Centres in screen coordinates; the bottom row reaches past the picture.
    const SfPanelFade::Panel* first = PanelAt(*fade, 0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->centreX, 120);
    EXPECT_EQ(first->centreY, 60);
    const SfPanelFade::Panel* last = PanelAt(*fade, 4, 7);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->centreX, 1800);
    EXPECT_EQ(last->centreY, 1020);
    EXPECT_EQ(last->source[3].x, 1920);
    EXPECT_EQ(last->source[3].y, 1200);
    EXPECT_EQ(last->source[1].x, 1920);
    EXPECT_EQ(last->source[1].y, 960);
    EXPECT_EQ(last->source[2].x, 1680);
    EXPECT_EQ(last->source[2].y, 1200);
}

TEST_F(PanelFadeTest, GridSizesFollowTheLargerSide) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
        std::int32_t size;
        std::size_t panels;
    };
    const Case cases[] = {{80, 60, 10, 48}, {81, 60, 11, 48}, {16, 100, 17, 6}, {1, 1, 1, 1}, {640, 10, 80, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ref_ptr<IKBg> old = Blank(c.width, c.height);
        ref_ptr<SfPanelFade> fade = Begun(0, 1000, old.Get());
        EXPECT_EQ(fade->GetPanelSize(), c.size);
        EXPECT_EQ(fade->GetPanels().size(), c.panels);
    }
}

TEST_F(PanelFadeTest, StartsSpreadOverHalfTheTimeByOrderNumber) {
    ref_ptr<IKBg> old = Blank(1920, 1080);
    ref_ptr<SfPanelFade> fade = Begun(0, 1000, old.Get());
    EXPECT_EQ(fade->GetPanelTime(), 500);
    EXPECT_EQ(fade->GetSpread(), 500);
    // M = 40 on the 8 x 5 grid: order k starts at k x 500 / 41.
    for (std::int32_t row = 0; row < 5; ++row)
        for (std::int32_t column = 0; column < 8; ++column) {
            const std::int32_t order = row * 8 + column + 1;
            EXPECT_EQ(PanelAt(*fade, row, column)->start, order * 500 / 41) << order;
        }
    EXPECT_EQ(PanelAt(*fade, 0, 0)->start, 12);
    EXPECT_EQ(PanelAt(*fade, 4, 7)->start, 487);
    // Latest start first.
    EXPECT_EQ(fade->GetPanels().front().start, 487);
    EXPECT_EQ(fade->GetPanels().back().start, 12);

    // An odd total: the panel time truncates, the spread takes the rest.
    ref_ptr<SfPanelFade> odd = Begun(0, 1001, old.Get());
    EXPECT_EQ(odd->GetPanelTime(), 500);
    EXPECT_EQ(odd->GetSpread(), 501);
}

TEST_F(PanelFadeTest, PatternsOrderTheCells) {
    ref_ptr<IKBg> old = Blank(1920, 1080);
    // The spiral from the centre: the cell of order 0 starts at once and
    // leaves first, drawn last.
    ref_ptr<SfPanelFade> spiral = Begun(2, 1000, old.Get());
    EXPECT_EQ(PanelAt(*spiral, 3, 2)->start, 0);
    EXPECT_EQ(&spiral->GetPanels().back(), PanelAt(*spiral, 3, 2));
    // M is the largest order among the cells in use (row 5 is not): 47.
    EXPECT_EQ(PanelAt(*spiral, 0, 0)->start, 47 * 500 / 48);

    struct Case {
        std::int32_t pattern;
        std::int32_t table;
    };
    const Case cases[] = {{0, 0}, {3, 3}, {7, 7}, {8, 0}, {9, 0}, {-1, 0}, {1000, 0}};
    for (const Case& c : cases)
        for (std::int32_t row = 0; row < SfPanelFade::kRows; ++row)
            for (std::int32_t column = 0; column < SfPanelFade::kColumns; ++column)
                EXPECT_EQ(SfPanelFade::OrderOf(c.pattern, row, column), SfPanelFade::OrderOf(c.table, row, column))
                    << c.pattern;
    EXPECT_EQ(SfPanelFade::OrderOf(1, 0, 1), 1);
    EXPECT_EQ(SfPanelFade::OrderOf(3, 3, 2), 47);
    EXPECT_EQ(SfPanelFade::OrderOf(5, 5, 0), 1);
    EXPECT_EQ(SfPanelFade::OrderOf(7, 0, 7), 1);
}

TEST_F(PanelFadeTest, EqualOrderNumbersLeaveTogetherInGridOrder) {
    // The full 8 x 6 grid; pattern 6 repeats 20, 19, 13 and 14.
    ref_ptr<IKBg> old = Blank(80, 60);
    ref_ptr<SfPanelFade> fade = Begun(6, 1000, old.Get());
    const std::vector<SfPanelFade::Panel>& panels = fade->GetPanels();
    ASSERT_EQ(panels.size(), 48u);
    EXPECT_EQ(PanelAt(*fade, 1, 4)->start, PanelAt(*fade, 3, 4)->start);
    EXPECT_EQ(PanelAt(*fade, 4, 3)->start, PanelAt(*fade, 4, 4)->start);
    for (std::size_t i = 1; i < panels.size(); ++i) {
        ASSERT_GE(panels[i - 1].start, panels[i].start);
        if (panels[i - 1].start != panels[i].start) continue;
        const std::int32_t before = panels[i - 1].source[0].y * 100 + panels[i - 1].source[0].x;
        const std::int32_t after = panels[i].source[0].y * 100 + panels[i].source[0].x;
        EXPECT_LT(before, after) << i;
    }
}

TEST_F(PanelFadeTest, PanelsTurnGrowAndFadeOverTheirLife) {
    ref_ptr<IKBg> old = Blank(80, 60);  // size 10, h = 5
    ref_ptr<SfPanelFade> fade = Begun(0, 1000, old.Get());
    const SfPanelFade::Panel* panel = PanelAt(*fade, 2, 3);  // order 20: starts at 20 x 500 / 49
    ASSERT_TRUE(panel);
    const std::int32_t start = panel->start;
    EXPECT_EQ(start, 204);
    const std::int32_t cx = panel->centreX;
    const std::int32_t cy = panel->centreY;
    EXPECT_EQ(cx, 35);
    EXPECT_EQ(cy, 25);

    // Before its start: unrotated, scale 1, opaque; the bottom corners lie
    // one pixel out.
    fade->Step(1000, 100, nullptr);
    EXPECT_EQ(panel->alpha, 255);
    const KLibPoint still[4] = {{cx - 5, cy - 5}, {cx + 5, cy - 5}, {cx - 4, cy + 5}, {cx + 5, cy + 6}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(panel->drawn[i].x, still[i].x) << i;
        EXPECT_EQ(panel->drawn[i].y, still[i].y) << i;
    }

    // Half-way through its 500 ms: 0.75 of 30 degrees, 1 + 0.2 sin(pi / 4),
    // alpha 63.
    fade->Step(1000, static_cast<std::uint32_t>(start + 250), nullptr);
    EXPECT_EQ(panel->alpha, 63);
    const double angle = 0.75 * 0.5235987;
    const double scale = 1.0 + 0.2 * std::sin(3.141592 / 4.0);
    const double offsets[4][2] = {{-5, -5}, {5, -5}, {-4, 5}, {5, 6}};
    for (int i = 0; i < 4; ++i) {
        const double x = (offsets[i][0] * std::cos(angle) - offsets[i][1] * std::sin(angle)) * scale + cx;
        const double y = (offsets[i][0] * std::sin(angle) + offsets[i][1] * std::cos(angle)) * scale + cy;
        EXPECT_NEAR(panel->drawn[i].x, x, 1.0) << i;
        EXPECT_NEAR(panel->drawn[i].y, y, 1.0) << i;
    }
    // A positive angle turns clockwise on the screen: the top-right corner
    // moves down.
    EXPECT_GT(panel->drawn[1].y, cy - 5);

    // From its end on it is invisible.
    for (std::uint32_t elapsed : {static_cast<std::uint32_t>(start + 500), 1000u, 5000u}) {
        fade->Step(1000, elapsed, nullptr);
        EXPECT_EQ(panel->alpha, 0) << elapsed;
    }
}

TEST_F(PanelFadeTest, DrawShowsTheOldPanelsOverTheNewScene) {
    ref_ptr<IKBg> old = Solid(80, 60, 0x102030);
    ref_ptr<IKBg> current = Gradient(80, 60, 5);
    ref_ptr<SfPanelFade> fade = Begun(0, 1000, old.Get());
    fade->Restart(1000, old.Get(), current.Get());

    // Before any panel starts the old picture covers the screen's inside.
    ref_ptr<IKBg> target = Blank(80, 60);
    DrawAt(*fade, 1000, 0, *target, current.Get());
    for (std::int32_t y = 2; y < 58; y += 5)
        for (std::int32_t x = 2; x < 78; x += 5) EXPECT_EQ(At(*target, x, y) & 0xFFFFFF, 0x102030u) << x << ", " << y;

    // At the end only the new scene is left.
    DrawAt(*fade, 1000, 1000, *target, current.Get());
    EXPECT_TRUE(SameColours(*current, *target));

    // The first panel (start 10) is gone at 485 ms, the last (start 489)
    // has not started.
    DrawAt(*fade, 1000, 485, *target, current.Get());
    EXPECT_EQ(At(*target, 2, 2) & 0xFFFFFF, At(*current, 2, 2) & 0xFFFFFF);
    EXPECT_EQ(At(*target, 75, 55) & 0xFFFFFF, 0x102030u);

    // The clip rectangle limits everything drawn.
    ref_ptr<IKBg> clipped = Solid(80, 60, 0xABCDEF);
    const KLibRect clip{10, 10, 20, 20};
    fade->Step(1000, 0, current.Get());
    fade->Draw(clipped.Get(), &clip, current.Get());
    EXPECT_EQ(At(*clipped, 9, 15) & 0xFFFFFF, 0xABCDEFu);
    EXPECT_EQ(At(*clipped, 20, 15) & 0xFFFFFF, 0xABCDEFu);
    EXPECT_EQ(At(*clipped, 15, 15) & 0xFFFFFF, 0x102030u);
}

TEST_F(PanelFadeTest, AnEmptyOldPictureBuildsNoPanels) {
    // A size of 0 would divide the grid by 0: the new scene alone is drawn.
    ref_ptr<IKBg> empty = ref_ptr<KLibBg>::New();
    ref_ptr<IKBg> current = Gradient(8, 6, 4);
    for (IKBg* old : {empty.Get(), static_cast<IKBg*>(nullptr)}) {
        ref_ptr<SfPanelFade> fade = Begun(0, 1000, old);
        EXPECT_TRUE(fade->GetPanels().empty());
        EXPECT_FALSE(fade->GetCanvas());
        ref_ptr<IKBg> target = Blank(8, 6);
        DrawAt(*fade, 1000, 10, *target, current.Get());
        EXPECT_TRUE(SameColours(*current, *target));
    }
}

TEST_F(PanelFadeTest, ALaterBeginBuildsAnew) {
    ref_ptr<IKBg> big = Blank(80, 60);
    ref_ptr<IKBg> small = Blank(8, 6);
    ref_ptr<SfPanelFade> fade = Begun(0, 1000, big.Get());
    fade->Begin(400, small.Get());
    EXPECT_EQ(fade->GetPanelSize(), 1);
    EXPECT_EQ(fade->GetPanels().size(), 48u);
    EXPECT_EQ(fade->GetPanelTime(), 200);
    EXPECT_EQ(fade->GetKind(), 0x3001u);
}

}  // namespace
