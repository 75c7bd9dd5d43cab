// The menu bar's description in its settings tree: numbering, paths with
// double-byte texts, finding items, status requests with radio groups,
// callbacks and their dispatch, and the platform menu built from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/device/menubar_test_support.h"

namespace {

using namespace menubar_test;
using menubar_tree::kCallbackHandle;
using menubar_tree::kCallbackParam;
using menubar_tree::kShortcut;
using menubar_tree::kStatus;
using menubar_tree::kString;
using menubar_tree::kType;

// The tests work on a bar that is never attached to a window: they change the settings tree
// through the bar's methods and read the nodes back, or build platform menus from the tree and
// read those.
class MenubarDescriptionTest : public ::testing::Test {
protected:
    // The top level of the tree. Where the bar's methods take a level, nullptr stands for this one
    // in adding and finding, so both spellings are mixed below.
    IKCDBNode* Root() { return bar.GetDescription()->FindNode("rootmenu"); }
    // Item nodes are named by their key in decimal, so the names show both the numbering and the
    // order of a level.
    std::vector<std::string> Names(IKCDBNode* level) {
        std::vector<std::string> names;
        level->ForEachNode([&](IKCDBNode* child) { names.push_back(child->GetName()); });
        return names;
    }
    // The platform menu built from a level, read back.
    platform::MenuRecord Built(IKCDBNode* level) {
        platform::HMENU menu = platform::CreatePopupMenu();
        bar.BuildMenu(menu, level);
        platform::MenuRecord record;
        EXPECT_TRUE(platform::ReadMenu(menu, record));
        // The menu must outlive this call, because the returned record holds submenu handles that
        // a test may still open. The failed read above only records an error, so the menu is still
        // handed to TearDown.
        built.push_back(menu);
        return record;
    }
    void TearDown() override {
        for (platform::HMENU menu : built) platform::DestroyMenu(menu);
    }

    TestMenubar bar;
    std::vector<platform::HMENU> built;
};

// The next key is the largest one plus one, not the number of items. With 0 removed and 1 left,
// counting would give 1 again and collide; the largest gives 2. An emptied level starts over at 0.
TEST_F(MenubarDescriptionTest, ItemsAreNumberedOneAfterTheLargest) {
    EXPECT_EQ(bar.AddItem(nullptr, "0th", 1, 10, nullptr, 0), 0);
    EXPECT_EQ(bar.AddItem(nullptr, "1st", 1, 10, nullptr, 0), 1);
    Root()->RemoveChild("0");
    EXPECT_EQ(bar.AddItem(nullptr, "2nd", 1, 10, nullptr, 0), 2);
    bar.ClearSubmenu(Root());
    EXPECT_TRUE(Names(Root()).empty());
    EXPECT_EQ(bar.AddItem(nullptr, "again", 1, 10, nullptr, 0), 0);
    bar.ClearSubmenu(nullptr);  // nothing
}

// A split at every 0x5C byte would cut "表" in half, and the menu's text would no longer read back
// as "表示(&V)".
TEST_F(MenubarDescriptionTest, PathsMakeEachMenuOnceAndSplitOnlyAtRealBackslashes) {
    bar.AddItem(nullptr, "ゲーム(&G)\\新規ゲーム(&N)", 1, 10, nullptr, 0);
    bar.AddItem(nullptr, "ゲーム(&G)\\ゲーム中断(&B)", 1, 10, nullptr, 0);
    // The second byte of "表" is 0x5C: "表示(&V)" is one component.
    bar.AddItem(nullptr, "表示(&V)\\画面モード(&M)\\ウィンドウ表示(&W)", 7, 10, nullptr, 0);

    // Three items were added, but the first two share their menu, so the root holds two nodes. The
    // keys start again at 0 inside each menu.
    EXPECT_EQ(Names(Root()), (std::vector<std::string>{"0", "1"}));
    IKCDBNode* game = bar.FindPath(nullptr, "ゲーム(&G)");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(Names(game), (std::vector<std::string>{"0", "1"}));
    // A menu made on the way along a path gets type 0x10.
    EXPECT_EQ(Long(bar.FindItem(nullptr, "ゲーム(&G)"), kType), 0x10);

    IKCDBNode* view = bar.FindItem(nullptr, "表示(&V)");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Text(view, kString), "表示(&V)");
    IKCDBNode* window = bar.FindItem(nullptr, "表示(&V)\\画面モード(&M)\\ウィンドウ表示(&W)");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetParent(), bar.FindPath(nullptr, "表示(&V)\\画面モード(&M)"));
    // A menu is an item node with a "submenu" node below it, and the items hang under the latter.
    // Three steps up from the command are therefore the inner submenu node, the inner menu's item
    // node, and the outer submenu node that FindPath returns.
    EXPECT_EQ(window->GetParent()->GetParent()->GetParent(), bar.FindPath(nullptr, "表示(&V)"));

    // An empty path finds nothing, not the level the search starts from.
    EXPECT_EQ(bar.FindPath(nullptr, ""), nullptr);
    EXPECT_EQ(bar.FindPath(nullptr, "表示(&V)\\なし"), nullptr);
    EXPECT_EQ(bar.FindItem(nullptr, "なし\\ウィンドウ表示(&W)"), nullptr);
    // Making a path that exists returns the node already there.
    EXPECT_EQ(bar.MakePath(nullptr, "ゲーム(&G)"), game);
}

TEST_F(MenubarDescriptionTest, FindPathTakesOnlyMenusAndFindItemTheFirstOfAnyType) {
    bar.AddItem(nullptr, "A", 1, 10, nullptr, 0);
    // The command "A" cannot hold items, so this adds a second node with the same text, a menu
    // with key 1.
    bar.AddItem(nullptr, "A\\inside", 1, 10, nullptr, 0);
    IKCDBNode* command = bar.FindItemByKey(nullptr, 0);
    IKCDBNode* menu = bar.FindItemByKey(nullptr, 1);
    EXPECT_EQ(Long(menu, kType), 0x10);
    EXPECT_EQ(bar.FindItem(nullptr, "A"), command);
    EXPECT_EQ(bar.FindPath(nullptr, "A"), menu->FindNode("submenu"));
    // The components before the last one are looked up as menus, so the search passes over the
    // command "A" that comes first.
    EXPECT_EQ(bar.FindItem(nullptr, "A\\inside"), bar.FindItemByKey(bar.FindPath(nullptr, "A"), 0));
    EXPECT_EQ(bar.FindItemByKey(nullptr, 5), nullptr);
}

TEST_F(MenubarDescriptionTest, ItemsHoldTheirValues) {
    ref_ptr<RecordingCallback> callback = NewCallback();
    // The key counts within the menu "M", not the root, so the item has to be looked up from that
    // level.
    const std::int32_t key = bar.AddItemEx(nullptr, "M\\Auto", "keyconf_auto", 1, 10, callback.Get(), 42);
    IKCDBNode* item = bar.FindItemByKey(bar.FindPath(nullptr, "M"), key);
    EXPECT_EQ(Text(item, kString), "Auto");
    EXPECT_EQ(Text(item, kShortcut), "keyconf_auto");
    EXPECT_EQ(Long(item, kType), 1);
    EXPECT_EQ(Long(item, kStatus), 10);
    EXPECT_EQ(Long(item, kCallbackHandle), 1);
    EXPECT_EQ(Long(item, kCallbackParam), 42);
    EXPECT_TRUE(bar.IsDirty());
}

// Bits 1 and 2 are the check pair, 4 and 8 the enable pair. Setting one bit of a pair clears its
// partner: 0x0A with request 0x01 loses 2, gains 1 and becomes 0x09. A pair not named in the
// request stays, except that a checked radio item loses its check when the request lacks bit 1.
TEST_F(MenubarDescriptionTest, StatusRequestsSetTheCheckPairThenTheEnablePair) {
    struct Case {
        std::int32_t type;
        std::int32_t before;
        std::int32_t request;
        std::int32_t after;
    };
    const Case cases[] = {
        {1, 0x0A, 0x01, 0x09},  // plain: checked
        {1, 0x09, 0x02, 0x0A},  // unchecked
        {1, 0x0A, 0x04, 0x06},  // disabled
        {1, 0x06, 0x08, 0x0A},  // enabled
        {1, 0x09, 0x00, 0x09},  // nothing asked
        {3, 0x09, 0x04, 0x06},  // a checked radio item: unchecked as well as disabled
        {3, 0x09, 0x09, 0x09},  // checked stays checked
        {3, 0x0A, 0x02, 0x0A},
    };
    for (const Case& c : cases) {
        // All these items share one text and one level, so only the returned key tells them apart.
        const std::int32_t key = bar.AddItem(nullptr, "item", c.type, c.before, nullptr, 0);
        IKCDBNode* item = bar.FindItemByKey(nullptr, key);
        bar.SetItemStatus(item, c.request);
        EXPECT_EQ(bar.GetItemStatus(item), c.after) << c.type << " " << c.before << " " << c.request;
    }
    // A null item reads as unchecked and enabled (2 + 8), and the setters ignore it.
    EXPECT_EQ(bar.GetItemStatus(nullptr), 10);
    bar.SetItemStatus(nullptr, 1);
    bar.SetItemText(nullptr, "x");
    bar.SetItemShortcut(nullptr, "x");
}

// Radio items carry 0x03; the first of a group adds 0x04 and the last 0x08, so 0x07, 0x03, 0x0B is
// one whole group.
TEST_F(MenubarDescriptionTest, CheckingARadioItemUnchecksOnlyTheOthersOfItsGroup) {
    // Group one: 0 to 2; then a plain command; group two: 4 to 5.
    const std::int32_t types[] = {0x07, 0x03, 0x0B, 0x01, 0x07, 0x0B};
    const std::int32_t statuses[] = {0x09, 0x0A, 0x0A, 0x09, 0x09, 0x0A};
    // The level starts empty, so each item's key equals its index here.
    for (std::size_t i = 0; i < 6; ++i) bar.AddItem(nullptr, "r", types[i], statuses[i], nullptr, 0);
    bar.SetItemStatus(bar.FindItemByKey(nullptr, 2), 0x01);
    std::vector<std::int32_t> after;
    for (std::int32_t i = 0; i < 6; ++i) after.push_back(bar.GetItemStatus(bar.FindItemByKey(nullptr, i)));
    // Item 0 lost its check to item 2. The plain command 3 and item 4 of the second group keep
    // theirs, although both were checked too.
    EXPECT_EQ(after, (std::vector<std::int32_t>{0x0A, 0x0A, 0x09, 0x09, 0x09, 0x0A}));
}

TEST_F(MenubarDescriptionTest, ShortcutsAndTextsAndWhatMarksTheBarDirty) {
    const std::int32_t key = bar.AddItem(nullptr, "x", 1, 10, nullptr, 0);
    IKCDBNode* item = bar.FindItemByKey(nullptr, key);
    platform::HMENU menu = platform::CreateMenu();
    // Handed to TearDown before the build, so it is destroyed whatever happens next.
    built.push_back(menu);
    bar.BuildMenu(menu, Root());
    EXPECT_TRUE(bar.IsDirty());  // only a whole bar's building clears it

    bar.SetItemShortcut(item, "keyconf_auto");
    EXPECT_EQ(Text(item, kShortcut), "keyconf_auto");
    bar.SetItemText(item, "y");
    EXPECT_EQ(Text(item, kString), "y");
}

TEST_F(MenubarDescriptionTest, CallbackHandlesCountFromOneAndDispatchFindsTheItem) {
    // A null callback gets 0, the handle for none, and uses up no number: the next registration
    // still gets 1.
    EXPECT_EQ(bar.RegisterCallback(nullptr, 0), 0);
    ref_ptr<RecordingCallback> first = NewCallback();
    ref_ptr<RecordingCallback> second = NewCallback();
    EXPECT_EQ(bar.RegisterCallback(first.Get(), 0), 1);
    const std::int32_t key = bar.AddItem(nullptr, "Menu\\Deep\\Command", 1, 10, second.Get(), 7);
    IKCDBNode* item = bar.FindItemByKey(bar.FindPath(nullptr, "Menu\\Deep"), key);
    EXPECT_EQ(Long(item, kCallbackHandle), 2);

    // The handle selects the callback, and the item carrying that handle is searched for through
    // the nested menus; the parameter 7 comes from that item.
    bar.Dispatch(2);
    ASSERT_EQ(second->calls.size(), 1u);
    EXPECT_EQ(second->calls[0].first, 7u);
    EXPECT_EQ(second->calls[0].second, item);

    // Handle 1 belongs to no item: parameter 0 and no item.
    bar.Dispatch(1);
    ASSERT_EQ(first->calls.size(), 1u);
    EXPECT_EQ(first->calls[0].first, 0u);
    EXPECT_EQ(first->calls[0].second, nullptr);

    // This removes the item but not its callback's registration, so handle 2 still calls, now with
    // parameter 0 and no item. The pointer `item` must not be used from here on.
    bar.ClearSubmenu(bar.FindPath(nullptr, "Menu\\Deep"));
    bar.Dispatch(2);
    ASSERT_EQ(second->calls.size(), 2u);
    EXPECT_EQ(second->calls[1].first, 0u);
    EXPECT_EQ(second->calls[1].second, nullptr);
    bar.Dispatch(99);  // no callback: nothing
}

// Seven items are added and one more is written by hand, but six are built. "Nothing" with type 0
// is left out, so positions in the menu differ from keys: "Auto" has key 5 and position 4.
TEST_F(MenubarDescriptionTest, EachKindBuildsItsPlatformItem) {
    bar.labels = {{"keyconf_auto", "A"}, {"keyconf_none", ""}};
    ref_ptr<RecordingCallback> callback = NewCallback();
    bar.AddItem(nullptr, "Sub\\inner", 1, 10, callback.Get(), 0);
    bar.SetItemStatus(bar.FindItem(nullptr, "Sub"), 0x04);
    bar.AddItem(nullptr, "--------", 0x20, 10, nullptr, 0);
    bar.AddItem(nullptr, "Radio", 0x03, 0x09, callback.Get(), 0);
    bar.AddItem(nullptr, "Column", 0x41, 0x0A, callback.Get(), 0);
    bar.AddItem(nullptr, "Nothing", 0x00, 0x0A, callback.Get(), 0);
    bar.AddItemEx(nullptr, "Auto", "keyconf_auto", 1, 0x06, callback.Get(), 0);
    bar.AddItemEx(nullptr, "Unbound", "keyconf_none", 1, 0x0A, nullptr, 0);
    // Written straight into the tree with a text and a type but no status, far beyond the last
    // key, 6.
    IKCDBNode* late = Root()->CreateChild("200");
    menubar_tree::WriteString(late, kString, "Late");
    menubar_tree::WriteLong(late, kType, 1);

    const platform::MenuRecord menu = Built(Root());
    ASSERT_EQ(menu.items.size(), 6u);
    const platform::MenuItemRecord& sub = menu.items[0];
    EXPECT_EQ(sub.text, "Sub");
    EXPECT_TRUE(sub.IsDisabled());
    ASSERT_TRUE(platform::IsMenu(sub.submenu));
    EXPECT_EQ(platform::GetMenuItemCount(sub.submenu), 1);
    EXPECT_TRUE(menu.items[1].IsSeparator());
    EXPECT_EQ(menu.items[2].type, platform::MFT_RADIOCHECK);
    EXPECT_TRUE(menu.items[2].IsChecked());
    EXPECT_FALSE(menu.items[2].IsDisabled());
    // The id is the callback handle. Each item registers its callback anew, even the same object:
    // "inner" took 1, the separator none, so "Radio" has 2.
    EXPECT_EQ(menu.items[2].id, 2u);
    EXPECT_EQ(menu.items[3].type, platform::MFT_MENUBARBREAK);
    EXPECT_EQ(menu.items[3].text, "Column");
    // The shortcut's label follows the text after a tab. "Unbound" has an empty label and so gets
    // no tab either.
    EXPECT_EQ(menu.items[4].text, "Auto\tA");
    EXPECT_TRUE(menu.items[4].IsDisabled());
    EXPECT_FALSE(menu.items[4].IsChecked());
    EXPECT_EQ(menu.items[5].text, "Unbound");
    EXPECT_EQ(menu.items[5].id, 0u);
    EXPECT_NE(Root()->FindChild("200"), nullptr);  // kept, never shown
}

}  // namespace
