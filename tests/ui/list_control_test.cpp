// The scrolling list under the real root job: its grid of rows and columns,
// what it hides, animated steps and jumps, the event queue, a second
// provider, the focus it scrolls into view, and the arrows and thumb that
// report into its queue.
#include "ui/list_control.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/button_pictures.h"
#include "tests/ui/ui_frame_fixture.h"
#include "sprite/picture/sprite_bg.h"
#include "ui/list_parts.h"
#include "ui/scroll_pick.h"

namespace {

// An item of a fixed size, prepared on the main thread only.
class SizedItem final : public AvgListParts {
public:
    // The size is set at construction because the list derives its columns and rows from it.
    SizedItem(std::int32_t width, std::int32_t height) : AvgListParts(nullptr) { SetSize(width, height); }
    bool CanStartRealize() override { return false; }
};

// MakeCallback binds an object and a member function, so the store is wrapped in an object that
// can hand it out. The provider points at the holder, which therefore has to outlive the list.
struct StoreHolder {
    AvgListItemContainer* Store() { return &store; }
    AvgListItemContainer store;
};

class ListControlTest : public UiFrameFixture {
protected:
    // The view and the clipping area are both 600 by 400 at the origin; the expected numbers in
    // the tests below count from there.
    ListControlTest() {
        list->viewRect = KLibRect{0, 0, 600, 400};
        list->clipRect = KLibRect{0, 0, 600, 400};
        root->AddChild(list.Get(), 0);
    }
    // The lists go before the stores their providers point into.
    ~ListControlTest() override { root->Clear(); }
    // Appends to what the store already holds, so a test that wants to start over resizes it to 0
    // first.
    void Fill(std::int32_t count, std::int32_t width, std::int32_t height) {
        for (std::int32_t i = 0; i < count; ++i) holder.store.AddItem(ref_ptr<SizedItem>::New(width, height).Get());
    }
    // Called after Fill: the column count and content length can be read right after the provider
    // is set, and they come from the items present then.
    void TakeIn() {
        auto provider = MakeCallback(&holder, &StoreHolder::Store);
        list->SetItemProvider(provider.Get());
    }
    // The index must name an occupied slot, since the item is used without a null test.
    KLibPoint PositionOf(std::int32_t index) {
        KLibPoint p;
        holder.store.GetItemAt(index)->GetPositionXY(p.x, p.y);
        return p;
    }
    // Frames 16 ms apart until the animation has ended.
    void RunScroll() {
        // Stops after 100 frames, 1600 ms of test time, so an animation that never ends shows up
        // as a failed expectation instead of a hang.
        for (int n = 0; n < 100 && list->GetScrollState() != AvgListControl::kScrollIdle; ++n) Frame(m_ms += 16);
    }

    // Declared before the list, so that it is destroyed after it: members go in reverse order.
    StoreHolder holder;
    ref_ptr<AvgListControl> list = ref_ptr<AvgListControl>::New();
    std::uint32_t m_ms = 1000;
};

TEST_F(ListControlTest, ColumnsComeFromTheFirstItemAndAtLeastOne) {
    struct Case {
        const char* label;
        std::int32_t width;
        bool emptyFirstSlot;
        std::int32_t columns;
    };
    // Neighbouring items are 10 pixels apart. Three of 180 take 3 * 180 + 2 * 10 = 560 of the 600
    // pixels; a fourth would need 750.
    const Case cases[] = {
        {"items 180 in a 600 view", 180, false, 3},
        {"items wider than the view", 700, false, 1},
        {"items without width", 0, false, 1},
        {"an empty slot 0", 180, true, 1},
    };
    for (const Case& c : cases) {
        StoreHolder local;
        // Makes slot 0 exist without an item, so there is no width to divide the view by.
        if (c.emptyFirstSlot) local.store.SetItem(0, nullptr);
        for (int i = 0; i < 4; ++i) local.store.AddItem(ref_ptr<SizedItem>::New(c.width, 100).Get());
        auto other = ref_ptr<AvgListControl>::New();
        other->viewRect = KLibRect{0, 0, 600, 400};
        other->clipRect = other->viewRect;
        auto provider = MakeCallback(&local, &StoreHolder::Store);
        other->SetItemProvider(provider.Get());
        EXPECT_EQ(other->GetColumnCount(), c.columns) << c.label;
        // Nothing is checked afterwards; the call makes the layout run over items without width
        // and over an empty slot.
        other->Layout();
    }
}

TEST_F(ListControlTest, RowsAndColumnsDownwardOrUpwardWhenReversed) {
    struct Case {
        std::int32_t index;
        KLibPoint normal;
        KLibPoint reversed;
    };
    // A column is 180 + 10 = 190 wide and a row 100 + 10 = 110 high. Reversed, row r starts at 400
    // - 100 - 110 * r, so item 6 in row 2 lies at 80.
    const Case cases[] = {
        {0, {0, 0}, {0, 300}},   {1, {190, 0}, {190, 300}}, {2, {380, 0}, {380, 300}},
        {3, {0, 110}, {0, 190}}, {6, {0, 220}, {0, 80}},
    };
    for (const bool reversed : {false, true}) {
        // Drops the items of the previous round, so that the indices start at 0 again.
        holder.store.Resize(0);
        auto fresh = ref_ptr<AvgListControl>::New();
        fresh->viewRect = list->viewRect;
        fresh->clipRect = list->clipRect;
        fresh->reversed = reversed;
        // The old list leaves the root before its successor enters, so that only one list under
        // the root works on the store.
        list->Detach();
        list = fresh;
        root->AddChild(list.Get(), 0);
        Fill(7, 180, 100);
        TakeIn();
        list->Layout();
        EXPECT_EQ(list->GetContentLength(), 320);  // three rows, two gaps
        for (const Case& c : cases) {
            const KLibPoint expected = reversed ? c.reversed : c.normal;
            EXPECT_EQ(PositionOf(c.index).x, expected.x) << c.index << " reversed " << reversed;
            EXPECT_EQ(PositionOf(c.index).y, expected.y) << c.index << " reversed " << reversed;
        }
    }
}

TEST_F(ListControlTest, QuickStepsAddUpFromTheTargetAndAShortContentGoesBackTo0) {
    Fill(20, 600, 100);  // content 2190, range 0 .. 1790
    TakeIn();
    Frame(m_ms);
    // A step is 40 pixels. No frame runs between the calls, so the position has not moved yet;
    // counting from it instead of the target would end at 40, not 120.
    list->ScrollDown(1);
    list->ScrollDown(1);
    list->ScrollDown(1);
    EXPECT_EQ(list->GetScrollTarget(), 120);
    RunScroll();
    EXPECT_EQ(list->GetScrollPosition(), 120);
    // Two steps back from 120 leave 120 - 80 = 40.
    list->ScrollUp(2);
    RunScroll();
    EXPECT_EQ(list->GetScrollPosition(), 40);

    holder.store.Resize(3);  // 320: shorter than the view
    list->Layout();
    // 320 pixels in a view of 400 leave no range, so steps either way and a jump to 200 must all
    // aim at 0.
    for (int call = 0; call < 3; ++call) {
        if (call == 0) list->ScrollDown(1);
        if (call == 1) list->ScrollUp(1);
        if (call == 2) list->ScrollTo(200);
        EXPECT_EQ(list->GetScrollTarget(), 0) << call;
        RunScroll();
        EXPECT_EQ(list->GetScrollPosition(), 0) << call;
    }
}

TEST_F(ListControlTest, ReversedScrollingUpRaisesThePosition) {
    list->reversed = true;
    Fill(20, 600, 100);
    TakeIn();
    // Reversed items run upward from the bottom edge, so scrolling up leads away from item 0 and
    // counts positive.
    list->ScrollUp(1);
    EXPECT_EQ(list->GetScrollTarget(), 40);
}

TEST_F(ListControlTest, AJumpOfDuration0ArrivesAtOnceAndEndsInTheNextLaterFrame) {
    list->scrollToTime = 0;
    Fill(20, 600, 100);
    TakeIn();
    Frame(m_ms);
    list->ScrollTo(300);
    Frame(m_ms);  // elapsed 0
    EXPECT_EQ(list->GetScrollPosition(), 300);
    // The position is already at the target, but the state stays animating until a frame with a
    // later time.
    EXPECT_EQ(list->GetScrollState(), AvgListControl::kScrollAnimating);
    Frame(m_ms + 1);
    // Finished is a state of its own that shows for one frame before idle.
    EXPECT_EQ(list->GetScrollState(), AvgListControl::kScrollFinished);
    Frame(m_ms + 2);
    EXPECT_EQ(list->GetScrollState(), AvgListControl::kScrollIdle);
}

TEST_F(ListControlTest, AnItemEndingOnTheClippingTopIsStillVisible) {
    Fill(20, 600, 100);
    TakeIn();
    list->scrollToTime = 0;
    // At position 100 item n starts at 110 * n - 100. Item 0 touches the clipping edge at 0, and
    // the edge itself still counts as visible.
    list->ScrollTo(100);  // item 0 from -100 to 0
    Frame(m_ms);
    EXPECT_TRUE(holder.store.GetItemAt(0)->IsVisible());
    EXPECT_EQ(list->GetFirstVisible(), 0);
    EXPECT_EQ(list->GetLastVisible(), 4);  // item 4 starts at 340, item 5 at 450
    // One pixel further item 0 ends at -1 and is hidden.
    list->ScrollTo(101);
    Frame(m_ms + 1);
    EXPECT_FALSE(holder.store.GetItemAt(0)->IsVisible());
    EXPECT_EQ(list->GetFirstVisible(), 1);
}

TEST_F(ListControlTest, TheQueueGivesRecordsInOrderAndLeavesTheCallersRecordWhenEmpty) {
    AvgUICallbackStatus mine;
    // Values that differ from the defaults, so that a failed pop writing into the record would be
    // noticed.
    mine.name = "mine";
    mine.index = 4;
    EXPECT_EQ(list->PeekEventName(), "");
    EXPECT_FALSE(list->PopEvent(mine));
    EXPECT_EQ(mine.name, "mine");
    EXPECT_EQ(mine.index, 4);
    AvgUICallbackStatus first;
    first.name = "btn_up";
    AvgUICallbackStatus second;
    second.name = "scr_pick";
    second.values = {30};
    list->PushEvent(first);
    list->PushEvent(second);
    // Peeking leaves the record in the queue; the pop below still gets it.
    EXPECT_EQ(list->PeekEventName(), "btn_up");
    ASSERT_TRUE(list->PopEvent(mine));
    EXPECT_EQ(mine.name, "btn_up");
    // The default -1 replaces the 4 set above: a pop overwrites the caller's whole record.
    EXPECT_EQ(mine.index, -1);
    ASSERT_TRUE(list->PopEvent(mine));
    EXPECT_EQ(mine.values, std::vector<std::int32_t>{30});
    EXPECT_FALSE(list->PopEvent(mine));
}

TEST_F(ListControlTest, ASecondProviderKeepsTheFirstAndTakesItsItemsInAgain) {
    Fill(3, 600, 100);
    TakeIn();
    EXPECT_EQ(list->GetContentLength(), 320);
    StoreHolder other;
    other.store.AddItem(ref_ptr<SizedItem>::New(600, 50).Get());
    auto second = MakeCallback(&other, &StoreHolder::Store);
    list->SetItemProvider(second.Get());
    // 320 is three items of 100 with two gaps of 10; the single item of the other store would have
    // given 50.
    EXPECT_EQ(list->GetItemContainer(), &holder.store);
    EXPECT_EQ(list->GetContentLength(), 320);  // counted again from 0, not added
}

TEST_F(ListControlTest, FocusAtOnceWhenVisibleOrAfterScrollingTheHiddenPart) {
    Fill(20, 600, 100);
    TakeIn();
    // A duration above 0 keeps the scroll running, so that the state before its arrival can be
    // checked.
    list->scrollToTime = 100;
    Frame(m_ms);
    // Item 1 covers 110 to 210, wholly inside the view, so the focus arrives within the call.
    list->FocusItem(1, true);
    EXPECT_TRUE(holder.store.GetItemAt(1)->HasFocus());

    list->FocusItem(3, true);  // 330 .. 430: 30 below the view
    EXPECT_EQ(list->GetScrollTarget(), 30);
    // The focus waits for the end of the scroll; it is given once the item is fully in view.
    EXPECT_FALSE(holder.store.GetItemAt(3)->HasFocus());
    RunScroll();
    EXPECT_EQ(list->GetScrollPosition(), 30);
    EXPECT_TRUE(holder.store.GetItemAt(3)->HasFocus());
}

TEST_F(ListControlTest, ArrowsAndThumbReportIntoTheQueueAndTheThumbFollowsThePosition) {
    Fill(20, 600, 100);  // values 0 .. 1790
    TakeIn();
    ref_ptr<IKBg> arrow = MakeStateStrip(30, 20, {{"off"}, {"on"}});
    AvgUICallbackStatus down;
    down.name = "btn_down";
    list->AddScrollButton(610, 380, arrow.Get(), down);
    ref_ptr<IKBg> thumbPicture = MakeStateStrip(20, 30, {{"off"}, {"on"}});
    AvgUICallbackStatus pick;
    pick.name = "scr_pick";
    list->SetScrollPick(thumbPicture.Get(), KLibRect{610, 20, 630, 380}, pick);

    Frame(m_ms);
    // The pointer lies 5 pixels inside the arrow's corner at 610, 380. It rests there for one
    // frame before the button goes down in the next, so hovering and pressing are seen separately.
    MovePointer(615, 385);
    Frame(m_ms += 16);
    mouse->leftBits = 0x1;
    Frame(m_ms += 16);
    EXPECT_EQ(list->PeekEventName(), "btn_down");

    list->scrollToTime = 0;
    // 1790 is the end of the range, which puts the thumb at the end of its track: 380 - 30 = 350.
    list->ScrollTo(1790);
    RunScroll();
    std::int32_t x = 0;
    std::int32_t y = 0;
    list->GetScrollPick()->GetPositionXY(x, y);
    EXPECT_EQ(x, 610);
    EXPECT_EQ(y, 350);  // the track's end less the 30-pixel thumb
    // Hiding through the list has to reach the thumb as well, which is a separate control beside
    // it.
    list->SetVisibleAll(false);
    EXPECT_FALSE(list->GetScrollPick()->IsVisible());
}

}  // namespace
