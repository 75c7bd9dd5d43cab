// The moves of the stands: the path a move's texts describe, the B-spline and
// straight segments, the wait for a scene transition, ending by skip level,
// the history mode and the end of a leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/stand/stand_path.h"
#include "tests/director/stand_test_support.h"

namespace {

// Checks the moves from the bare curve up to a complete leave. The first tests call mv_bspline and
// EvaluatePath directly; the others describe moves as texts through SetMove, advance time with
// FrameAt and read position, opacity and visibility from the layers. A move's timer stands at -1
// until a frame starts it, so a first FrameAt has to come before elapsed time counts. Ends are
// collected in `stands->ends`, with 0 for a move that ran its time and 1 for one cut short.
struct SplineCase {
    double u;
    double value;
};

class BSplineTest : public ::testing::TestWithParam<SplineCase> {};

TEST_P(BSplineTest, TwoPointPathEasesInAndOut) {
    mv_bspline path(std::make_shared<std::vector<double>>(std::vector<double>{0.0, 1.0}));
    EXPECT_NEAR(path.Eval(GetParam().u), GetParam().value, 5e-5);
}

// Near the start the values follow 4.5 u cubed: 4.5 x 0.001 = 0.0045 and 4.5 x 0.015625 = 0.0703.
// The second half mirrors the first, 1 - 0.0703 = 0.9297. The tolerance of 5e-5 covers the
// rounding to four decimals.
INSTANTIATE_TEST_SUITE_P(Points, BSplineTest,
                         ::testing::Values(SplineCase{0.0, 0.0}, SplineCase{0.1, 0.0045}, SplineCase{0.25, 0.0703},
                                           SplineCase{0.5, 0.5}, SplineCase{0.75, 0.9297}, SplineCase{1.0, 1.0}));

TEST(BSplinePath, EndsOnTheFirstAndLastControlsOfALongerList) {
    // The last control is neither the largest nor the smallest, so a curve that ended on an
    // extreme would be noticed.
    mv_bspline path(std::make_shared<std::vector<double>>(std::vector<double>{0.0, 1.0, 0.25, 0.5}));
    EXPECT_NEAR(path.Eval(0.0), 0.0, 1e-12);
    EXPECT_NEAR(path.Eval(1.0), 0.5, 1e-12);
    // Outside 0..1 the controls stay clamped to the list.
    EXPECT_NEAR(path.Eval(7.0), 0.5, 1e-12);
    EXPECT_NEAR(path.Eval(-3.0), 0.0, 1e-12);
}

// After the path come duration, elapsed time, start value and end value. A negative time gives the
// start, and a zero duration gives the end, so there is no division by zero. At 350 of 700 ms the
// curve stands at 0.5, and 0 to 400 gives 200.
TEST(EvaluatePathRule, EqualEndsTheEndsAndTheTimesBeforeTheStart) {
    mv_bspline path(std::make_shared<std::vector<double>>(std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(EvaluatePath(&path, 700, 100, 5.0, 5.0), 5.0);
    EXPECT_EQ(EvaluatePath(&path, 700, 700, 0.0, 400.0), 400.0);
    EXPECT_EQ(EvaluatePath(&path, 700, -1, 0.0, 400.0), 0.0);
    EXPECT_EQ(EvaluatePath(&path, 0, 0, 0.0, 400.0), 400.0);
    EXPECT_NEAR(EvaluatePath(&path, 700, 350, 0.0, 400.0), 200.0, 1e-9);
}

class StandMovesTest : public StandFixture {
protected:
    // A stand "a" on slot 0 with no move of its own.
    void SetUp() override {
        StandFixture::SetUp();
        page = Page({{"a"}, {"b"}});
        // The temporary reference to the sprite ends with this statement, so the stand has to hold
        // one of its own.
        stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 0, 0, Slot(page.Get(), 0));
        stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 1, 0, Slot(page.Get(), 1));
    }
    std::int32_t LayerY(const char* name) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        LayerOf(name)->GetPositionXY(x, y);
        return y;
    }
    ref_ptr<IKCDBNode> page;
};

TEST_F(StandMovesTest, PointsTakeTheirTimeItemsAndTheLastItemServesTheRest) {
    // The factor 0.5 scales the times: 100 becomes 50 and 200 becomes 100. The third point has no
    // item of its own and takes the last one, again 100.
    stands->SetMove("a", "0,0|10,0|20,0", "100|200", 0.5, 2, 0, "linear");
    EXPECT_EQ(MoveCount("a"), 3);
    EXPECT_EQ(MovePoint("a", 0), (std::vector<std::int32_t>{0, 0, 50}));
    EXPECT_EQ(MovePoint("a", 1), (std::vector<std::int32_t>{10, 0, 100}));
    EXPECT_EQ(MovePoint("a", 2), (std::vector<std::int32_t>{20, 0, 100}));
    EXPECT_EQ(stands->FindMove("a")->level, 2);
    EXPECT_EQ(stands->FindMove("a")->timer.GetState(), -1);

    // An unreadable item keeps its place in the list but yields an empty point, so the points
    // after it are not shifted. This call also replaces the move set above.
    stands->SetMove("a", "0,0|x|20,0", "100", 1.0, 2, 0, "spline");
    EXPECT_EQ(MoveCount("a"), 3);
    EXPECT_TRUE(MovePoint("a", 1).empty());
    EXPECT_EQ(MovePoint("a", 2), (std::vector<std::int32_t>{20, 0, 100}));
}

TEST_F(StandMovesTest, NoTimeItemGivesEveryPointZeroAndNoPositionItemLeavesNoMove) {
    stands->SetMove("a", "5,6|7,8", "", 1.0, 2, 0, "spline");
    EXPECT_EQ(MovePoint("a", 0), (std::vector<std::int32_t>{5, 6, 0}));
    EXPECT_EQ(MovePoint("a", 1), (std::vector<std::int32_t>{7, 8, 0}));

    // Without positions the call also removes the two-point move set just before.
    stands->SetMove("a", "", "100", 1.0, 2, 0, "spline");
    EXPECT_EQ(stands->FindMove("a"), nullptr);
    FrameAt(0);
    FrameAt(16);
    EXPECT_FALSE(stands->IsMoving());
}

TEST_F(StandMovesTest, TwoPointSplineFollowsTheEasedPath) {
    stands->SetMove("a", "-100,0|300,0", "700", 1.0, 1, kStandMoveArrive, "spline");
    FrameAt(0);
    // A quarter of the time gives 0.0703 on the curve: -100 + 400 x 0.0703 = -71.9, truncated
    // towards zero to -71. The opacity is not eased: 255 x 175 / 700 = 63.75, cut to 63.
    FrameAt(175);
    EXPECT_EQ(LayerX("a"), -71);
    EXPECT_EQ(LayerOf("a")->GetOpacity(), 63);
    FrameAt(350);
    EXPECT_EQ(LayerX("a"), 100);
    FrameAt(700);
    EXPECT_EQ(LayerX("a"), 300);
    EXPECT_EQ(LayerOf("a")->GetOpacity(), 255);
    EXPECT_FALSE(stands->IsMoving());
    EXPECT_EQ(stands->ends, (std::vector<std::pair<std::string, std::int32_t>>{{"a", 0}}));
}

TEST_F(StandMovesTest, EqualValuesOnAnAxisStayConstant) {
    stands->SetMove("a", "0,50|100,50", "400", 1.0, 2, 0, "linear");
    stands->SetMove("b", "10,200|90,200|30,200", "400", 1.0, 2, 0, "spline");
    FrameAt(0);
    // Positions are truncated to whole numbers, so a weighted sum that fell just short of 50 or
    // 200 would show as 49 or 199.
    for (std::uint32_t t : {100u, 250u, 399u}) {
        FrameAt(t);
        SCOPED_TRACE(t);
        EXPECT_EQ(LayerY("a"), 50);
        EXPECT_EQ(LayerY("b"), 200);
    }
    EXPECT_EQ(LayerX("a"), 99);  // trunc(0.0025 x 0 + 0.9975 x 100)
}

TEST_F(StandMovesTest, LinearSegmentsRunOneAfterTheOtherDroppingTheExcess) {
    // A segment takes the time of the point it starts from: 100 ms for the first, 200 ms for the
    // second. The second starts at the frame at 130, so it is halfway at 230 and done at 330, not
    // at 300.
    stands->SetMove("a", "0,0|100,0|100,100", "100|200", 1.0, 2, 0, "linear");
    FrameAt(0);
    FrameAt(50);
    EXPECT_EQ(LayerX("a"), 50);
    FrameAt(130);  // the first segment ends; its 30 ms over are dropped
    EXPECT_EQ(LayerX("a"), 100);
    FrameAt(230);
    EXPECT_EQ(LayerY("a"), 50);
    FrameAt(330);
    EXPECT_EQ(LayerY("a"), 100);
    EXPECT_FALSE(stands->IsMoving());
}

TEST_F(StandMovesTest, AMoveWaitsWhileATransitionIsShown) {
    stands->SetMove("b", "1694,0|408,0", "700", 1.0, 1, kStandMoveArrive, "spline");
    fader->running = true;
    FrameAt(0);
    FrameAt(100);
    EXPECT_EQ(stands->FindMove("b")->timer.GetState(), -1);
    EXPECT_FALSE(LayerOf("b")->IsVisible());
    fader->running = false;
    FrameAt(200);  // starts here
    EXPECT_FALSE(LayerOf("b")->IsVisible());
    // Time counts from the frame at 200 that started the move, so 70 ms have passed and the
    // opacity is 25. In the starting frame nothing had elapsed, and the layer was still hidden.
    FrameAt(270);
    EXPECT_TRUE(LayerOf("b")->IsVisible());
    EXPECT_EQ(LayerOf("b")->GetOpacity(), 255 * 70 / 700);
}

TEST_F(StandMovesTest, AOnePointMoveIsPlacedEvenWhileItWaits) {
    // A single point has no path to run, so it can be placed at once; the move still counts as
    // moving until the transition is over.
    stands->SetMove("a", "30,40", "700", 1.0, 1, kStandMoveOnly, "spline");
    fader->running = true;
    FrameAt(0);
    EXPECT_EQ(LayerX("a"), 30);
    EXPECT_EQ(LayerY("a"), 40);
    EXPECT_TRUE(stands->IsMoving());
}

// FinishMoves ends the moves whose own level is not above the given one: 0 reaches neither move, 1
// the page's, 2 and 3 both.
struct FinishCase {
    std::int32_t level;
    bool pageMoveEnds;
    bool scriptMoveEnds;
};

class FinishMovesTest : public StandMovesTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(FinishMovesTest, EndsTheMovesUpToTheLevel) {
    stands->SetMove("a", "0,0|400,0", "700", 1.0, kStandLevelPage, 0, "spline");
    stands->SetMove("b", "0,0|200,0|400,0", "700", 1.0, kStandLevelScript, 0, "spline");
    // A wait level other than 0, so that its return to 0 below can be seen.
    stands->SetWaitLevel(5);
    FrameAt(0);
    FrameAt(100);
    stands->FinishMoves(GetParam().level);
    FrameAt(116);
    EXPECT_EQ(stands->FindMove("a") == nullptr, GetParam().pageMoveEnds);
    EXPECT_EQ(stands->FindMove("b") == nullptr, GetParam().scriptMoveEnds);
    if (GetParam().pageMoveEnds) {
        EXPECT_EQ(LayerX("a"), 400);
        EXPECT_EQ(stands->ends.front(), (std::pair<std::string, std::int32_t>{"a", 1}));
        EXPECT_EQ(stands->GetWaitLevel(), 0);
    }
    if (GetParam().scriptMoveEnds) {
        // The move of "b" has three points; ending it early must jump to the last, 400, and not to
        // the middle one at 200.
        EXPECT_EQ(LayerX("b"), 400);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, FinishMovesTest,
                         ::testing::Values(FinishCase{0, false, false}, FinishCase{1, true, false},
                                           FinishCase{2, true, true}, FinishCase{3, true, true}));

TEST_F(StandMovesTest, InHistoryModeEveryMoveEndsAtOnceEvenDuringATransition) {
    stands->SetMode("history");
    stands->SetMove("a", "0,0|400,0", "700", 1.0, 1, kStandMoveArrive, "spline");
    // A leave of one point: it is placed and faded to 0 in the same frame, with no entry in
    // `ends`.
    stands->SetMove("b", "123,4", "700", 1.0, 1, kStandMoveLeave, "spline");
    fader->running = true;
    FrameAt(0);
    EXPECT_FALSE(stands->IsMoving());
    EXPECT_EQ(LayerX("a"), 400);
    EXPECT_EQ(LayerOf("a")->GetOpacity(), 255);
    EXPECT_EQ(LayerX("b"), 123);
    EXPECT_EQ(LayerOf("b")->GetOpacity(), 0);
    // Only the move of several points reports its end.
    EXPECT_EQ(stands->ends, (std::vector<std::pair<std::string, std::int32_t>>{{"a", 1}}));
}

TEST_F(StandMovesTest, ALeaveTakesRecordLayerContentAndMoveInTheFrameItEnds) {
    ref_ptr<KLibScLayer> layer;
    // A reference of its own keeps the layer alive, so that it can still be examined after the
    // stand has let go of it.
    layer.ResetCom(LayerOf("b"));
    ASSERT_EQ(layer->GetParent(), scene.Get());
    // The order matters: clear the marks, mark those that stay, then retire the rest. "b" is left
    // unmarked and starts to leave.
    stands->ClearTouched();
    stands->MarkTouched("a");
    stands->RetireUntouched();
    ASSERT_TRUE(stands->IsLeaving("b"));
    stands->SetMove("b", "408,0|1694,0", "700", 1.0, 1, kStandMoveLeave, "spline");
    FrameAt(0);
    // One millisecond before the end the stand is already invisible, yet record and picture must
    // still be there: the end of the move takes them, not the opacity.
    FrameAt(699);
    EXPECT_NE(stands->FindStand("b"), nullptr);
    EXPECT_NE(layer->GetPicture(), nullptr);
    EXPECT_EQ(layer->GetOpacity(), 0);  // 255 x 1 / 700, truncated
    FrameAt(700);
    EXPECT_EQ(stands->FindStand("b"), nullptr);
    EXPECT_EQ(stands->FindMove("b"), nullptr);
    EXPECT_FALSE(stands->IsLeaving("b"));
    EXPECT_EQ(layer->GetPicture(), nullptr);
    scene->Update();  // the tree change, as the scene's next frame applies it
    EXPECT_EQ(layer->GetParent(), nullptr);
    EXPECT_EQ(stands->GetStandLayer(1), nullptr);
}

TEST_F(StandMovesTest, AMoveWithoutItsStandIsLeftAlone) {
    stands->SetMove("nobody", "0,0|10,0", "100", 1.0, 1, 0, "spline");
    FrameAt(0);
    // Twice the move's 100 ms have gone by, but without a stand the timer has not even started.
    FrameAt(200);
    ASSERT_NE(stands->FindMove("nobody"), nullptr);
    EXPECT_EQ(stands->FindMove("nobody")->timer.GetState(), -1);
}

}  // namespace
