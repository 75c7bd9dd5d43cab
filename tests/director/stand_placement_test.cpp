// Where the stands of a page go: the row centred on the screen, arrivals and
// leavers beyond the nearer edge, the move time the configuration gives, and
// the stands a page brings back while they are leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/director/stand_test_support.h"

namespace {

// Checks where a page's stands are placed and how they get there. A test builds pages, chooses the
// mode with ResetMode and CheckSceneMode, and hands the page to ShowPage, after which the moves
// can be read as points or run by frames. RunMovesOut brings one page to rest before the next is
// shown, because new moves start from where the layers stand. The mode therefore has to be settled
// before ShowPage.
struct RowCase {
    const char* label;
    std::vector<SlotSpec> slots;
    std::vector<std::int32_t> targets;
};

class StandRowTest : public StandFixture, public ::testing::WithParamInterface<RowCase> {};

// After a page without stands the page's scene mode places everyone at once.
TEST_P(StandRowTest, FirstStandsAppearAtOnceAtTheirSlots) {
    const RowCase& row = GetParam();
    ref_ptr<IKCDBNode> page = Page(row.slots);
    stands->ResetMode();
    stands->CheckSceneMode(nullptr, page.Get());
    EXPECT_EQ(stands->GetMode(), kStandModeScene);
    ShowPage(page.Get());
    FrameAt(0);
    for (std::size_t i = 0; i < row.slots.size(); ++i) {
        const char* name = row.slots[i].name.c_str();
        SCOPED_TRACE(name);
        // A single point means there is no slide: the stand is at its target and fully opaque in
        // the first frame.
        EXPECT_EQ(MoveCount(name), 1);
        EXPECT_EQ(LayerX(name), row.targets[i]);
        EXPECT_TRUE(LayerOf(name)->IsVisible());
        EXPECT_EQ(LayerOf(name)->GetOpacity(), 255);
    }
    FrameAt(16);
    EXPECT_FALSE(stands->IsMoving());
}

// The targets fit a span of 1632 shared equally and centred on 0. Two stands lie 816 apart, at
// -408 and 408; three lie 544 apart; four lie 408 apart, beginning at -1.5 x 408 = -612.
INSTANTIATE_TEST_SUITE_P(
    Rows, StandRowTest,
    ::testing::Values(RowCase{"one", {{"a"}}, {0}}, RowCase{"two", {{"a"}, {"b"}}, {-408, 408}},
                      RowCase{"three", {{"a"}, {"b"}, {"c"}}, {-544, 0, 544}},
                      RowCase{"four", {{"a"}, {"b"}, {"c"}, {"d"}}, {-612, -204, 204, 612}}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.label); });

using StandPlacementTest = StandFixture;

TEST_F(StandPlacementTest, ANewStandBesideAStayingOneSlidesInFromBeyondTheRightEdge) {
    ref_ptr<IKCDBNode> first = Page({{"a"}});
    stands->CheckSceneMode(nullptr, first.Get());
    ShowPage(first.Get());
    RunMovesOut();
    ASSERT_EQ(LayerX("a"), 0);

    ref_ptr<IKCDBNode> second = Page({{"a"}, {"b"}});
    stands->ResetMode();
    // Both pages have stands, so the mode stays at moving and "a" slides aside while "b" comes in.
    stands->CheckSceneMode(first.Get(), second.Get());
    ASSERT_EQ(stands->GetMode(), kStandModeMove);
    ShowPage(second.Get());
    EXPECT_EQ(MovePoint("a", 0), (std::vector<std::int32_t>{0, 0, 700}));
    EXPECT_EQ(MovePoint("a", 1), (std::vector<std::int32_t>{-408, 0, 700}));
    // The start beyond the right edge is (408 + 1060 + 1920) / 2 = 1694.
    EXPECT_EQ(MovePoint("b", 0), (std::vector<std::int32_t>{1694, 0, 700}));
    EXPECT_EQ(MovePoint("b", 1), (std::vector<std::int32_t>{408, 0, 700}));
    EXPECT_EQ(stands->FindMove("b")->kind, kStandMoveArrive);
    EXPECT_EQ(stands->FindMove("a")->kind, kStandMoveOnly);
    EXPECT_FALSE(stands->IsArriving("b"));  // the placement empties the arrivals

    FrameAt(0);  // the moves start
    EXPECT_FALSE(LayerOf("b")->IsVisible());
    FrameAt(350);
    EXPECT_TRUE(LayerOf("b")->IsVisible());
    // Half the time gives 255 x 350 / 700 = 127.5, truncated to 127.
    EXPECT_EQ(LayerOf("b")->GetOpacity(), 127);
    EXPECT_GT(LayerX("b"), 408);
    EXPECT_LT(LayerX("b"), 1694);
    FrameAt(700);
    EXPECT_EQ(LayerX("a"), -408);
    EXPECT_EQ(LayerX("b"), 408);
    EXPECT_EQ(LayerOf("b")->GetOpacity(), 255);
    EXPECT_FALSE(stands->IsMoving());
}

TEST_F(StandPlacementTest, ANewCastEntersFromTheRightWhileTheOldOneLeavesToTheLeft) {
    ref_ptr<IKCDBNode> first = Page({{"a"}, {"b"}});
    stands->CheckSceneMode(nullptr, first.Get());
    ShowPage(first.Get());
    RunMovesOut();

    ref_ptr<IKCDBNode> second = Page({{"c"}, {"d"}, {"e"}});
    stands->ResetMode();
    stands->CheckSceneMode(first.Get(), second.Get());
    ShowPage(second.Get());
    // a at -408 leaves to (-408 - 1920 - 1060) / 2; c targets -544 and
    // enters from (-544 + 1060 + 1920) / 2.
    EXPECT_EQ(MovePoint("a", 1)[0], (-408 - 1920 - 1060) / 2);
    EXPECT_EQ(stands->FindMove("a")->kind, kStandMoveLeave);
    // The target -544 lies left of the centre, yet the stand enters from the right, at 2436 / 2 =
    // 1218, while the old cast leaves to the left.
    EXPECT_EQ(MovePoint("c", 0)[0], (-544 + 1060 + 1920) / 2);
    EXPECT_EQ(MovePoint("c", 1)[0], -544);
}

// A null effect leaves the setting unwritten, to test the default time.
struct MoveTimeCase {
    const char* effect;
    std::int32_t ms;
};

class StandMoveTimeTest : public StandFixture, public ::testing::WithParamInterface<MoveTimeCase> {};

TEST_P(StandMoveTimeTest, FollowsTheScreenEffectSetting) {
    if (GetParam().effect) player->config->SetString("view/screen_effect", GetParam().effect);
    EXPECT_EQ(stands->GetMoveTime(), GetParam().ms);
    ref_ptr<IKCDBNode> page = Page({{"a"}});
    ShowPage(page.Get());
    EXPECT_EQ(MovePoint("a", 0)[2], GetParam().ms);
}

// The words are matched with their case: "None" is not "none" and gets the default 700, the same
// as no setting at all.
INSTANTIATE_TEST_SUITE_P(Effects, StandMoveTimeTest,
                         ::testing::Values(MoveTimeCase{"none", 0}, MoveTimeCase{"high", 140},
                                           MoveTimeCase{"normal", 700}, MoveTimeCase{"None", 700},
                                           MoveTimeCase{nullptr, 700}));

TEST_F(StandPlacementTest, WithNoMoveTimeAStandIsOnItsTargetInTheFrameAfterItStarts) {
    player->config->SetString("view/screen_effect", "none");
    ref_ptr<IKCDBNode> first = Page({{"a"}});
    stands->CheckSceneMode(nullptr, first.Get());
    ShowPage(first.Get());
    RunMovesOut();
    ref_ptr<IKCDBNode> second = Page({{"a"}, {"b"}});
    stands->ResetMode();
    ShowPage(second.Get());
    // Two frames at the same time: the first starts the move, the second finds a duration of 0
    // already used up and puts the stand on its target.
    FrameAt(0);
    FrameAt(0);
    EXPECT_EQ(LayerX("b"), 408);
    EXPECT_EQ(LayerOf("b")->GetOpacity(), 255);
    EXPECT_FALSE(stands->IsMoving());
}

// Every stand leaving leaves no slot to share: nothing divides by zero and
// the leavers fade out where they stand.
TEST_F(StandPlacementTest, EveryStandLeavingFadesOutInPlace) {
    ref_ptr<IKCDBNode> first = Page({{"a"}, {"b"}});
    stands->CheckSceneMode(nullptr, first.Get());
    ShowPage(first.Get());
    RunMovesOut();

    ref_ptr<IKCDBNode> empty = Page({});
    stands->ResetMode();
    ShowPage(empty.Get());
    ASSERT_TRUE(stands->IsLeaving("a"));
    ASSERT_TRUE(stands->IsLeaving("b"));
    // The end points equal the resting places, -408 and 408, so just the opacity changes during
    // the leave.
    EXPECT_EQ(MovePoint("a", 1)[0], -408);
    EXPECT_EQ(MovePoint("b", 1)[0], 408);
    EXPECT_EQ(stands->FindMove("b")->kind, kStandMoveLeave);
    FrameAt(0);
    FrameAt(350);
    EXPECT_EQ(LayerOf("a")->GetOpacity(), 127);
    RunMovesOut();
    // A finished leave removes the record as well, so no stand is left once the moves have run
    // out.
    EXPECT_TRUE(stands->GetStands().empty());
}

TEST_F(StandPlacementTest, AStandThePageBringsBackWhileItLeavesStaysAndMovesToItsNewPlace) {
    ref_ptr<IKCDBNode> first = Page({{"a"}, {"b"}});
    stands->CheckSceneMode(nullptr, first.Get());
    ShowPage(first.Get());
    RunMovesOut();

    ref_ptr<IKCDBNode> onlyA = Page({{"a"}});
    stands->ResetMode();
    ShowPage(onlyA.Get());
    ASSERT_TRUE(stands->IsLeaving("b"));
    // The first frame starts the leave and the second carries "b" part of the way out; its
    // position there must be the start of the way back.
    FrameAt(0);
    FrameAt(200);
    const std::int32_t halfWay = LayerX("b");
    ASSERT_GT(halfWay, 408);

    // Same identity: the planes only mark the stand.
    ref_ptr<IKCDBNode> both = Page({{"a"}, {"b"}});
    stands->ResetMode();
    stands->ClearTouched();
    stands->MarkTouched("a");
    // Marking a leaving stand takes it off the leavers and drops its leave move. Had the move
    // stayed, it would have run on and taken the stand at its end.
    stands->MarkTouched("b");
    EXPECT_FALSE(stands->IsLeaving("b"));
    EXPECT_EQ(stands->FindMove("b"), nullptr);
    // Both stands are marked by now, so none is retired, and SetupStands plans the new moves from
    // where the layers are.
    stands->RetireUntouched();
    stands->SetupStands();
    EXPECT_EQ(MovePoint("b", 0)[0], halfWay);
    EXPECT_EQ(MovePoint("b", 1)[0], 408);
    // The stand was there before, so this is a plain move and not an arrival.
    EXPECT_EQ(stands->FindMove("b")->kind, kStandMoveOnly);
    RunMovesOut();
    ASSERT_NE(stands->FindStand("b"), nullptr);
    EXPECT_EQ(LayerX("b"), 408);
    // The leave had begun to fade the stand; the plain move has to bring it back to full opacity.
    EXPECT_EQ(LayerOf("b")->GetOpacity(), 255);
    EXPECT_NE(LayerOf("b")->GetPicture(), nullptr);
}

TEST_F(StandPlacementTest, AReturningStandWithNewClothesCancelsItsLeaveToo) {
    ref_ptr<IKCDBNode> first = Page({{"a"}, {"b"}});
    stands->CheckSceneMode(nullptr, first.Get());
    ShowPage(first.Get());
    RunMovesOut();
    ref_ptr<IKCDBNode> onlyA = Page({{"a"}});
    ShowPage(onlyA.Get());
    ASSERT_TRUE(stands->IsLeaving("b"));

    ref_ptr<IKCDBNode> changed = Page({{"a"}, {"b", "casual"}});
    // Here the stand comes back through SetStand instead of MarkTouched, because the cloth
    // differs. The same name means the same record: its leave is cancelled and the record takes
    // the new cloth.
    stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 1, 0, Slot(changed.Get(), 1));
    EXPECT_FALSE(stands->IsLeaving("b"));
    EXPECT_EQ(stands->FindMove("b"), nullptr);
    EXPECT_EQ(stands->FindStand("b")->cloth, "casual");
}

}  // namespace
