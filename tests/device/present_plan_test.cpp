// What one presentation draws: the copy and the white and black fills, for
// the presenter's surface and for the window's client area.
#include <gtest/gtest.h>

#include <vector>

#include "device/display/dirty_area.h"
#include "device/display/present_plan.h"
#include "tests/fixtures/rect_compare.h"

namespace {

constexpr std::int32_t W = 1920;
constexpr std::int32_t H = 1080;

// Both sizes passed are the same 1920 x 1080, so in the presenter tests a stretch can come only
// from a view of another size.
PresentFrame Frame(const KLibRect& view) { return {view, W, H, W, H}; }

TEST(PresenterPlanTest, AViewMovedByAShakeLeavesABlackBandOnTheOtherSide) {
    struct Row {
        const char* what;
        KLibRect view;
        // The source is in the frame's coordinates, the destination in the surface's; they differ
        // by the view's origin.
        KLibRect source, destination;
        std::vector<KLibRect> black;
    };
    const KLibRect all{0, 0, W, H};
    // The source is the view clipped to the frame, and the destination is that source less the
    // view's origin. Moved right by 10, columns 10 to 1920 land at 0 to 1910, leaving 1910 to 1920
    // black; moved left by 10, columns 0 to 1910 land at 10 to 1920.
    const Row rows[] = {
        {"the mode's view", all, all, all, {}},
        {"moved right by 10", {10, 0, W + 10, H}, {10, 0, W, H}, {0, 0, W - 10, H}, {{W - 10, 0, W, H}}},
        {"moved left by 10", {-10, 0, W - 10, H}, {0, 0, W - 10, H}, {10, 0, W, H}, {{0, 0, 10, H}}},
        {"moved down by 4", {0, 4, W, H + 4}, {0, 4, W, H}, {0, 0, W, H - 4}, {{0, H - 4, W, H}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const PresentPlan plan = PlanPresenterFrame(Frame(row.view), all);
        EXPECT_EQ(plan.source, row.source);
        EXPECT_EQ(plan.destination, row.destination);
        EXPECT_FALSE(plan.IsStretch());
        EXPECT_TRUE(plan.white.empty());
        // Fatal on a mismatch, since the loop below indexes plan.black by the expected count.
        ASSERT_EQ(plan.black.size(), row.black.size());
        for (std::size_t i = 0; i < row.black.size(); ++i) EXPECT_EQ(plan.black[i], row.black[i]);
    }
}

TEST(PresenterPlanTest, OnlyTheDirtyRectangleIsCopiedAndItsBandsClipped) {
    // The dirty rectangle is in surface coordinates: columns 1800 to 1910 are copied from 1810 to
    // 1920 of the frame, and the rest up to 1920 is the black band.
    const PresentPlan plan = PlanPresenterFrame(Frame({10, 0, W + 10, H}), {1800, 100, 1920, 200});
    EXPECT_EQ(plan.destination, (KLibRect{1800, 100, W - 10, 200}));
    EXPECT_EQ(plan.source, (KLibRect{1810, 100, W, 200}));
    ASSERT_EQ(plan.black.size(), 1u);
    EXPECT_EQ(plan.black[0], (KLibRect{W - 10, 100, W, 200}));
    // The bounds join the copy and the band, which gives back the whole dirty rectangle.
    EXPECT_EQ(plan.Bounds(), (KLibRect{1800, 100, W, 200}));
}

TEST(PresenterPlanTest, AViewThatMissesTheFrameFillsWhite) {
    // The first view begins exactly at the frame's right edge; edges on the right are exclusive,
    // so they share no pixel. The second is empty.
    for (const KLibRect& view : {KLibRect{W, 0, 2 * W, H}, KLibRect{0, 0, 0, 0}}) {
        const PresentPlan plan = PlanPresenterFrame(Frame(view), {0, 0, 10, 10});
        EXPECT_FALSE(plan.HasCopy());
        ASSERT_EQ(plan.white.size(), 1u);
        // White covers the whole surface although just 10 x 10 pixels were dirty.
        EXPECT_EQ(plan.white[0], (KLibRect{0, 0, W, H}));
    }
}

TEST(PresenterPlanTest, AViewOfAnotherSizeIsStretchedOntoTheSurface) {
    // Half the frame's width, all of it inside: stretched over everything.
    PresentPlan plan = PlanPresenterFrame(Frame({0, 0, W / 2, H / 2}), {0, 0, W, H});
    // 960 x 540 goes to 1920 x 1080, a factor of 2 both ways.
    EXPECT_EQ(plan.source, (KLibRect{0, 0, W / 2, H / 2}));
    EXPECT_EQ(plan.destination, (KLibRect{0, 0, W, H}));
    EXPECT_TRUE(plan.IsStretch());
    EXPECT_TRUE(plan.black.empty());
    // Reaching past the frame's right: the uncovered right side is black.
    plan = PlanPresenterFrame(Frame({W - 480, 0, W + 480, 540}), {0, 0, W, H});
    EXPECT_EQ(plan.source, (KLibRect{W - 480, 0, W, 540}));
    // The view is 960 wide, from 1440 to 2400, but the frame ends at 1920. The 480 columns inside
    // double to 960, so the right half has no picture.
    EXPECT_EQ(plan.destination, (KLibRect{0, 0, W / 2, H}));
    ASSERT_EQ(plan.black.size(), 1u);
    EXPECT_EQ(plan.black[0], (KLibRect{W / 2, 0, W, H}));
}

TEST(WindowPlanTest, TheFrameIsScaledIntoDAndTheRestOfTheClientIsBlack) {
    // 1280 x 1024: letterboxed, bands above and below.
    WindowPlacementOfFrame placement{{0, 0, 1280, 1024}, {0, 152, 1280, 872}, 1280.0 / W, 720.0 / H, 0};
    const PresentPlan plan = PlanWindowFrame(Frame({0, 0, W, H}), placement, {0, 0, W, H});
    EXPECT_EQ(plan.source, (KLibRect{0, 0, W, H}));
    // The scale is 1280 / 1920 = 2/3, so the picture is 1080 * 2/3 = 720 rows high, and (1024 -
    // 720) / 2 = 152 rows remain above and below.
    EXPECT_EQ(plan.destination, (KLibRect{0, 152, 1280, 872}));
    ASSERT_EQ(plan.black.size(), 2u);
    EXPECT_EQ(plan.black[0], (KLibRect{0, 0, 1280, 152}));
    EXPECT_EQ(plan.black[1], (KLibRect{0, 872, 1280, 1024}));
}

TEST(WindowPlanTest, RowsBehindAFullScreenMenuBarAreLeftOut) {
    // 1920 x 1100 under a 100-pixel bar on a 1920 x 1200 screen: D = {0, 60,
    // 1920, 1100}, 40 rows of the picture covered.
    const double sy = 1040.0 / H;
    // The last value counts covered rows in the frame's scale: 40 / (1040 / 1080) is about 41.5,
    // and the cast cuts it to 41, the first row of the source expected below.
    WindowPlacementOfFrame placement{{0, 0, W, 1100}, {0, 60, W, 1100}, 1.0, sy, static_cast<std::int32_t>(40 / sy)};
    const PresentPlan plan = PlanWindowFrame(Frame({0, 0, W, H}), placement, {0, 0, W, H});
    EXPECT_EQ(plan.source, (KLibRect{0, 41, W, H}));
    EXPECT_EQ(plan.destination, (KLibRect{0, 60, W, 1100}));
    ASSERT_EQ(plan.black.size(), 1u);
    EXPECT_EQ(plan.black[0], (KLibRect{0, 0, W, 60}));
}

TEST(WindowPlanTest, AShakenViewIsPlacedAtDWithItsBandBlack) {
    WindowPlacementOfFrame placement{{0, 0, W, H}, {0, 0, W, H}, 1.0, 1.0, 0};
    const PresentPlan plan = PlanWindowFrame(Frame({-10, 0, W - 10, H}), placement, {0, 0, W, H});
    // The view starts 10 columns left of the frame; at scale 1.0 that shifts the picture right by
    // exactly 10.
    EXPECT_EQ(plan.source, (KLibRect{0, 0, W - 10, H}));
    EXPECT_EQ(plan.destination, (KLibRect{10, 0, W, H}));
    ASSERT_EQ(plan.black.size(), 1u);
    EXPECT_EQ(plan.black[0], (KLibRect{0, 0, 10, H}));
}

TEST(WindowPlanTest, AViewThatMissesTheFrameFillsTheClientWhite) {
    WindowPlacementOfFrame placement{{0, 0, 800, 600}, {0, 75, 800, 525}, 800.0 / W, 450.0 / H, 0};
    const PresentPlan plan = PlanWindowFrame(Frame({-W, 0, 0, H}), placement, {0, 0, W, H});
    EXPECT_FALSE(plan.HasCopy());
    ASSERT_EQ(plan.white.size(), 1u);
    // The white fill takes the whole client, including rows 0 to 75 and 525 to 600 outside the
    // picture's place.
    EXPECT_EQ(plan.white[0], (KLibRect{0, 0, 800, 600}));
}

TEST(DisplayDirtyAreaTest, RectanglesGrowToTheirBoundsAndNullMarksEverything) {
    DisplayDirtyArea area;
    EXPECT_FALSE(area.IsDirty());
    KLibRect a{10, 10, 20, 20};
    KLibRect b{50, 5, 60, 15};
    area.Invalidate(&a);
    area.Invalidate(&b);
    EXPECT_TRUE(area.IsDirty());
    EXPECT_FALSE(area.IsAllDirty());
    // The union is a single bounding box: smallest left and top, 10 and 5, largest right and
    // bottom, 60 and 20. It also covers pixels that neither rectangle held.
    EXPECT_EQ(area.Union(), (KLibRect{10, 5, 60, 20}));
    // An empty rectangle widens it too: no special case.
    KLibRect empty{0, 0, 0, 0};
    area.Invalidate(&empty);
    EXPECT_EQ(area.Union(), (KLibRect{0, 0, 60, 20}));

    area.Clear();
    area.Invalidate(nullptr);
    // A rectangle added after the null must not narrow the area again; the reverse order is tried
    // below, after Clear has reset the mark.
    area.Invalidate(&a);
    EXPECT_TRUE(area.IsAllDirty());
    area.Clear();
    EXPECT_FALSE(area.IsDirty());
    area.Invalidate(&a);
    area.Invalidate(nullptr);
    EXPECT_TRUE(area.IsAllDirty());
}

}  // namespace
