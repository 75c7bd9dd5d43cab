// Popup notices stack at the top right, keep their display time while
// standing still and leave upwards, oldest first, the others moving up.
#include "ui/popup_notice.h"

#include <gtest/gtest.h>

#include "kernel/frame_activity.h"
#include "kernel/if_singleton.h"
#include "sprite/text/text_attrib.h"
#include "sprite/text/text_sprite.h"
#include "ui/common_window_support.h"
#include "tests/ui/common_window_fixture.h"

namespace popup_notice_test {

// Equality and the stream operator below let EXPECT_EQ compare a whole position at once and print
// both coordinates when it fails.
struct Placed {
    std::int32_t x;
    std::int32_t y;
    bool operator==(const Placed&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Placed& p) { return out << "(" << p.x << ", " << p.y << ")"; }

Placed PlaceOf(KLibSprite& sprite) {
    Placed p{0, 0};
    sprite.GetPositionXY(p.x, p.y);
    return p;
}

// Measured, not written as a constant, because the expected places depend on the size each notice
// really has.
std::int32_t HeightOf(KLibSprite& sprite) {
    std::int32_t w = 0, h = 0;
    sprite.GetSize(w, h);
    return h;
}

std::int32_t WidthOf(KLibSprite& sprite) {
    std::int32_t w = 0, h = 0;
    sprite.GetSize(w, h);
    return w;
}

class PopupNoticeTest : public CommonWindowFixture {
protected:
    // The manager hangs under the root so that Frame steps it, and is published as the singleton
    // so that ShowPopup can reach it. The window picture is in place before a notice is built.
    PopupNoticeTest() {
        pictures->pictures["pic/parts/common/cmn_window.png"] =
            MakeWindowPicture(100, 60, KLibRect{10, 10, 90, 50}, KLibRect{20, 20, 80, 40});
        root->AddChild(manager.Get(), 0);
        KLibIfSingleton<AvgPopupMng2>::Set(manager.Get(), IID_AvgPopupMng2);
    }
    // Unpublished before the member reference is released, so the singleton does not outlive the
    // manager it points to.
    ~PopupNoticeTest() override { KLibIfSingleton<AvgPopupMng2>::Set(nullptr, IID_AvgPopupMng2); }

    // Frames every 10 ms from `from` up to and including `to`.
    void FramesUntil(std::uint32_t from, std::uint32_t to) {
        // The last frame falls on `to` only if the distance is a multiple of 10, as from 1020 to
        // 1500.
        for (std::uint32_t t = from; t <= to; t += 10) Frame(t);
    }

    ref_ptr<AvgPopupMng2> manager = ref_ptr<AvgPopupMng2>::New();
};

TEST_F(PopupNoticeTest, TwoNoticesOfOneFrameStackFromTheTopRight) {
    Frame(1000);
    ShowPopup("セーブしました。", 2000, 1001);
    ShowPopup("オートセーブしました。", 2000, 300);
    // Posting alone shows nothing yet; the lists are read after the next frame.
    Frame(1010);
    ASSERT_EQ(manager->GetShown().size(), 2u);
    AvgPopupWindow2& first = *manager->GetShown()[0];
    AvgPopupWindow2& second = *manager->GetShown()[1];
    // The right edge is at 680 whatever the text's width. The first notice starts at 20, and each
    // further one 15 below the bottom of the one above.
    EXPECT_EQ(PlaceOf(first), (Placed{640 - WidthOf(first) + 40, 20}));
    EXPECT_EQ(PlaceOf(second), (Placed{640 - WidthOf(second) + 40, 20 + HeightOf(first) + 15}));
    FramesUntil(1020, 1500);
    EXPECT_EQ(first.GetDisplayTime(), second.GetDisplayTime());
    EXPECT_EQ(first.GetOpacity(), 255);
}

TEST_F(PopupNoticeTest, TheOldestLeavesUpwardsAndTheOthersMoveUpTogether) {
    Frame(1000);
    ShowPopup("一つ目", 100, 300);
    Frame(1010);
    ShowPopup("二つ目", 5000, 300);
    Frame(1020);
    ASSERT_EQ(manager->GetShown().size(), 2u);
    // Held by reference count because the manager drops this notice from its list before the test
    // ends.
    ref_ptr<AvgPopupWindow2> first = manager->GetShown()[0];
    ref_ptr<AvgPopupWindow2> second = manager->GetShown()[1];
    const std::int32_t gap = PlaceOf(*second).y - PlaceOf(*first).y;
    std::uint32_t now = 1030;
    while (!first->IsMoving() && now < 2000) Frame(now += 10);
    ASSERT_TRUE(first->IsMoving());
    EXPECT_TRUE(second->IsMoving());
    const std::int32_t secondFrom = PlaceOf(*second).y;
    while (first->IsMoving()) Frame(now += 10);
    // The move ends with the notice just above the upper edge, its bottom at 0. The other one has
    // risen by exactly the distance between the two, into the place that became free.
    EXPECT_EQ(PlaceOf(*first).y, -HeightOf(*first));
    EXPECT_EQ(PlaceOf(*second).y, secondFrom - gap);
    // A notice that has left no longer reports its time as up; the list is checked one frame
    // later.
    EXPECT_TRUE(first->HasLeft());
    EXPECT_FALSE(first->IsTimeUp());
    Frame(now += 10);
    ASSERT_EQ(manager->GetShown().size(), 1u);
    EXPECT_EQ(manager->GetShown()[0].Get(), second.Get());
}

// Frames may wait longer while nothing changes: a notice says it is busy
// while it moves or fades, and when its display time is up, so it leaves on
// time.
TEST_F(PopupNoticeTest, ANoticeLeavesAtTheFrameItIsDueNotAQuietWaitLater) {
    Frame(1000);
    ShowPopup("一つ目", 300, 300);
    std::uint32_t now = 1000;
    // Discards what earlier frames noted, so that the loop judges only its own frames.
    frame_activity::Take();
    frame_activity::Noted noted;
    // Runs until a frame is no longer busy and names a due time, which means that the fade in is
    // over and only the display time is running.
    do {
        Frame(now += 10);
        noted = frame_activity::Take();
    } while ((noted.busy || noted.dueInMs == frame_activity::kNothingDue) && now < 2000);
    ASSERT_EQ(manager->GetShown().size(), 1u);
    ref_ptr<AvgPopupWindow2> notice = manager->GetShown()[0];
    ASSERT_FALSE(notice->IsMoving());
    ASSERT_LE(noted.dueInMs, 300u);
    // The due time is relative to the frame just run, so adding it to that frame's clock gives the
    // absolute moment.
    const std::uint32_t due = now + noted.dueInMs;
    Frame(due - 1);
    EXPECT_FALSE(notice->IsMoving()) << "not before its time";
    // An early frame has to announce the remaining wait again, or the next frame could come too
    // late.
    EXPECT_NE(frame_activity::Take().dueInMs, frame_activity::kNothingDue);
    // Run twice at the same clock time, so a reaction that needs one more frame still counts as on
    // time.
    Frame(due);
    Frame(due);
    EXPECT_TRUE(notice->IsMoving());
    EXPECT_TRUE(frame_activity::Take().busy);
}

TEST_F(PopupNoticeTest, ANoticePostedWhileOthersMoveWaitsThenGoesBelowTheNewest) {
    Frame(1000);
    // A display time of 0 makes this one leave while the second stays, which gives a move during
    // which the third can be posted.
    ShowPopup("一つ目", 0, 300);
    ShowPopup("二つ目", 5000, 300);
    std::uint32_t now = 1000;
    Frame(now += 10);
    ASSERT_EQ(manager->GetShown().size(), 2u);
    while (!manager->GetShown()[0]->IsMoving() && now < 2000) Frame(now += 10);
    ASSERT_TRUE(manager->GetShown()[0]->IsMoving());
    ShowPopup("三つ目", 5000, 300);
    Frame(now += 10);
    // Not placed yet: the places below are still changing, so it waits until the move is over.
    EXPECT_EQ(manager->GetWaiting().size(), 1u);
    while (!manager->GetWaiting().empty() && now < 3000) Frame(now += 10);
    ASSERT_EQ(manager->GetShown().size(), 2u);
    // The first notice is gone by now, so index 0 is the second one, settled at the top place of
    // 20.
    AvgPopupWindow2& newest = *manager->GetShown()[0];
    AvgPopupWindow2& third = *manager->GetShown()[1];
    EXPECT_EQ(PlaceOf(third).y, PlaceOf(newest).y + HeightOf(newest) + 15);
    EXPECT_EQ(PlaceOf(newest).y, 20);
}

TEST_F(PopupNoticeTest, MoveAndFadeTimesFollowTheScreenEffect) {
    struct Case {
        const char* effect;
        std::int32_t moveBound;  // y reaches the end here; the move ends after the unrounded time
        std::uint32_t moveEndsAfter;
        std::int32_t fadeBound;
    };
    const Case cases[] = {{"none", 2, 3, 2}, {"high", 50, 51, 40}, {"normal", 250, 251, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        SetScreenEffect(c.effect);
        // Built anew for each effect and hung straight on the root, so only the calls below move
        // it and not the manager.
        auto notice = ref_ptr<AvgPopupWindow2>::New("お知らせ", 5000);
        notice->SetPositionXYZ(10, 100, 0);
        root->AddChild(notice.Get(), 300);
        Frame(1000);
        // The clock is moved on before the move and the fade start, so that the frame at 2000 sees
        // no elapsed time for either.
        clock->SetTime(2000);
        notice->MoveTo(0);
        notice->StartFadeIn();
        Frame(2000);
        EXPECT_EQ(PlaceOf(*notice).y, 100);
        EXPECT_EQ(notice->GetOpacity(), 0);
        Frame(2000 + static_cast<std::uint32_t>(c.fadeBound / 2));
        // Half of the fade gives 255 * 20 / 40 = 127.5 for "high", cut to 127; the other two
        // effects give the same.
        EXPECT_EQ(notice->GetOpacity(), static_cast<std::uint8_t>(255.0f * (c.fadeBound / 2) / c.fadeBound));
        Frame(2000 + static_cast<std::uint32_t>(c.moveBound));
        EXPECT_EQ(PlaceOf(*notice).y, 0);
        EXPECT_TRUE(notice->IsMoving());
        Frame(2000 + c.moveEndsAfter);
        // The fade is never longer than the move, so the opacity is full by this frame as well.
        EXPECT_FALSE(notice->IsMoving());
        EXPECT_EQ(notice->GetOpacity(), 255);
        root->Clear();
    }
}

TEST_F(PopupNoticeTest, ADisplayTimeOfZeroExpiresInTheFirstFrameThatShowsTime) {
    Frame(1000);
    ShowPopup("すぐ消える", 0, 300);
    Frame(1000);  // placed
    ASSERT_EQ(manager->GetShown().size(), 1u);
    AvgPopupWindow2& notice = *manager->GetShown()[0];
    Frame(1000);  // its first frame: the display time starts, at 0
    // No time has passed since the display time started, and 0 elapsed does not yet use up a time
    // of 0. One millisecond more does.
    Frame(1000);
    EXPECT_FALSE(notice.IsMoving());
    Frame(1001);
    EXPECT_TRUE(notice.IsMoving());
}

TEST_F(PopupNoticeTest, ShowPopupBeforeThePublicationDisablesNotices) {
    KLibIfSingleton<AvgPopupMng2>::Set(nullptr, IID_AvgPopupMng2);
    ShowPopup("見えない", 1000, 300);
    GetInterfaceMng()->RegisterInstance(IID_AvgPopupMng2, manager.Get());
    // Registering the manager with the interface manager does not bring notices back after a call
    // that found none; this one is dropped as well.
    ShowPopup("これも見えない", 1000, 300);
    Frame(1000);
    EXPECT_TRUE(manager->GetShown().empty());
    EXPECT_TRUE(manager->GetWaiting().empty());
    // Withdrawn here because the fixture's destructor only resets the singleton.
    GetInterfaceMng()->RegisterInstance(IID_AvgPopupMng2, nullptr);
}

// The game's default text style, both font sets switched to the common one
// (the default sets left in place would draw the notice in the wrong font).
TEST_F(PopupNoticeTest, TheTextIsInTheCommonFontSet) {
    // Built without a root or a frame, so the font must be complete as soon as the constructor
    // returns.
    AvgPopupWindow2 notice("セーブしました。", 1000);
    ASSERT_NE(notice.GetTextSprite(), nullptr);
    const KLibTextFontDesc* font = notice.GetTextSprite()->GetFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fixedPitch, 0);
    EXPECT_EQ(font->lineGap, 14);
    EXPECT_EQ(font->fontSet, FontSet_Common);
    EXPECT_EQ(font->rubyFontSet, FontSet_Common);
    EXPECT_EQ(font->face, "ＭＳ Ｐ明朝");
    EXPECT_EQ(font->rubyFace, "ＭＳ Ｐ明朝");
}

}  // namespace popup_notice_test
