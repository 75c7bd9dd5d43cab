// The menu loop's state under keys, pointer events and time: moving on the
// strip, opening and closing levels, mnemonics, choosing, disabled items,
// hover delays, and menus that went away while the loop ran.
#include "platform/menus/menu_tracker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace menu_tracker_test {

using namespace platform;

// These are Windows virtual-key codes. Letter and digit keys have codes equal to their upper-case
// ASCII characters, which is why tests can pass 'G' or '2' directly.
constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kAlt = 0x12;
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kLeft = 0x25;
constexpr std::uint8_t kUp = 0x26;
constexpr std::uint8_t kRight = 0x27;
constexpr std::uint8_t kDown = 0x28;
constexpr std::uint8_t kF10 = 0x79;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The same measure goes to `LayoutStrip` and to the tracker, so strip and drop-downs are sized
// consistently and without depending on a real font.
std::int32_t SixPerByte(std::string_view text) { return static_cast<std::int32_t>(text.size()) * 6; }

// Position 1000 lies past the end of these small menus, and such a position appends.
void AppendCommand(HMENU menu, const char* text, UINT id, UINT state = 0) {
    MENUITEMINFOA info;
    info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_ID | MIIM_STATE;
    info.wID = id;
    info.fState = state;
    info.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemA(menu, 1000, true, &info));
}

void AppendSeparator(HMENU menu) {
    MENUITEMINFOA info;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_SEPARATOR;
    ASSERT_TRUE(InsertMenuItemA(menu, 1000, true, &info));
}

void AppendOpener(HMENU menu, const char* text, HMENU submenu, UINT state = 0) {
    MENUITEMINFOA info;
    info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STATE;
    info.hSubMenu = submenu;
    info.fState = state;
    info.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemA(menu, 1000, true, &info));
}

// The bar: "Game(&G)" (New, a disabled Abort, a separator, a cascade, Save
// and Skip sharing "&S"), "View(&V)" (Window, Full screen), and a disabled
// "Help(&H)".
class MenuTrackerTest : public ::testing::Test {
protected:
    // The order matters: the bar must be complete before it is read, because the record and the
    // strip laid out from it are what the tracker is built on. Items added to the bar afterwards
    // would not be in that record.
    void SetUp() override {
        bar = CreateMenu();
        game = CreatePopupMenu();
        cascade = CreatePopupMenu();
        view = CreatePopupMenu();
        help = CreatePopupMenu();
        AppendCommand(game, "&New", 1);
        AppendCommand(game, "&Abort", 2, MFS_DISABLED);
        AppendSeparator(game);
        AppendOpener(game, "Slots(&Q)", cascade);
        AppendCommand(game, "&Save\tF5", 3);
        AppendCommand(game, "&Skip", 4);
        AppendCommand(cascade, "Slot &1", 11);
        AppendCommand(cascade, "Slot &2", 12);
        AppendCommand(view, "&Window", 21);
        AppendCommand(view, "&Full screen", 22);
        AppendCommand(help, "&About", 31);
        AppendOpener(bar, "Game(&G)", game);
        AppendOpener(bar, "View(&V)", view);
        AppendOpener(bar, "Help(&H)", help, MFS_DISABLED);
        MenuRecord record;
        ASSERT_TRUE(ReadMenu(bar, record));
        StripLayout strip = LayoutStrip(record, 640, SixPerByte);
        tracker = std::make_unique<MenuTracker>(record, strip, WindowRect{0, 0, 640, 480}, SixPerByte);
    }
    // Destroying the bar also destroys the menus its items open, including the cascade below
    // `game`. Some tests call this and then `SetUp` to get fresh menus and a fresh tracker, since
    // a loop that has ended can't be used to try a second way out.
    void TearDown() override { DestroyMenu(bar); }

    // Keys are sent one after another without checking whether the loop has ended. Character
    // literals are accepted in the list because they are constants that fit a byte; a `char`
    // variable would be a narrowing error.
    void Keys(std::initializer_list<std::uint8_t> keys) {
        for (std::uint8_t key : keys) tracker->OnKeyDown(key);
    }

    // The open menus and their highlights, deepest last: "G:0 C:1".
    std::string Shown() const {
        // A highlight of -1 means no item is highlighted, as after opening with the pointer. An
        // empty string means no drop-down is open, though the strip may still have a highlighted
        // item.
        std::string shown;
        for (const MenuTracker::OpenMenu& open : tracker->Open()) {
            if (!shown.empty()) shown += ' ';
            shown += open.menu == game ? "G" : open.menu == view ? "V" : open.menu == cascade ? "C" : "?";
            shown += ':' + std::to_string(open.hot);
        }
        return shown;
    }

    // The centre of a top-level item, or of an item of an open drop-down.
    Point TopCentre(int top) const {
        const WindowRect& r = tracker->Strip().items[static_cast<std::size_t>(top)];
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Item rectangles are relative to their drop-down, so its placement is added to get window
    // coordinates; strip rectangles are used as they are. The level must already be open when this
    // is called, since the index is not checked.
    Point ItemCentre(std::size_t level, int item) const {
        const MenuTracker::OpenMenu& open = tracker->Open()[level];
        const WindowRect& r = open.layout.items[static_cast<std::size_t>(item)];
        return {open.placement.left + (r.left + r.right) / 2, open.placement.top + (r.top + r.bottom) / 2};
    }
    // The time matters for hover delays, so tests that don't involve them leave it at 0.
    void Move(Point p, std::uint32_t now = 0) { tracker->OnPointerMove(p.x, p.y, now); }
    void Press(Point p, std::uint32_t now = 0) { tracker->OnPointerDown(p.x, p.y, now); }
    void Release(Point p) { tracker->OnPointerUp(p.x, p.y); }

    HMENU bar = nullptr;
    HMENU game = nullptr;
    HMENU cascade = nullptr;
    HMENU view = nullptr;
    HMENU help = nullptr;
    std::unique_ptr<MenuTracker> tracker;
};

TEST_F(MenuTrackerTest, OnTheStripArrowsMoveAndWrapAndDownOpensWithTheFirstItemHighlighted) {
    tracker->StartWithKeyboard();
    EXPECT_TRUE(tracker->KeyboardMode());
    EXPECT_EQ(tracker->HotTop(), 0);
    EXPECT_EQ(Shown(), "");
    Keys({kRight});
    EXPECT_EQ(tracker->HotTop(), 1);
    // From 1, the first Left goes to 0 and the second wraps to 2. "Help(&H)" is disabled but can
    // still be highlighted on the strip.
    Keys({kLeft, kLeft});
    EXPECT_EQ(tracker->HotTop(), 2);
    Keys({kRight});
    EXPECT_EQ(tracker->HotTop(), 0);
    Keys({kRight, kDown});
    EXPECT_EQ(Shown(), "V:0");
    // Choosing closes the open drop-downs as well as ending the loop, so nothing is shown while
    // the chosen identifier remains readable.
    Keys({kEnter});
    EXPECT_TRUE(tracker->Ended());
    EXPECT_EQ(tracker->Chosen(), 21u);
    EXPECT_EQ(Shown(), "");
}

TEST_F(MenuTrackerTest, UpAndDownWrapAndSkipSeparatorsButNotDisabledItems) {
    tracker->StartWithKeyboard();
    Keys({kEnter});
    EXPECT_EQ(Shown(), "G:0");
    // Item 2 is the separator, so Down goes from 1 to 3 and Up from 3 to 1. Disabled item 1 is
    // still visited, and 5 wraps to 0 and back. The walk deliberately ends on item 1, where Enter
    // is tried next.
    const struct {
        std::uint8_t key;
        int hot;
    } steps[] = {{kDown, 1}, {kDown, 3}, {kDown, 4}, {kDown, 5}, {kDown, 0}, {kUp, 5}, {kUp, 4}, {kUp, 3}, {kUp, 1}};
    for (const auto& step : steps) {
        tracker->OnKeyDown(step.key);
        EXPECT_EQ(tracker->Open().back().hot, step.hot);
    }
    Keys({kEnter});  // the disabled "Abort": nothing
    EXPECT_FALSE(tracker->Ended());
}

TEST_F(MenuTrackerTest, RightOpensACascadeOrTheNextMenuAndLeftGoesBack) {
    tracker->StartWithKeyboard();
    // The first Down opens the menu on item 0, the second moves to 1, and the third skips the
    // separator to 3.
    Keys({kDown, kDown, kDown});  // "Slots(&Q)"
    EXPECT_EQ(Shown(), "G:3");
    Keys({kRight});
    EXPECT_EQ(Shown(), "G:3 C:0");
    Keys({kRight});  // a command: on to the next top-level menu
    EXPECT_EQ(Shown(), "V:0");
    EXPECT_EQ(tracker->HotTop(), 1);
    // In a top-level drop-down, Left switches to the previous menu and opens it on its first item;
    // in a cascade it merely closes that level.
    Keys({kLeft});
    EXPECT_EQ(Shown(), "G:0");
    // Up wraps from 0 to 5, then goes to 4 and 3. Right opens the cascade there and Left closes
    // it, leaving the parent's highlight on 3.
    Keys({kUp, kUp, kUp, kRight, kLeft});  // into the cascade and out of it again
    EXPECT_EQ(Shown(), "G:3");
    Keys({kLeft});  // wraps to the disabled last menu: highlighted, not opened
    EXPECT_EQ(tracker->HotTop(), 2);
    EXPECT_EQ(Shown(), "");
}

TEST_F(MenuTrackerTest, EscClosesOneLevelAtATimeAndAltOrF10LeavesAtOnce) {
    tracker->StartWithKeyboard();
    Keys({kDown, kUp, kUp, kUp, kRight});
    EXPECT_EQ(Shown(), "G:3 C:0");
    // Each Esc undoes one step: the cascade, then the drop-down with the strip still highlighted,
    // then the loop itself, with nothing chosen.
    Keys({kEscape});
    EXPECT_EQ(Shown(), "G:3");
    Keys({kEscape});
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(tracker->HotTop(), 0);
    EXPECT_FALSE(tracker->Ended());
    Keys({kEscape});
    EXPECT_TRUE(tracker->Ended());
    EXPECT_FALSE(tracker->Chosen());

    for (std::uint8_t leave : {kAlt, kF10}) {
        TearDown();
        SetUp();
        tracker->StartWithKeyboard();
        Keys({kDown, leave});
        EXPECT_TRUE(tracker->Ended());
        EXPECT_FALSE(tracker->Chosen());
    }
}

TEST_F(MenuTrackerTest, MnemonicsOpenMenusChooseUniqueItemsAndCycleSharedOnes) {
    // A letter that matches no top-level menu reports false without ending the loop, so the same
    // tracker can still be started with 'v'.
    EXPECT_FALSE(tracker->StartWithMnemonic('z'));
    EXPECT_FALSE(tracker->Ended());
    ASSERT_TRUE(tracker->StartWithMnemonic('v'));
    EXPECT_EQ(Shown(), "V:0");
    // Esc returns to the strip first, so that 'G' is matched against the top-level menus and not
    // against the items of View.
    Keys({kEscape, 'G'});
    EXPECT_EQ(Shown(), "G:0");
    // "&Save" and "&Skip" share the letter, so it moves the highlight from 4 to 5 and back to 4
    // without choosing either. A letter that belongs to one enabled item acts at once.
    Keys({'S'});
    EXPECT_EQ(Shown(), "G:4");
    Keys({'S'});
    EXPECT_EQ(Shown(), "G:5");
    Keys({'S'});
    EXPECT_EQ(Shown(), "G:4");
    EXPECT_FALSE(tracker->Ended());
    Keys({'A'});  // unique but disabled: highlighted only
    EXPECT_EQ(Shown(), "G:1");
    EXPECT_FALSE(tracker->Ended());
    Keys({'Q', '2'});  // opens the cascade, then chooses in it
    EXPECT_EQ(tracker->Chosen(), 12u);
}

TEST_F(MenuTrackerTest, ThePointerOpensSwitchesAndChoosesOnRelease) {
    tracker->StartWithPointer(0);
    EXPECT_FALSE(tracker->KeyboardMode());
    EXPECT_EQ(Shown(), "G:-1");
    Release(TopCentre(0));  // the release of the press that began the loop
    EXPECT_FALSE(tracker->Ended());
    Move(TopCentre(1));
    EXPECT_EQ(Shown(), "V:-1");
    Move(TopCentre(2));  // the disabled menu does not open: View stays
    EXPECT_EQ(Shown(), "V:-1");
    // Game has to be open again before `ItemCentre(0, 1)` is worked out, because level 0 is still
    // View until this move.
    Move(TopCentre(0));
    Move(ItemCentre(0, 1));
    EXPECT_EQ(Shown(), "G:1");
    Press(ItemCentre(0, 1));
    Release(ItemCentre(0, 1));  // disabled: the loop goes on
    EXPECT_FALSE(tracker->Ended());
    Release(ItemCentre(0, 2));  // a separator
    EXPECT_FALSE(tracker->Ended());
    Press(ItemCentre(0, 4));
    Release(ItemCentre(0, 4));
    EXPECT_TRUE(tracker->Ended());
    EXPECT_EQ(tracker->Chosen(), 3u);
}

// Pressing the title of the menu that is already open ends the loop with nothing chosen. Pressing
// an enabled title while no drop-down is open, as in the last part, opens its menu instead.
TEST_F(MenuTrackerTest, APressOnTheOpenMenuOrOutsideEveryMenuEndsTheLoop) {
    tracker->StartWithPointer(1);
    Press(TopCentre(1));
    EXPECT_TRUE(tracker->Ended());
    EXPECT_FALSE(tracker->Chosen());

    TearDown();
    SetUp();
    tracker->StartWithPointer(0);
    // This point is inside the 640 by 480 window but clear of both the strip and the open
    // drop-down.
    Press({600, 400});
    EXPECT_TRUE(tracker->Ended());

    TearDown();
    SetUp();
    tracker->StartWithPointer(2);  // disabled: highlighted, no drop-down
    EXPECT_EQ(tracker->HotTop(), 2);
    EXPECT_EQ(Shown(), "");
    Press(TopCentre(0));
    EXPECT_EQ(Shown(), "G:-1");
}

TEST_F(MenuTrackerTest, RestingOnASubmenuItemOpensItAfterTheHoverDelayAndAPressOpensItAtOnce) {
    tracker->StartWithPointer(0);
    Move(ItemCentre(0, 3), 1000);
    // The deadline counts from the first move onto the item. The checks at 1399 and 1400 pin the
    // delay to 400 ms; had the move at 1200 restarted the wait, nothing would open until 1600.
    EXPECT_EQ(tracker->NextDeadline(), 1000 + MenuTracker::kHoverOpenMs);
    Move(ItemCentre(0, 3), 1200);  // still resting: the wait goes on from 1000
    tracker->OnTime(1399);
    EXPECT_EQ(Shown(), "G:3");
    tracker->OnTime(1400);
    EXPECT_EQ(Shown(), "G:3 C:-1");
    // Once the cascade is open the wait is over and no deadline remains.
    EXPECT_FALSE(tracker->NextDeadline());
    Move(ItemCentre(1, 1), 1500);
    EXPECT_EQ(Shown(), "G:3 C:1");
    Move(ItemCentre(0, 0), 1600);  // back in the parent: the cascade closes
    EXPECT_EQ(Shown(), "G:0");

    // This starts a new wait that would run out at 2400. Moving to item 4 at 2100 cancels it, so
    // the tick at 3000 opens nothing.
    Move(ItemCentre(0, 3), 2000);
    Move(ItemCentre(0, 4), 2100);  // left before the delay: nothing opens
    tracker->OnTime(3000);
    EXPECT_EQ(Shown(), "G:4");
    Press(ItemCentre(0, 3), 3100);
    EXPECT_EQ(Shown(), "G:3 C:-1");
    // The press was on the parent's item and the release is on "Slot &1" in the cascade. The
    // release alone decides the choice, so press, drag and release works in one motion.
    Release(ItemCentre(1, 0));
    EXPECT_EQ(tracker->Chosen(), 11u);
}

TEST_F(MenuTrackerTest, ACascadeWhoseMenuWasDestroyedNeverOpens) {
    tracker->StartWithKeyboard();
    Keys({kDown, kUp, kUp, kUp});
    // The parent drop-down is already open and its item still names the cascade, so the tracker
    // meets the stale handle when it tries to open it. Right then behaves as it does on a plain
    // command.
    DestroyMenu(cascade);
    Keys({kRight});  // cannot open: on to the next menu
    EXPECT_EQ(Shown(), "V:0");
    tracker->End();
    EXPECT_TRUE(tracker->Ended());
    Keys({kDown});  // nothing after the end
    EXPECT_EQ(Shown(), "");
}

}  // namespace menu_tracker_test
