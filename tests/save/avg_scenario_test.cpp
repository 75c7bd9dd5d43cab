// The game's player: the window menu follows "%sysmode%", applying the
// configuration makes the save folders again, every game has the game's two
// local variables, and the game's player is the one the class table makes.
#include "save/avg_scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/cdb_node.h"
#include "data/seal_stream.h"
#include "data/stream_mng.h"
#include "device/menubar.h"
#include "game/app_class.h"
#include "kernel/if_singleton.h"
#include "kernel/save_folders.h"
#include "kernel/service_ids.h"
#include "scenario/scenario_factory.h"
#include "tests/fixtures/null_devices.h"
#include "tests/scenario/scenario_test_support.h"

namespace avg_scenario_test {

// Runs AvgScenario inside a started game and checks its effects where they show outside the
// player. The fixture registers a window whose menu bar a test can swap, then initialises the
// player on the shared system tree and starts a game. Tests act through flags, the configuration
// or nodes of that tree, and then look at the menu's update count, the folders on disk, the global
// save read back from its file, or the mounted archives. The factory test at the end stands apart
// and sets up its own interface manager.
class CountingMenubar final : public KLibMenubar {
public:
    void Update() override { ++updates; }
    void Attach(IKWindow*) override {}
    bool Show(bool, void*) override { return false; }

    int updates = 0;
};

class MenubarWindow final : public NullWindow {
public:
    KLibMenubar* GetMenubar() override { return menubar; }

    // Not owned: a test points it at a menu bar on its own stack. Null, the starting value, is a
    // window without a menu bar.
    KLibMenubar* menubar = nullptr;
};

class AvgScenarioTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        window = ref_ptr<MenubarWindow>::New();
        // The window is registered before the player exists, so it is already there for anything
        // Init or StartNewGame asks of IKWindow.
        KLibIfSingleton<IKWindow>::Set(window.Get(), IID_IKWindow);
        player = ref_ptr<AvgScenario>::New();
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        ASSERT_EQ(player->StartNewGame(nullptr), S_OK);
    }
    void TearDown() override {
        // Undoes SetUp backwards: the player goes while its window is still registered, and the
        // singleton is emptied before the window's reference is dropped.
        player.Reset();
        KLibIfSingleton<IKWindow>::Set(nullptr, IID_IKWindow);
        window.Reset();
        ScenarioTest::TearDown();
    }

    ref_ptr<MenubarWindow> window;
    ref_ptr<AvgScenario> player;
};

TEST_F(AvgScenarioTest, OnlySettingSysmodeUpdatesTheWindowMenu) {
    CountingMenubar menubar;
    struct Case {
        const char* name;
        KLibMenubar* menubar;
        int updates;
    };
    // The name must match exactly, case included. The last row has no menu bar to count on; it
    // shows that SetFlag copes with a null one.
    const Case cases[] = {
        {"%sysmode%", &menubar, 1},
        {"%jump%", &menubar, 0},
        {"%SYSMODE%", &menubar, 0},
        {"%sysmode%", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(c.menubar ? " with a menu bar" : " without one"));
        // One menu bar counts for all rows, so each row starts again from zero.
        menubar.updates = 0;
        window->menubar = c.menubar;
        player->SetFlag(c.name, 1);
        EXPECT_EQ(menubar.updates, c.updates);
    }
    EXPECT_EQ(player->GetFlag("%sysmode%"), 1) << "the engine's variable is set as well";
}

TEST_F(AvgScenarioTest, EveryNewGameHasTheGamesLocalVariablesAtZero) {
    for (const char* name : {"%namemod%", "%addin_exist%"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(player->HasFlag(name));
        // Any value but 0 would do: the 0 read back below can then only come from the new game.
        player->SetFlag(name, 4);
        ASSERT_EQ(player->StartNewGame(nullptr), S_OK);
        EXPECT_EQ(player->GetFlag(name), 0) << "a local variable starts again with each game";
    }
}

TEST_F(AvgScenarioTest, ApplyingTheConfigurationMakesDeletedSaveFoldersAgain) {
    CreateSaveFolders();
    const std::filesystem::path quick = [] {
        // The folder comes with backslashes, which std::filesystem takes as separators only on
        // Windows, so they are turned into slashes first.
        std::string path = GetQuickSaveFolder(false);
        for (char& c : path)
            if (c == '\\') c = '/';
        return std::filesystem::path(path);
    }();
    ASSERT_TRUE(std::filesystem::is_directory(quick));
    // The folder was just seen to exist and is now removed with its contents, so the last check
    // passes only if ApplyConfig makes it again.
    std::filesystem::remove_all(quick);
    player->ApplyConfig(false);
    EXPECT_TRUE(std::filesystem::is_directory(quick));
}

// Boss mode mutes the game through its configuration. Whenever the global
// data is saved meanwhile (the quit of a player who never brought the window
// back), the file keeps the mute the player had chosen, which the next start
// reads; the running game stays muted. Without boss mode the mute is saved
// as it is.
TEST_F(AvgScenarioTest, TheGlobalDataKeepsThePlayersOwnMuteWhileBossModeMutes) {
    const std::string file = home.Root() + "/gsave.dat";
    systemRoot->SetString("global_savedata/filename", file.c_str());
    // Reads the mute back from the file through fresh objects, not from the player's memory. A
    // file that does not load gives -1, which matches no expected value, so a failed save cannot
    // pass for "not muted".
    const auto savedMute = [&file] {
        ref_ptr<KLibSealStream> sealed = ref_ptr<KLibSealStream>::New();
        ref_ptr<KLibCDBNode> global = ref_ptr<KLibCDBNode>::New();
        if (!sealed->Load(file.c_str(), true) || global->Load(sealed.Get()) == 0) return -1;
        return global->GetLong("config/v2.0/sound/mute");
    };
    struct Case {
        std::int32_t bossMode;
        std::int32_t own;    // the player's mute when boss mode began
        std::int32_t saved;
    };
    // The running mute is 1 in every row. With boss mode on, the file takes the player's own
    // value, so {1, 0, 0} saves 0 although the game is muted. With it off, the own value is
    // ignored, so {0, 0, 1} saves 1.
    const Case cases[] = {{1, 0, 0}, {1, 1, 1}, {0, 0, 1}};
    IKCDBNode* config = player->GetConfigNode();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "boss mode " << c.bossMode << ", own mute " << c.own);
        systemRoot->SetLong(kBossModeMutePath, c.own);
        systemRoot->SetLong(kBossModeActivePath, c.bossMode);
        config->SetLong("sound/mute", 1);
        ASSERT_EQ(player->SaveGlobalData(), S_OK);
        EXPECT_EQ(savedMute(), c.saved);
        // Guards against the player's own value being put into the live configuration for saving
        // and left there.
        EXPECT_EQ(config->GetLong("sound/mute"), 1) << "the running game stays as it was";
    }
}

TEST_F(AvgScenarioTest, AddinsAreMountedAfterTheGamesArchivesInTheirOrder) {
    ref_ptr<KLibStreamMng> streams = ref_ptr<KLibStreamMng>::New();
    KLibIfSingleton<IKStreamMng>::Set(streams.Get(), IID_IKStreamMng);
    // Added before InitProject runs, this stands for the game's own archive, which must stay ahead
    // of the add-ins.
    streams->AddArchive("pic", "game/pic.arc");
    const auto targets = [&streams](const char* folder) {
        std::vector<std::string> names;
        // Targets are kept with a trailing "/".
        for (std::string target : streams->MountTargets(folder)) {
            while (!target.empty() && (target.back() == '/' || target.back() == '\\')) target.pop_back();
            // Keeps the last path component: "game/pic.arc/" loses its slash and becomes
            // "pic.arc". Without a separator, npos + 1 wraps to 0 and the whole name is kept.
            names.push_back(target.substr(target.find_last_of("/\\") + 1));
        }
        return names;
    };
    player->InitProject();
    EXPECT_EQ(targets("pic"), std::vector<std::string>{"pic.arc"}) << "no add-ins: the game's own only";

    struct Addin {
        const char* node;
        const char* dir;
        const char* scenario;
        const char* pic;
        const char* voice;
    };
    // One folder is written with a trailing backslash and one without; both forms must lead to the
    // archives inside.
    const Addin addins[] = {{"first", "addin\\one", "s1.arc", "p1.arc", "v1.arc"},
                            {"second", "addin\\two\\", "s2.arc", "p2.arc", "v2.arc"}};
    for (const Addin& addin : addins) {
        IKCDBNode* node = systemRoot->GetOrCreateNode((std::string("additional/") + addin.node).c_str());
        node->SetString("dir", addin.dir);
        node->SetString("arc/scenario", addin.scenario);
        node->SetString("arc/pic", addin.pic);
        node->SetString("arc/voice", addin.voice);
    }
    // This is the second run on the same stream manager, so the lists below also show that
    // "pic.arc" is not mounted twice.
    player->InitProject();
    EXPECT_EQ(targets("scenario"), (std::vector<std::string>{"s1.arc", "s2.arc"}));
    EXPECT_EQ(targets("pic"), (std::vector<std::string>{"pic.arc", "p1.arc", "p2.arc"}));
    EXPECT_EQ(targets("voice"), (std::vector<std::string>{"v1.arc", "v2.arc"}));
    // The short names above hide the folders, so the full paths show that each archive comes from
    // its own add-in's "dir".
    const std::vector<std::string> full = streams->MountTargets("pic");
    ASSERT_EQ(full.size(), 3u);
    EXPECT_NE(full[1].find("one"), std::string::npos) << full[1];
    EXPECT_NE(full[2].find("two"), std::string::npos) << full[2];
    // The singleton is emptied while `streams` still holds the manager, so it is not left pointing
    // at a released object.
    KLibIfSingleton<IKStreamMng>::Set(nullptr, IID_IKStreamMng);
}

TEST(AvgScenarioFactoryTest, TheFirstRegistrationOfThePlayerMakesTheGamesPlayer) {
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    IKInterfaceMng* mng = GetInterfaceMng();
    // Both factories answer for CLSID_KLibScenario and the first registered wins, so swapping
    // these two lines would make the plain player.
    ASSERT_EQ(RegisterAvgScenarioFactory(*mng), S_OK);
    RegisterScenarioFactory(*mng);
    ref_ptr<IKScPlayer> made;
    ASSERT_EQ(mng->CreateInstance(CLSID_KLibScenario, made.GetOutAddress()), S_OK);
    EXPECT_NE(dynamic_cast<AvgScenario*>(made.Get()), nullptr);
    // Releases the player before the manager that created it is taken down.
    made.Reset();
    ReleaseInterfaceMng();
}

}  // namespace avg_scenario_test
