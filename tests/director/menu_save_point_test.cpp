// The choice loop and the save point: where the choice window hangs while a
// menu runs, the requests that run meanwhile, and what a save made during
// and after the choice would carry.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "tests/director/director_test_support.h"
#include "ui/sc_menu_window.h"

namespace {

// A choice window whose states each last one poll, and that is chosen on
// the poll given (0: never). At each poll `onPoll` runs, where a test reads
// what a save made now would carry.
class ScriptedMenuWindow final : public KLibScMenuWindow {
public:
    HRESULT SetMenu(IKCDBNode* node) override {
        menu = node;
        log.push_back("menu");
        return S_OK;
    }
    // The count goes up before `onPoll` runs, so a hook that tests `polls == 2` acts during the
    // second poll, and a request it posts there is met by the loop in that same pass. The
    // threshold is a >=: with chosenOnPoll 3, polls 1 and 2 answer false and poll 3 answers true.
    bool IsChosen() override {
        ++polls;
        parentWhilePolled = GetParent();
        keyWhilePolled = GetKey();
        if (onPoll) onPoll();
        return chosenOnPoll != 0 && polls >= chosenOnPoll;
    }
    HRESULT SetState(const char* name) override {
        log.push_back(name);
        return KLibScWindow::SetState(name);
    }
    // Ends the running state but still answers busy, so a caller sees true once after a SetState
    // and false on the next call. If the state were not ended here, a loop waiting for "open" or
    // "close" to finish would go on forever.
    bool IsBusy() override {
        if (GetState().empty()) return false;
        EndState();
        return true;
    }

    // A bare pointer without a reference: it may be compared only while the test itself holds the
    // node, as the first test does with its named ref_ptr.
    IKCDBNode* menu = nullptr;
    std::vector<std::string> log;
    std::int32_t polls = 0;
    std::int32_t chosenOnPoll = 1;
    KLibJob* parentWhilePolled = nullptr;
    std::int32_t keyWhilePolled = -1;
    std::function<void()> onPoll;
};

// One pixel whose colour tells the pictures apart.
ref_ptr<IKBg> Marked(std::uint32_t colour) { return SolidPicture(1, 1, colour); }

// Gives 0 for a missing picture or one without pixels. The marks used in these tests have 0xFF in
// the top byte, so 0 cannot be mistaken for one of them.
std::uint32_t MarkOf(IKBg* picture) {
    return picture && picture->GetPixels() ? picture->GetPixels()[0] : 0;
}

// The stand node as "name:cloth/face@x,y" lines in node order.
std::vector<std::string> StandsOf(IKCDBNode* node) {
    std::vector<std::string> lines;
    if (!node) return lines;
    node->ForEachNode([&lines](IKCDBNode* stand) {
        lines.push_back(std::string(stand->GetName()) + ":" + stand->GetString("cloth") + "/" +
                        std::to_string(stand->GetLong("face")) + "@" + std::to_string(stand->GetLong("x")) + "," +
                        std::to_string(stand->GetLong("y")));
    });
    return lines;
}

// Items are numbered from 1: {0, 2, 1} writes menu_item/1/show = 0, menu_item/2/show = 2 and
// menu_item/3/show = 1.
ref_ptr<IKCDBNode> MenuWithShows(const std::vector<std::int32_t>& shows) {
    ref_ptr<IKCDBNode> menu = ref_ptr<KLibCDBNode>::New();
    for (std::size_t id = 0; id < shows.size(); ++id) {
        const std::string item = "menu_item/" + std::to_string(id + 1) + "/";
        menu->SetString(item + "text", "choice");
        menu->SetLong(item + "show", shows[id]);
    }
    return menu;
}

class MenuTest : public DirectorFixture {
protected:
    MenuTest() {
        Ready();
        director->SetMenuWindow(window.Get());
        // Each grab gets the next colour, starting at 0xFF000001, so a picture grabbed by the menu
        // can be told from one the test put in the player itself.
        player->grabThumbnail = [this] { return Marked(0xFF000000u + static_cast<std::uint32_t>(++grabs)); };
    }

    // A stand "name" on a page slot, its layer at (x, y).
    void ShowStand(std::int32_t slot, const char* name, const char* cloth, std::int32_t face, std::int32_t x,
                   std::int32_t y) {
        // `node` points into `page`, so `page` has to stay alive until SetStand has read it.
        ref_ptr<IKCDBNode> page = ref_ptr<KLibCDBNode>::New();
        IKCDBNode* node = page->GetOrCreateNode("stand");
        node->SetString("name", name);
        node->SetString("cloth", cloth);
        node->SetLong("face", face);
        KLibStandMng* stands = director->GetStandManager();
        stands->SetStand(ref_ptr<KLibSprite>::New().Get(), slot, 0, node);
        // The position goes to the layer and not into the node, so the coordinates expected in a
        // snapshot can only come from the layer.
        stands->GetStandLayer(slot)->SetPositionXYZ(x, y, 0);
    }

    ref_ptr<ScriptedMenuWindow> window = ref_ptr<ScriptedMenuWindow>::New();
    int grabs = 0;
};

TEST_F(MenuTest, TheChoiceWindowHangsOverTheSceneUntilAChoiceIsTaken) {
    window->chosenOnPoll = 3;
    ref_ptr<IKCDBNode> menu = MenuWithShows({1, 1});
    EXPECT_EQ(director->RunMenu(menu.Get()), 1);
    EXPECT_EQ(window->menu, menu.Get());
    // The outer parentheses are for the preprocessor, which does not treat braces as grouping and
    // would split the list at its commas into extra macro arguments.
    EXPECT_EQ(window->log, (std::vector<std::string>{"menu", "open", "close"}));
    EXPECT_EQ(window->parentWhilePolled, director->GetSceneSprite());
    EXPECT_EQ(window->keyWhilePolled, 110);
    // Requests run on every pass that has no choice yet.
    EXPECT_EQ(player->pendingRequestRuns, 2);
    // Taken out of the tree; it leaves at the tree's next update.
    root->RunFrame();
    EXPECT_FALSE(window->HasParent());
    EXPECT_EQ(director->GetMenuWindow(), window.Get());
}

TEST_F(MenuTest, AQuitRequestEndsTheChoiceWithTheWindowClosedAndTheSavePointBack) {
    player->thumbnail = Marked(0xFF111111u);
    window->chosenOnPoll = 0;
    // "mute" runs on pass 2 and the loop goes on; "quit" on pass 4 ends it, and RunMenu returns 2
    // instead of the 1 of a finished choice. With chosenOnPoll at 0 the request is the only way
    // out of the loop.
    window->onPoll = [this] {
        if (window->polls == 2) player->pendingRequest = "mute";
        if (window->polls == 4) player->pendingRequest = "quit";
    };
    EXPECT_EQ(director->RunMenu(MenuWithShows({1}).Get()), 2);
    EXPECT_EQ(window->polls, 4);
    EXPECT_EQ(player->ranRequests, (std::vector<std::string>{"mute", "quit"}));
    EXPECT_EQ(window->log, (std::vector<std::string>{"menu", "open", "close"}));
    root->RunFrame();
    EXPECT_FALSE(window->HasParent());
    EXPECT_EQ(MarkOf(player->GetThumbnail()), 0xFF111111u);
}

TEST_F(MenuTest, ASaveDuringTheChoiceShowsTheChoiceAndAfterwardsTheStateBeforeIt) {
    player->thumbnail = Marked(0xFF222222u);
    ref_ptr<IKCDBNode> earlier = ref_ptr<KLibCDBNode>::New();
    earlier->SetString("kaori/cloth", "casual");
    player->StoreSnapshotNode(earlier.Get());
    // Slot 2 is filled before slot 0, yet the snapshot is expected to list mei first: the order
    // follows the slots, not the calls.
    ShowStand(2, "hana", "uniform", 3, 640, 40);
    ShowStand(0, "mei", "coat", 1, -20, 0);

    std::uint32_t thumbnailDuring = 0;
    std::vector<std::string> standsDuring;
    // The values must be read inside the loop, because by the time RunMenu returns the earlier
    // thumbnail and snapshot are back in the player.
    window->onPoll = [&] {
        thumbnailDuring = MarkOf(player->GetThumbnail());
        standsDuring = StandsOf(player->GetSnapshotNode());
    };
    director->RunMenu(MenuWithShows({1}).Get());

    EXPECT_EQ(thumbnailDuring, 0xFF000001u);
    EXPECT_EQ(standsDuring, (std::vector<std::string>{"mei:coat/1@-20,0", "hana:uniform/3@640,40"}));
    EXPECT_EQ(MarkOf(player->GetThumbnail()), 0xFF222222u);
    // The earlier node holds a cloth alone, so face, x and y read as 0.
    EXPECT_EQ(StandsOf(player->GetSnapshotNode()), (std::vector<std::string>{"kaori:casual/0@0,0"}));
    EXPECT_EQ(player->thumbnailGrabs, 1);

    // The kept copies are let go: a later restore gives nothing back.
    player->thumbnail = Marked(0xFF333333u);
    director->RestoreSavePoint();
    EXPECT_EQ(MarkOf(player->GetThumbnail()), 0xFF333333u);
}

TEST_F(MenuTest, WithoutStandsTheSavePointListsNone) {
    // The earlier snapshot has a node in it, so the counts of 0 below show that recording replaces
    // the old content and does not add to it.
    ref_ptr<IKCDBNode> earlier = ref_ptr<KLibCDBNode>::New();
    earlier->SetLong("kaori/face", 2);
    player->StoreSnapshotNode(earlier.Get());
    director->RecordSavePoint();
    ASSERT_NE(player->GetSnapshotNode(), nullptr);
    EXPECT_EQ(player->GetSnapshotNode()->GetNodeCount(), 0u);
    EXPECT_EQ(player->GetSnapshotNode()->GetDataCount(), 0u);
    EXPECT_EQ(player->thumbnailGrabs, 1);
}

TEST_F(MenuTest, AMenuWithoutAChoosableItemEndsAtOnce) {
    struct Case {
        const char* what;
        ref_ptr<IKCDBNode> menu;
        std::int32_t polls;
    };
    ref_ptr<IKCDBNode> noShow = ref_ptr<KLibCDBNode>::New();
    noShow->SetString("menu_item/1/text", "choice");
    // In these rows an item is passed over when show is 0, 2 or missing, while 1 and 3 count as
    // shown. One shown item is enough to start the polling: {0, 2, 1} gives one poll, {0, 2, 0}
    // gives none.
    const Case cases[] = {
        {"no menu node", ref_ptr<IKCDBNode>(), 0},
        {"no items", ref_ptr<KLibCDBNode>::New(), 0},
        {"hidden and greyed items", MenuWithShows({0, 2, 0}), 0},
        {"an item without show", noShow, 0},
        {"one shown item after hidden ones", MenuWithShows({0, 2, 1}), 1},
        {"any other show value counts as shown", MenuWithShows({3}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one window, so its count and log are set back first. `grabs` runs on,
        // which does not matter here since only the restored colour is compared.
        window->polls = 0;
        window->log.clear();
        player->thumbnail = Marked(0xFF444444u);
        EXPECT_EQ(director->RunMenu(c.menu.Get()), 1);
        EXPECT_EQ(window->polls, c.polls);
        EXPECT_EQ(window->log, (std::vector<std::string>{"menu", "open", "close"}));
        root->RunFrame();
        EXPECT_FALSE(window->HasParent());
        EXPECT_EQ(MarkOf(player->GetThumbnail()), 0xFF444444u);
    }
}

TEST_F(MenuTest, WithoutAChoiceWindowNothingIsShown) {
    director->SetMenuWindow(nullptr);
    EXPECT_EQ(director->RunMenu(MenuWithShows({1}).Get()), 1);
    // The call still returns 1, and the count of 0 shows that no save point was recorded on the
    // way.
    EXPECT_EQ(player->thumbnailGrabs, 0);
}

}  // namespace
