// The engine list: layout, filters, scrolling and the state names as plain
// operations with Refresh called by hand; then pointer, keys, drags and the
// attached slider under the real root job with scripted input.
#include "ui/basic_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/input.h"
#include "tests/ui/ui_frame_fixture.h"

namespace {

// Records what the list told its owner.
class RecordingList final : public KLibBasicList {
public:
    RecordingList(const KLibSize* cell, std::int32_t columns) : KLibBasicList(cell, columns) {}
    void OnConfirm(std::int32_t id) override { log += "confirm " + std::to_string(id) + " "; }
    void OnConfirmDisabled(std::int32_t id) override { log += "disabled " + std::to_string(id) + " "; }
    void OnItemMoved(std::int32_t id) override { log += "moved " + std::to_string(id) + " "; }
    std::string log;
};

// Hides the even ids (and 7 when asked) and orders the rest from the largest.
class OddFirstFilter final : public KLibCounted<KLibBasicListFilter> {
public:
    explicit OddFirstFilter(bool hideSeven) : m_hideSeven(hideSeven) {}
    HRESULT QueryInterface(const IID&, void** out) override {
        *out = nullptr;
        return E_FAIL;
    }
    // With m_hideSeven set, 7 is the one id hidden and the even ids stay; without it the even ids
    // go.
    bool IsFiltered(std::uint32_t id) override { return m_hideSeven ? id == 7 : id % 2 == 0; }
    // A strict order, as sorting needs: equal ids answer false both ways.
    bool Less(std::uint32_t a, std::uint32_t b) override { return a > b; }

private:
    bool m_hideSeven;
};

// Cells of this size put index i at x = i % columns * 100 and y = i / columns * 50, which the
// expected positions and pointer targets below rely on.
constexpr KLibSize kCell{100, 50};

// The scroll timer reads the frame clock, which the fixture publishes.
class BasicListModel : public UiFrameFixture {};

// Ids run from 0 and equal the indices until a move or a filter changes the order. No Refresh is
// called here, so the caller must call it, or run frames, before reading the layout.
ref_ptr<RecordingList> MakeList(std::int32_t items, std::int32_t columns = 3, KLibSize view = {300, 100}) {
    auto list = ref_ptr<RecordingList>::New(&kCell, columns);
    list->SetSize(view.width, view.height);
    for (std::int32_t id = 0; id < items; ++id) list->AddItem(static_cast<std::uint32_t>(id), nullptr);
    return list;
}

// Walks the indices up to GetCount, so items hidden by a filter are left out.
std::vector<std::int32_t> Order(KLibBasicList& list) {
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < list.GetCount(); ++i) ids.push_back(list.GetIdAt(i));
    return ids;
}

TEST_F(BasicListModel, ColumnsAreAtLeastOneAndCellsFollowTheGrid) {
    // Zero columns count as one: two items stack to 100 x 100. The -4 below ends the same way.
    auto one = ref_ptr<RecordingList>::New(&kCell, 0);
    one->AddItem(1, nullptr);
    one->AddItem(2, nullptr);
    one->Refresh(false);
    EXPECT_EQ(one->GetContentSize().width, 100);
    EXPECT_EQ(one->GetContentSize().height, 100);
    one->SetLayout(&kCell, -4);
    one->Refresh(false);
    EXPECT_EQ(one->GetContentSize().width, 100);

    ref_ptr<RecordingList> list = MakeList(5);
    list->Refresh(false);
    EXPECT_EQ(list->GetContentSize().width, 300);
    EXPECT_EQ(list->GetContentSize().height, 100);
    // Index 4 in three columns is column 4 % 3 = 1 and row 4 / 3 = 1, hence (100, 50).
    EXPECT_EQ(list->FindItem(4)->x, 100);
    EXPECT_EQ(list->FindItem(4)->y, 50);
}

TEST_F(BasicListModel, FiltersHideAndSortAndTheirRemovalShowsEveryItemOnce) {
    ref_ptr<RecordingList> list = MakeList(6);
    list->MoveItem(5, 0);
    list->Refresh(false);
    ref_ptr<OddFirstFilter> odd = ref_ptr<OddFirstFilter>::New(false);
    list->SetFilter(odd.Get());
    list->Refresh(false);
    EXPECT_EQ(Order(*list), (std::vector<std::int32_t>{5, 3, 1}));
    // The removal shows at once, without a Refresh. Item 5 is last again although MoveItem had put
    // it first, so the earlier move does not come back.
    list->SetFilter(nullptr);
    EXPECT_EQ(Order(*list), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));

    ref_ptr<RecordingList> seven = MakeList(9, 3, {300, 150});
    seven->Refresh(false);
    const KLibSpriteParts* parts = seven->FindItem(7)->parts.Get();
    ASSERT_NE(parts, nullptr);
    ref_ptr<OddFirstFilter> hideSeven = ref_ptr<OddFirstFilter>::New(true);
    seven->SetFilter(hideSeven.Get());
    seven->Refresh(false);
    // For a hidden id GetIndex gives the count, here 8, which is one past the last valid index;
    // check for it before using the result.
    EXPECT_EQ(seven->GetIndex(7), seven->GetCount());
    // A filtered item keeps its parts as a child of the list, and they are just made invisible.
    EXPECT_EQ(const_cast<KLibSpriteParts*>(parts)->GetParent(), seven.Get());
    EXPECT_FALSE(const_cast<KLibSpriteParts*>(parts)->IsVisible());
}

TEST_F(BasicListModel, ScrollingIsClampedAndAnimatedOnlyWithinTheLargestDistance) {
    ref_ptr<RecordingList> list = MakeList(5, 3, {300, 60});
    list->Refresh(false);
    // Five items make two rows, 100 high, in a view of 60, so y stops at 100 - 60 = 40; the
    // negative x stops at 0.
    list->ScrollTo({-5, 1000}, false);
    EXPECT_EQ(list->GetScrollPosition().x, 0);
    EXPECT_EQ(list->GetScrollPosition().y, 40);
    list->SetScrollAxes(false, true);
    list->ScrollTo({-5, 0}, false);
    EXPECT_EQ(list->GetScrollPosition().y, 0);

    ref_ptr<RecordingList> tall = MakeList(9, 3, {300, 50});  // content 300 x 150
    tall->Refresh(false);
    // The 50 is the largest distance that is animated: a scroll by 40 moves the target and leaves
    // the position to follow, while one by 60 sets the position directly.
    tall->SetScrollAnimation(230, 50);
    tall->ScrollBy(0, 40, true);
    EXPECT_EQ(tall->GetScrollPosition().y, 0);  // eased from here
    EXPECT_EQ(tall->GetScrollTarget().y, 40);
    // Back to the top without animation, so that the next distance is measured from 0 again.
    tall->ScrollTo({0, 0}, false);
    tall->ScrollBy(0, 60, true);
    EXPECT_EQ(tall->GetScrollPosition().y, 60);  // too far: a jump
}

TEST_F(BasicListModel, TheSelectionIsKeptInsideTheViewByTheMargin) {
    ref_ptr<RecordingList> list = MakeList(12, 3, {300, 60});  // rows at 0, 50, 100, 150
    list->SetScrollAnimation(0, 0);
    list->Refresh(false);
    // Item 7 is in row 2, from y 100 to 150. The largest scroll is 200 - 60 = 140, so the expected
    // 110 is not a clamped value.
    list->SetSelect(7);
    list->Refresh(false);
    list->StepScroll();
    // Its bottom (150) comes 20 inside the view's bottom.
    EXPECT_EQ(list->GetScrollPosition().y, 150 - 60 + 20);
    // A cell taller than the inner view sticks out at both ends: no scroll.
    ref_ptr<RecordingList> small = MakeList(9, 3, {300, 40});
    small->SetScrollAnimation(0, 0);
    small->Refresh(false);
    small->ScrollTo({0, 45}, false);
    // Item 4 spans y 50 to 100. The view shows 45 to 85, and a margin of 20 at both ends leaves
    // nothing but the line at 65. The cell passes it on both sides, so moving either way would
    // gain nothing.
    small->SetSelect(4);
    small->Refresh(false);
    EXPECT_EQ(small->GetScrollTarget().y, 45);
}

TEST_F(BasicListModel, PartsShowTheItemsStatesAndTheDefaultPartsTheirOpacity) {
    ref_ptr<RecordingList> list = MakeList(3);
    list->SetItemEnable(1, false);
    list->SetSelect(1);
    list->SetConfirm(2);
    list->Refresh(false);
    KLibSpriteParts* disabled = list->FindItem(1)->parts.Get();
    KLibSpriteParts* confirmed = list->FindItem(2)->parts.Get();
    EXPECT_TRUE(disabled->HasPart("disable") && disabled->HasPart("select"));
    EXPECT_TRUE(confirmed->HasPart("confirm") && !confirmed->HasPart("focus"));
    // With true the parts are drawn as disabled although item 2 itself was not disabled; the
    // confirm part stays beside it.
    list->Refresh(true);
    EXPECT_TRUE(confirmed->HasPart("confirm") && confirmed->HasPart("disable"));

    BasicListDefaultParts parts;
    // The object lives on the stack. This extra reference keeps its count from dropping to zero,
    // where a counted object would delete itself.
    parts.AddRef();
    parts.SetParts("focus|select");
    // The opacity is read after Exec, which brings the picture in line with the parts just set.
    parts.Exec();
    EXPECT_EQ(parts.PictureSprite()->GetOpacity(), 240);
    parts.SetParts("");
    parts.Exec();
    EXPECT_EQ(parts.PictureSprite()->GetOpacity(), 140);
}

TEST_F(BasicListModel, TipTextsAndRemovals) {
    ref_ptr<RecordingList> list = MakeList(3);
    // The id -1 stands for the list itself, so its text is the one GetTipText answers.
    list->SetItemTipText(-1, "一覧");
    EXPECT_STREQ(list->GetTipText(0), "一覧");
    EXPECT_EQ(list->SetItemTipText(-1, nullptr), S_OK);
    // Once cleared, the same text reads as empty through GetItemTipText but as null through
    // GetTipText.
    EXPECT_STREQ(list->GetItemTipText(-1), "");
    EXPECT_EQ(list->GetTipText(0), nullptr);
    EXPECT_EQ(list->SetItemTipText(99, "x"), E_FAIL);

    list->SetSelect(2);
    list->SetConfirm(2);
    // Removing the items also drops the selection and the confirmation; GetConfirm then writes -1
    // to its output, and GetSelect accepts a null one.
    list->RemoveAllItems();
    std::int32_t id = 0;
    EXPECT_FALSE(list->GetConfirm(&id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(list->GetSelect(nullptr));
    EXPECT_EQ(list->GetIdAt(0), -1);
}

struct NeighbourCase {
    std::int32_t from, direction;
    bool wrap;
    std::int32_t expected;
};

TEST_F(BasicListModel, NeighboursInAGridOfSevenInThreeColumns) {
    ref_ptr<RecordingList> list = MakeList(7);
    list->Refresh(false);
    // Directions follow the number pad: 2 down, 4 left, 6 right, 8 up. The rows are 0 1 2, 3 4 5
    // and 6. Without wrap a step off the grid stays put. With wrap it stays in its row or column:
    // 2 goes right to 0, and 1 goes up to 4, the last item of its column, as there is no 7.
    const NeighbourCase cases[] = {{2, 6, false, 2}, {5, 2, false, 5}, {1, 8, false, 1}, {2, 6, true, 0},
                                   {5, 2, true, 2},  {1, 8, true, 4},  {6, 4, true, 6},  {6, 6, true, 6},
                                   {4, 8, false, 1}, {3, 4, false, 3}};
    for (const NeighbourCase& c : cases)
        EXPECT_EQ(list->GetNeighbourIndex(c.from, c.direction, c.wrap), c.expected)
            << c.from << " " << c.direction << " " << c.wrap;
    // A point outside the cells gives the count, 7, as the index.
    EXPECT_EQ(list->GetIndexAt({-1, 0}), 7);
    EXPECT_EQ(list->GetIndexAt({150, 60}), 4);
}

// --- Under the root job ---

constexpr std::uint32_t kDown = 0x111;

class BasicListInputTest : public UiFrameFixture {
protected:
    // Puts the list at the origin, so pointer positions equal list positions while it is
    // unscrolled. The pointer rests over the first cell, and the two frames do the layout that the
    // model tests ask for with Refresh.
    ref_ptr<RecordingList> Place(std::int32_t items, KLibSize view = {300, 100}) {
        ref_ptr<RecordingList> list = MakeList(items, 3, view);
        list->SetPositionXYZ(0, 0, 0);
        root->AddChild(list.Get(), 0);
        MovePointer(10, 10);
        Frame();
        Frame();
        return list;
    }
    void Press(std::uint32_t action) {
        keyboard->actions[action] = kDown;
        Frame();
        Frame();
    }
    std::int32_t Selected(KLibBasicList& list) {
        std::int32_t id = -1;
        list.GetSelect(&id);
        return id;
    }
};

TEST_F(BasicListInputTest, PageDownMovesByTheRowsTheViewHolds) {
    ref_ptr<RecordingList> list = Place(15, {300, 130});
    list->SetSelect(0);
    Frame();
    // A view of 130 holds two whole rows of 50, so the selection goes from 0 to 0 + 2 * 3 = 6.
    Press(0x22);
    EXPECT_EQ(Selected(*list), 6);  // two rows of three
    // A view of 30 holds no whole row, yet a page still moves by one, or the key would do nothing.
    ref_ptr<RecordingList> small = MakeList(15, 3, {300, 30});
    root->Clear();
    small->SetPositionXYZ(0, 0, 0);
    root->AddChild(small.Get(), 0);
    MovePointer(11, 11);
    Frame();
    Frame();
    small->SetSelect(0);
    Frame();
    Press(0x22);
    EXPECT_EQ(Selected(*small), 3);  // one row
}

TEST_F(BasicListInputTest, ClicksConfirmEnabledItemsOnlyAndAConfirmedItemBlocksSelection) {
    ref_ptr<RecordingList> list = Place(6);
    list->SetItemEnable(4, false);
    MovePointer(150, 60);  // item 4
    Frame();
    // A click is a press (0x1) and a release (0x2), with a frame after each so that the list sees
    // both.
    mouse->leftBits = 0x1;
    Frame();
    mouse->leftBits = 0x2;
    Frame();
    EXPECT_EQ(list->log, "disabled 4 ");
    std::int32_t confirmed = -1;
    // A click on a disabled item reports to OnConfirmDisabled and leaves nothing confirmed.
    EXPECT_FALSE(list->GetConfirm(&confirmed));

    MovePointer(250, 60);  // item 5
    Frame();
    mouse->leftBits = 0x1;
    Frame();
    mouse->leftBits = 0x2;
    Frame();
    EXPECT_TRUE(list->GetConfirm(&confirmed));
    EXPECT_EQ(confirmed, 5);
    // Confirmed: the pointer and the keys select nothing.
    MovePointer(50, 10);
    Frame();
    // The pointer is over item 0 and the key would go left from 5, so a selection still at 5 shows
    // that both were refused.
    Press(kActionLeft);
    EXPECT_EQ(Selected(*list), 5);
    // Emptied, the list takes input again.
    list->RemoveAllItems();
    list->AddItem(8, nullptr);
    list->AddItem(9, nullptr);
    Frame();
    MovePointer(150, 10);
    Frame();
    // The pointer is over index 1, which now holds id 9: after the refill ids and indices differ.
    EXPECT_EQ(Selected(*list), 9);
}

TEST_F(BasicListInputTest, DragsReorderOverTheGridAndRestoreOutsideIt) {
    ref_ptr<RecordingList> list = Place(6);
    list->SetReorderEnable(true);
    // Exactly 10 pixels: still a press, released as a click.
    MovePointer(50, 10);
    Frame();
    mouse->leftBits = 0x1;
    Frame();
    MovePointer(60, 10);
    Frame();
    mouse->leftBits = 0x2;
    Frame();
    EXPECT_EQ(list->log, "confirm 0 ");
    // The click above confirmed item 0, and a confirmed item blocks input, so it is cleared before
    // the drag.
    list->SetConfirm(-1);
    list->log.clear();

    // Item 0 dragged onto item 2's cell and released there.
    MovePointer(50, 10);
    Frame();
    mouse->leftBits = 0x1;
    Frame();
    MovePointer(240, 10);  // the drag begins
    Frame();
    MovePointer(250, 12);  // and moves over item 2's cell
    Frame();
    mouse->leftBits = 0x2;
    Frame();
    // The dragged item takes the index of the cell it is over, and 1 and 2 move up to fill the
    // gap.
    EXPECT_EQ(Order(*list), (std::vector<std::int32_t>{1, 2, 0, 3, 4, 5}));
    EXPECT_EQ(list->log, "moved 0 ");

    // Dragged out of the grid and released there: the order comes back.
    list->log.clear();
    MovePointer(250, 10);
    Frame();
    mouse->leftBits = 0x1;
    Frame();
    MovePointer(50, 60);
    Frame();
    MovePointer(52, 60);  // over index 3: moved there for now
    Frame();
    EXPECT_EQ(Order(*list), (std::vector<std::int32_t>{1, 2, 3, 0, 4, 5}));
    // The two rows end at y 100, so this point is below the grid.
    MovePointer(50, 300);
    Frame();
    mouse->leftBits = 0x2;
    Frame();
    // What comes back is the order from before this drag, with the first drag's result kept. The
    // move made on the way is not reported to OnItemMoved.
    EXPECT_EQ(Order(*list), (std::vector<std::int32_t>{1, 2, 0, 3, 4, 5}));
    EXPECT_EQ(list->log, "");
}

TEST_F(BasicListInputTest, AnAttachedSliderFollowsTheScrollAndIsLockedWhileAnItemIsConfirmed) {
    ref_ptr<RecordingList> list = Place(15, {300, 100});  // content 300 x 250
    auto slider = ref_ptr<KLibBasicSlider>::New(nullptr, nullptr, false);
    slider->SetSize(20, 100);
    list->AddSlider(slider.Get(), true);
    list->ScrollTo({0, 100}, false);
    Frame();
    std::int32_t maximum = 0;
    slider->GetRangeY(nullptr, &maximum, nullptr);
    // Fifteen items make five rows, 250 high; less the view's 100 that leaves 150 to scroll, which
    // is the slider's maximum.
    EXPECT_EQ(maximum, 150);
    EXPECT_EQ(slider->GetValueY(), 100);
    list->SetConfirm(3);
    // The slider's lock is checked after a frame has run with the confirmation set.
    Frame();
    EXPECT_TRUE(slider->IsInputLocked());
}

}  // namespace
