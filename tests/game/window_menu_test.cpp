// The game's window menu bar on the engine's headless services and a fake
// player: the item tree and its key names, the states in each mode, the
// busy variant the manager sets, the quick-slot submenus over files in a
// temporary user folder, and the commands at the title and in a game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "game/app_class.h"
#include "game/game_shell_services.h"
#include "game/window_menu.h"
#include "kernel/writable_folders.h"
#include "platform/files/file_facts.h"
#include "platform/system/local_time.h"
#include "platform/text/os_path.h"
#include "scenario/scenario_player.h"
#include "tests/fixtures/temp_home.h"
#include "tests/kernel/app_test_support.h"
#include "tests/scenario/null_director.h"
#include "tests/ui/fake_sc_player.h"

namespace window_menu_test {

using namespace app_test;

constexpr std::int32_t kOn = kMenuStatusEnabled;
constexpr std::int32_t kOff = kMenuStatusDisabled;

// The game shell as the bar sees it: the pages the configuration dialog was
// opened at.
class DialogRecorder final : public KLibCounted<IKGameShellServices> {
public:
    bool OpenSaveLoadScreen(std::string&, std::int32_t) override { return false; }
    std::string ChooseInitialSaveFolder(const KLibSpecialFolder&, void*) override { return {}; }
    void RunMemoryScreen() override {}
    void ShowConfigDialog(const char* page) override { dialogs.emplace_back(page ? page : "<null>"); }

    // The pages the dialog was opened at ("<null>": its first).
    std::vector<std::string> dialogs;
};

ScAutoSaveEntry AutoSave(const char* path, std::uint64_t time) {
    ScAutoSaveEntry entry{};
    std::snprintf(entry.path, sizeof entry.path, "%s", path);
    entry.lastWriteTime = time;
    return entry;
}

// A save's information tree with the game's and the save's identities.
ref_ptr<IKCDBNode> SaveInfo(const char* gameUid, const char* saveUid) {
    ref_ptr<IKCDBNode> info = ref_ptr<KLibCDBNode>::New();
    info->SetString("game/uid", gameUid);
    info->SetString("save/uid", saveUid);
    return info;
}

std::string MenuDate(std::int64_t unixSeconds) {
    platform::CalendarTime date{};
    if (!platform::LocalCalendarTime(unixSeconds, date)) return "<no date>";
    char text[64];
    std::snprintf(text, sizeof text, "[%04d/%02d/%02d %02d:%02d:%02d]", date.year, date.month, date.day, date.hour,
                  date.minute, date.second);
    return text;
}

class WindowMenuTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        home.SetUserFolders();
        Start();
        AppDescription description;
        description.maker = "Maker";
        description.product = "Game";
        app->SetAppInfo(&description, nullptr);
        app->Initialize();
        app->SetupSaveDestination(app->GetConfig());
        app->SetScenarioPlayer(player.Get());
        bar.Build();
    }
    void TearDown() override {
        platform::SetFileAccessCheckForTesting(nullptr);
        SetScenarioPlayerForTests(nullptr);
        app->Terminate();
        app.Reset();
        AppFixture::TearDown();
    }
    std::int32_t Enabled(const char* path) {
        return bar.GetItemStatus(bar.FindItem(nullptr, path)) & (kMenuStatusEnabled | kMenuStatusDisabled);
    }
    bool Checked(const char* path) { return (bar.GetItemStatus(bar.FindItem(nullptr, path)) & kMenuStatusChecked) != 0; }
    std::vector<std::string> Texts(const char* menu) {
        std::vector<std::string> texts;
        IKCDBNode* level = bar.FindPath(nullptr, menu);
        for (int i = 0; level && i < 200; ++i) {
            IKCDBNode* item = bar.FindItemByKey(level, i);
            if (!item) continue;
            const char* text = item->GetString("string");
            texts.emplace_back(text ? text : "");
        }
        return texts;
    }
    std::string Queued() const { return player->queuedRequest + "|" + player->queuedParam; }
    std::string Posted() const {
        return player->requests.empty() ? "" : player->requests.back().first + "|" + player->requests.back().second;
    }

    TempHome home;
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
    ref_ptr<AppClass> app = ref_ptr<AppClass>::New();
    AVGMenubar bar;
};

TEST(MenuKeyNameTest, NamesFollowTheKeyboardType) {
    struct Case {
        std::uint32_t code;
        int type;
        std::string name;
    };
    const Case cases[] = {
        {8, 4, "BackSpace"}, {32, 7, "Space"}, {48, 4, "0"}, {65, 4, "A"}, {90, 7, "Z"}, {96, 4, "num 0"},
        {111, 4, "num /"},   {112, 4, "F1"},   {135, 4, "F24"}, {146, 4, "num ="}, {220, 5, "\\"},
        {186, 4, ";"},       {186, 7, ":"},    {186, 5, ""},  {187, 4, "="}, {187, 7, ";"}, {187, 5, ""},
        {192, 4, "`"},       {192, 7, "@"},    {192, 5, ""},  {222, 4, "'"}, {222, 7, "^"}, {222, 5, ""},
        {0, 4, ""},          {255, 4, ""},     {1, 4, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MenuKeyName(c.code, c.type), c.name) << c.code << " on " << c.type;
}

TEST_F(WindowMenuTest, TheItemTreeCarriesTheBoundKeys) {
    EXPECT_EQ(Texts("ゲーム(&G)"), (std::vector<std::string>{"新規ゲーム(&N)", "ゲーム中断(&B)", "--------",
                                                             "オートプレイ(&A)", "スキップ開始(&S)",
                                                             "テキストログ表示(&L)", "--------", "設定(&C)...",
                                                             "--------", "スクリーンキャプチャー(&P)",
                                                             "画像フォルダーを開く(&F)...", "--------", "終了(&X)"}));
    EXPECT_EQ(Texts("セーブ(&S)"), (std::vector<std::string>{"新規セーブ実行", "セーブ画面(&S)...",
                                                             "クイックセーブ(&Q)", "セーブ設定(&C)..."}));
    // The trail byte 0x5C of "表" does not split the path.
    EXPECT_NE(bar.FindItem(nullptr, "表示(&V)\\画面モード(&M)\\ウィンドウ表示(&W)"), nullptr);

    struct Case {
        std::int32_t first;
        std::int32_t second;
        std::string label;
    };
    for (const Case& c : {Case{0, 65, "A"}, Case{0, 0, ""}, Case{80, 65, "P"}}) {
        player->config->SetLong("control/keyconf_auto", c.first);
        player->config->SetLong("control/second/keyconf_auto", c.second);
        std::string label = "x";
        bar.FormatShortcut(label, "keyconf_auto");
        EXPECT_EQ(label, c.label);
    }
    std::string label = "x";
    bar.FormatShortcut(label, "keyconf_missing");
    EXPECT_EQ(label, "");
}

TEST_F(WindowMenuTest, StatesFollowTheMode) {
    struct Case {
        std::int32_t mode;
        std::int32_t sysmode;
        std::vector<std::pair<const char*, std::int32_t>> states;
    };
    const std::vector<Case> cases = {
        {0, 0, {{"ゲーム(&G)", kOff}, {"表示(&V)\\画面モード(&M)", kOff}, {"サウンド(&S)\\消音(&M)", kOff},
                {"サウンド(&S)\\音量調節(&C)...", kOff}, {"ヘルプ(&H)\\バージョン情報(&A)...", kOff},
                {"セーブ(&S)\\セーブ設定(&C)...", kOn}}},
        {2, 0, {{"ゲーム(&G)", kOn}, {"サウンド(&S)\\消音(&M)", kOn}, {"ゲーム(&G)\\新規ゲーム(&N)", kOff},
                {"セーブ(&S)\\新規セーブ実行", kOff}}},
        {4, 0, {{"セーブ(&S)\\新規セーブ実行", kOn}, {"ゲーム(&G)\\オートプレイ(&A)", kOn},
                {"ゲーム(&G)\\新規ゲーム(&N)", kOn}, {"ロード(&L)\\中断したゲーム(&B)", kOff},
                {"ロード(&L)\\最後のオートセーブ(&N)", kOff}}},
        {3, 0, {{"セーブ(&S)\\新規セーブ実行", kOff}, {"ゲーム(&G)\\設定(&C)...", kOff},
                {"表示(&V)\\テキストウィンドウ消去(&H)", kOff}}},
        {4, 1, {{"ゲーム(&G)\\オートプレイ(&A)", kOff}, {"ゲーム(&G)\\テキストログ表示(&L)", kOff},
                {"セーブ(&S)\\新規セーブ実行", kOff}, {"セーブ(&S)\\セーブ画面(&S)...", kOff},
                {"セーブ(&S)\\クイックセーブ(&Q)", kOff}, {"ゲーム(&G)\\スキップ開始(&S)", kOn}}},
        {6, 0, {{"セーブ(&S)\\新規セーブ実行", kOff}, {"ロード(&L)\\ロード画面(&L)...", kOff},
                {"ゲーム(&G)\\スキップ開始(&S)", kOn}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        player->flags["%sysmode%"] = c.sysmode;
        bar.SetUserData(c.mode);
        for (const auto& [path, state] : c.states) EXPECT_EQ(Enabled(path), state) << path;
    }
    player->system->SetLong("avg/auto_play/state", 1);
    player->config->SetLong("sound/mute", 1);
    bar.Update();
    EXPECT_TRUE(Checked("ゲーム(&G)\\オートプレイ(&A)"));
    EXPECT_TRUE(Checked("サウンド(&S)\\消音(&M)"));
    EXPECT_TRUE(Checked("表示(&V)\\画面モード(&M)\\ウィンドウ表示(&W)"));
    EXPECT_FALSE(Checked("表示(&V)\\画面モード(&M)\\フルスクリーン表示(&F)"));
    // Without a player the mode alone decides; no check changes.
    app->SetScenarioPlayer(nullptr);
    player->config->SetLong("sound/mute", 0);
    bar.Update();
    EXPECT_TRUE(Checked("サウンド(&S)\\消音(&M)"));
}

// A bar just attached shows the start-up mode's states from its first
// show on, never a moment of items that mode forbids.
TEST_F(WindowMenuTest, AnAttachedBarStartsWithTheStartUpStates) {
    AVGMenubar fresh;
    fresh.Attach(nullptr);
    for (const char* path : {"ゲーム(&G)", "サウンド(&S)\\消音(&M)", "ヘルプ(&H)\\バージョン情報(&A)..."})
        EXPECT_EQ(fresh.GetItemStatus(fresh.FindItem(nullptr, path)) & (kMenuStatusEnabled | kMenuStatusDisabled), kOff)
            << path;
    EXPECT_EQ(fresh.GetItemStatus(fresh.FindItem(nullptr, "セーブ(&S)\\セーブ設定(&C)...")) &
                  (kMenuStatusEnabled | kMenuStatusDisabled),
              kOn);
}

TEST_F(WindowMenuTest, TheManagerMarksTheModeBusyWhileAHandlerRuns) {
    world.menubar = &bar;
    ref_ptr<AVGMenubarMng> manager = ref_ptr<AVGMenubarMng>::New();
    struct Case {
        std::int32_t mode;
        bool running;
        std::int32_t after;
    };
    for (const Case& c : {Case{0, true, 0}, Case{2, true, 1}, Case{1, false, 2}, Case{4, true, 3}, Case{3, false, 4},
                          Case{6, true, 5}, Case{5, false, 6}, Case{4, false, 4}, Case{3, true, 3}}) {
        bar.SetUserData(c.mode);
        player->requestRunning = c.running;
        manager->Exec();
        EXPECT_EQ(bar.GetUserData(), c.after) << c.mode << " " << c.running;
    }
    world.menubar = nullptr;
}

TEST_F(WindowMenuTest, QuickSlotSubmenusListTheSlotFiles) {
    const std::string folder = platform::ToOsPath(app->GetSpecialFolder()->GetFilePath("QUICKSAVE"));
    std::filesystem::create_directories(folder);
    bar.BuildQuickSlotMenus();
    std::vector<std::string> expected;
    for (int slot = 1; slot <= 10; ++slot) {
        char text[64];
        std::snprintf(text, sizeof text, "no.%2d    [データなし]", slot);
        expected.emplace_back(text);
    }
    EXPECT_EQ(Texts("セーブ(&S)\\クイックセーブ(&Q)"), expected);
    EXPECT_EQ(Texts("ロード(&L)\\クイックロード(&Q)"), expected);
    EXPECT_EQ(Enabled("セーブ(&S)\\クイックセーブ(&Q)\\no. 1    [データなし]"), kOn);
    EXPECT_EQ(Enabled("ロード(&L)\\クイックロード(&Q)\\no. 1    [データなし]"), kOff);

    // Slot files of each kind, all written at one known time (shown in
    // local time). The menu reads no save's content: a damaged save is
    // dated like a sound one. A file this user cannot write, one that does
    // not open for reading and a folder under a slot's name are unusable.
    constexpr std::int64_t kWritten = 1488600000;
    const std::uint64_t fileTime = platform::ToWindowsFileTime(kWritten, 0);
    const auto slotFile = [&folder](int slot) {
        char name[32];
        std::snprintf(name, sizeof name, "/qsave%02d.sav", slot);
        return folder + name;
    };
    std::ofstream(slotFile(2)) << "save";
    std::ofstream(slotFile(3)) << std::string("\xFF\x00garbage", 9);
    std::ofstream(slotFile(5)) << "save";
    std::ofstream(slotFile(7)) << "save";
    for (int slot : {2, 3, 5, 7}) ASSERT_TRUE(platform::SetFileTimes(slotFile(slot), fileTime, fileTime)) << slot;
    std::filesystem::create_directories(slotFile(6));
    platform::SetFileAccessCheckForTesting([](std::string_view path, platform::FileAccess access) {
        const std::string name(path.substr(path.size() >= 11 ? path.size() - 11 : 0));
        if (name == "qsave05.sav" && access == platform::FileAccess::Write) return false;
        if (name == "qsave07.sav" && access == platform::FileAccess::Read) return false;
        return std::filesystem::exists(platform::ToOsPath(std::string(path)));
    });
    bar.SetUserData(4);  // forgets the slot times
    bar.BuildQuickSlotMenus();

    const std::string dated = "    " + MenuDate(kWritten);
    struct Row {
        int slot;
        std::string tail;
        std::int32_t inSave;
        std::int32_t inLoad;
        std::int32_t exist;
    };
    const Row rows[] = {
        {1, "    [データなし]", kOn, kOff, 0}, {2, dated, kOn, kOn, 1},
        {3, dated, kOn, kOn, 1},               {4, "    [データなし]", kOn, kOff, 0},
        {5, "    [使用不可]", kOff, kOff, 0},  {6, "    [使用不可]", kOff, kOff, 0},
        {7, "    [使用不可]", kOff, kOff, 0},  {8, "    [データなし]", kOn, kOff, 0},
    };
    const std::vector<std::string> saveTexts = Texts("セーブ(&S)\\クイックセーブ(&Q)");
    const std::vector<std::string> loadTexts = Texts("ロード(&L)\\クイックロード(&Q)");
    ASSERT_EQ(saveTexts.size(), 10u);
    ASSERT_EQ(loadTexts.size(), 10u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slot);
        char head[16];
        std::snprintf(head, sizeof head, "no.%2d", row.slot);
        const std::string text = head + row.tail;
        EXPECT_EQ(saveTexts[static_cast<std::size_t>(row.slot - 1)], text);
        EXPECT_EQ(loadTexts[static_cast<std::size_t>(row.slot - 1)], text);
        EXPECT_EQ(Enabled(("セーブ(&S)\\クイックセーブ(&Q)\\" + text).c_str()), row.inSave);
        EXPECT_EQ(Enabled(("ロード(&L)\\クイックロード(&Q)\\" + text).c_str()), row.inLoad);
        EXPECT_EQ(player->system->GetLong(("savedata/quicksave/" + std::to_string(row.slot) + "/exist").c_str()),
                  row.exist);
    }

    // Nothing changed: the items stay as they are.
    IKCDBNode* before = bar.FindItemByKey(bar.FindPath(nullptr, "ロード(&L)\\クイックロード(&Q)"), 1);
    bar.BuildQuickSlotMenus();
    EXPECT_EQ(bar.FindItemByKey(bar.FindPath(nullptr, "ロード(&L)\\クイックロード(&Q)"), 1), before);
}

TEST_F(WindowMenuTest, CommandsAtTheTitleAndInAGame) {
    // At the title.
    player->system->SetLong("titlescreen/exec", 1);
    bar.OnNewGame(0, nullptr);
    EXPECT_EQ(std::string(player->system->GetString("titlescreen/commandname")), "newgame");
    bar.OnLoadResume(AVGMenubar::kAbortKey, nullptr);
    EXPECT_EQ(std::string(player->system->GetString("titlescreen/commandname")), "continue");
    bar.OnQuickLoad(3, nullptr);
    EXPECT_EQ(std::string(player->system->GetString("titlescreen/commandname")), "loadfile");
    EXPECT_EQ(std::string(player->system->GetString("titlescreen/commandparam")),
              "q03" + app->GetSpecialFolder()->GetFilePath("QUICKSAVE\\qsave03.sav"));
    bar.OnQuickLoad(10, nullptr);
    EXPECT_EQ(std::string(player->system->GetString("titlescreen/commandparam")),
              "q10" + app->GetSpecialFolder()->GetFilePath("QUICKSAVE\\qsave10.sav"));
    EXPECT_EQ(player->queuedRequest, "");

    // In a game.
    player->system->SetLong("titlescreen/exec", 0);
    bar.SetUserData(4);
    struct Case {
        void (AVGMenubar::*handler)(unsigned long, IKCDBNode*);
        unsigned long parameter;
        std::string queued;
        std::string posted;
    };
    const std::vector<Case> cases = {
        {&AVGMenubar::OnNewGame, 0, "return|newgame", ""},
        {&AVGMenubar::OnQuickLoad, 3, "qload|3", ""},
        {&AVGMenubar::OnQuickLoad, 10, "qload|10", ""},
        {&AVGMenubar::OnLoadResume, AVGMenubar::kAbortKey, "loadabort|<null>", ""},
        {&AVGMenubar::OnConfig, 0, "", "config|<null>"},
        {&AVGMenubar::OnAutoPlay, 0, "", "autoplay|<null>"},
        {&AVGMenubar::OnSkip, 0, "", "skip_to_menu|start"},
        {&AVGMenubar::OnQuickSave, 7, "", "qsave|7"},
        {&AVGMenubar::OnHideWindow, 0, "", "win_hide|<null>"},
    };
    for (const Case& c : cases) {
        player->ClearQueuedRequest();
        player->queuedParam.clear();
        player->requests.clear();
        (bar.*c.handler)(c.parameter, nullptr);
        EXPECT_EQ(player->queuedRequest.empty() ? "" : Queued(), c.queued);
        EXPECT_EQ(Posted(), c.posted);
    }
    player->system->SetLong("avg/skip_to_menu/state", 1);
    bar.OnSkip(0, nullptr);
    EXPECT_EQ(Posted(), "skip_to_menu|stop");

    // With the backlog open the hide command toggles its input; the history
    // command does nothing.
    player->requests.clear();
    player->local->SetLong("system/history/active", 1);
    bar.OnHideWindow(0, nullptr);
    bar.OnHistory(0, nullptr);
    EXPECT_EQ(player->local->GetLong("system/history/input/hide"), 1);
    EXPECT_TRUE(player->requests.empty());

    // Mute twice.
    bar.OnMute(0, nullptr);
    EXPECT_EQ(player->config->GetLong("sound/mute"), 1);
    EXPECT_TRUE(Checked("サウンド(&S)\\消音(&M)"));
    bar.OnMute(0, nullptr);
    EXPECT_EQ(player->config->GetLong("sound/mute"), 0);
    EXPECT_FALSE(Checked("サウンド(&S)\\消音(&M)"));

    // The abort with the bypass: no question, the request carries "abort".
    player->config->SetLong("control/bypass_conf_abort", 1);
    bar.OnAbortGame(0, nullptr);
    EXPECT_EQ(Queued(), "return|abort");
}

// The director told of a configuration group's change.
class GroupRecordingDirector final : public NullDirector {
public:
    HRESULT ApplyConfigGroup(const std::string& group) override {
        groups.push_back(group);
        return S_OK;
    }
    std::vector<std::string> groups;
};

// "設定(&C)...", "セーブ設定(&C)..." and "音量調節(&C)..." open the dialog
// at once outside a game and a replay, at their page, and post their
// request in one.
TEST_F(WindowMenuTest, TheSettingsItemsOpenTheDialogAtOnceOnlyOutsideAGame) {
    ref_ptr<DialogRecorder> shell = ref_ptr<DialogRecorder>::New();
    GetInterfaceMng()->RegisterInstance(IID_IKGameShellServices, shell.Get());
    struct Case {
        std::int32_t mode;
        void (AVGMenubar::*handler)(unsigned long, IKCDBNode*);
        std::string opened;  // empty: none
        std::string posted;  // empty: none
    };
    const std::vector<Case> cases = {
        {0, &AVGMenubar::OnSaveConfig, "system", ""},
        {2, &AVGMenubar::OnConfig, "<null>", ""},
        {2, &AVGMenubar::OnSaveConfig, "system", ""},
        {2, &AVGMenubar::OnVolume, "sound", ""},
        {4, &AVGMenubar::OnConfig, "", "config|<null>"},
        {4, &AVGMenubar::OnSaveConfig, "", "saveconfig|<null>"},
        {4, &AVGMenubar::OnVolume, "", "volume|<null>"},
        {6, &AVGMenubar::OnConfig, "", "config|<null>"},
        {6, &AVGMenubar::OnVolume, "", "volume|<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.opened + c.posted);
        bar.SetUserData(c.mode);
        shell->dialogs.clear();
        player->requests.clear();
        (bar.*c.handler)(0, nullptr);
        EXPECT_EQ(shell->dialogs, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
        EXPECT_EQ(Posted(), c.posted);
    }
    GetInterfaceMng()->RegisterInstance(IID_IKGameShellServices, nullptr);
}

// With the bypass the abort asks nothing: it writes the "abort" save, but
// not in a replay, and returns to the title either way. Unmuting tells the
// director of the sound group, muting does not. Without a player the
// commands that need one do nothing.
TEST_F(WindowMenuTest, TheAbortTheMuteAndCommandsWithoutAPlayer) {
    bar.SetUserData(4);
    player->config->SetLong("control/bypass_conf_abort", 1);
    struct Abort {
        std::int32_t memory;
        std::int32_t saves;
    };
    for (const Abort& a : {Abort{0, 1}, Abort{1, 0}}) {
        SCOPED_TRACE(a.memory);
        player->flags["%memory%"] = a.memory;
        player->abortSaves = 0;
        player->ClearQueuedRequest();
        bar.OnAbortGame(0, nullptr);
        EXPECT_EQ(player->abortSaves, a.saves);
        EXPECT_EQ(Queued(), "return|abort");
    }

    GroupRecordingDirector director;
    player->director = &director;
    bar.OnMute(0, nullptr);
    EXPECT_TRUE(director.groups.empty()) << "muting needs no notice";
    bar.OnMute(0, nullptr);
    EXPECT_EQ(director.groups, std::vector<std::string>{"sound"});
    player->director = nullptr;

    app->SetScenarioPlayer(nullptr);
    player->requests.clear();
    player->ClearQueuedRequest();
    player->abortSaves = 0;
    for (auto handler : {&AVGMenubar::OnNewGame, &AVGMenubar::OnAbortGame, &AVGMenubar::OnAutoPlay, &AVGMenubar::OnSkip,
                         &AVGMenubar::OnHistory, &AVGMenubar::OnConfig, &AVGMenubar::OnSaveNow,
                         &AVGMenubar::OnSaveScreen, &AVGMenubar::OnQuickSave, &AVGMenubar::OnLoadScreen,
                         &AVGMenubar::OnQuickLoad, &AVGMenubar::OnQuickLoadLatest, &AVGMenubar::OnLoadAutoSave,
                         &AVGMenubar::OnLoadResume, &AVGMenubar::OnHideWindow, &AVGMenubar::OnMute})
        (bar.*handler)(1, nullptr);
    EXPECT_TRUE(player->requests.empty());
    EXPECT_TRUE(player->queuedRequest.empty());
    EXPECT_EQ(player->abortSaves, 0);
    EXPECT_EQ(player->config->GetLong("sound/mute"), 0);
}

// The full-screen key stands next to the mode it would switch to, and the
// radio check on the mode shown.
TEST_F(WindowMenuTest, TheFullScreenKeyStandsByTheModeItSwitchesTo) {
    const char* window = "表示(&V)\\画面モード(&M)\\ウィンドウ表示(&W)";
    const char* full = "表示(&V)\\画面モード(&M)\\フルスクリーン表示(&F)";
    const auto shortcut = [this](const char* path) {
        const char* text = bar.FindItem(nullptr, path)->GetString("shortcut");
        return std::string(text ? text : "");
    };
    struct Case {
        bool fullScreen;
        std::string onWindow;
        std::string onFull;
    };
    for (const Case& c : {Case{false, "", "keyconf_fullscreen"}, Case{true, "keyconf_fullscreen", ""},
                          Case{false, "", "keyconf_fullscreen"}}) {
        SCOPED_TRACE(c.fullScreen);
        world.fullScreen = c.fullScreen;
        bar.Update();
        EXPECT_EQ(shortcut(window), c.onWindow);
        EXPECT_EQ(shortcut(full), c.onFull);
        EXPECT_EQ(Checked(window), !c.fullScreen);
        EXPECT_EQ(Checked(full), c.fullScreen);
    }
    world.fullScreen = false;
}

// The screen-size line under "表示(&V)" follows the client size against the
// 1920 x 1080 logical screen: the smaller of the two shares, each rounded
// down; in full screen its own text. It is rewritten only when the client
// size changed, so a switch of mode at an unchanged size leaves it; without
// a player it stays as it was.
TEST_F(WindowMenuTest, TheScreenSizeLineFollowsTheClientSize) {
    const auto line = [this]() -> std::string {
        for (const std::string& text : Texts("表示(&V)"))
            if (text.rfind("< 現在の画面:", 0) == 0) return text;
        return "<none>";
    };
    world.logicalWidth = 1920;
    world.logicalHeight = 1080;
    struct Case {
        const char* name;
        bool fullScreen;
        std::int32_t width;
        std::int32_t height;
        std::string text;
    };
    const Case cases[] = {
        {"the default client on a 1280 x 1024 screen", false, 1088, 612, "< 現在の画面:1088*612 (56%) >"},
        {"two thirds, rounded down", false, 1280, 720, "< 現在の画面:1280*720 (66%) >"},
        {"one to one", false, 1920, 1080, "< 現在の画面:1920*1080 (100%) >"},
        {"narrow: the width's share", false, 960, 1080, "< 現在の画面:960*1080 (50%) >"},
        {"flat: the height's share", false, 1920, 270, "< 現在の画面:1920*270 (25%) >"},
        {"larger than the logical screen", false, 2560, 1440, "< 現在の画面:2560*1440 (133%) >"},
        {"full screen", true, 1920, 1080, "< 現在の画面:フルスクリーン >"},
        {"back to a window at the same size: not rewritten", false, 1920, 1080, "< 現在の画面:フルスクリーン >"},
        {"the window resized", false, 1919, 1080, "< 現在の画面:1919*1080 (99%) >"},
        {"full screen at a new size", true, 2560, 1600, "< 現在の画面:フルスクリーン >"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.fullScreen = c.fullScreen;
        world.clientWidth = c.width;
        world.clientHeight = c.height;
        bar.Update();
        EXPECT_EQ(line(), c.text);
        EXPECT_EQ(Enabled((std::string("表示(&V)\\") + line()).c_str()), kOff) << "the line is never chosen";
    }

    app->SetScenarioPlayer(nullptr);
    world.fullScreen = false;
    world.clientWidth = 1280;
    world.clientHeight = 720;
    bar.Update();
    EXPECT_EQ(line(), "< 現在の画面:フルスクリーン >") << "no player, no line";
    world.fullScreen = false;
}

TEST_F(WindowMenuTest, TheScreenModeCommandsSwitchOnlyToTheOtherMode) {
    struct Case {
        bool fullScreen;
        unsigned long parameter;
        const char* call;  // null: none
    };
    for (const Case& c : {Case{false, 0, nullptr}, Case{false, 1, "display.SetMode(1920,1080,32,1)"},
                          Case{true, 0, "display.SetMode(1920,1080,0,0)"}, Case{true, 1, nullptr}}) {
        world.fullScreen = c.fullScreen;
        world.calls.clear();
        bar.OnScreenMode(c.parameter, nullptr);
        const bool called =
            std::find_if(world.calls.begin(), world.calls.end(),
                         [](const std::string& call) { return call.rfind("display.SetMode", 0) == 0; }) != world.calls.end();
        EXPECT_EQ(called, c.call != nullptr);
        if (c.call) {
            EXPECT_NE(std::find(world.calls.begin(), world.calls.end(), c.call), world.calls.end());
        }
    }
    world.fullScreen = false;
}

// The automatic saves come from the player's listing: newest first, "<最新>"
// on the first item added; a save whose time has a zero low half gets no
// item (the next takes the mark), nor does one without a time; two saves of
// one time are both kept, the later-listed first; a save's game name follows
// its date in brackets. An item loads its own save. The last automatic save
// is the one of this game and of the save the game last wrote.
TEST_F(WindowMenuTest, TheAutoSaveSubmenuListsTheSavesNewestFirst) {
    // The application is not the current one: the save records reach the
    // player through the seam.
    SetScenarioPlayerForTests(player.Get());
    constexpr std::int64_t kEarlier = 1488600000;
    constexpr std::int64_t kLater = kEarlier + 3600;
    const std::uint64_t earlier = platform::ToWindowsFileTime(kEarlier, 0);
    const std::uint64_t later = platform::ToWindowsFileTime(kLater, 0);
    const std::uint64_t newestWithZeroLowHalf = (later | 0xFFFFFFFFull) + 1;
    player->autoSaves["autosave"] = {AutoSave("/s/a.sav", earlier), AutoSave("/s/zero.sav", newestWithZeroLowHalf),
                                     AutoSave("/s/b.sav", later), AutoSave("/s/c.sav", earlier),
                                     AutoSave("/s/none.sav", 0)};
    player->local->SetString("game/uid", "G1");
    player->local->SetString("game/lastautosave/save_uid", "S2");
    player->saveInfos["/s/b.sav"] = SaveInfo("G1", "S1");
    player->saveInfos["/s/b.sav"]->SetString("game/name", "公園編");
    player->saveInfos["/s/c.sav"] = SaveInfo("G1", "S2");
    player->saveInfos["/s/a.sav"] = SaveInfo("G0", "S2");

    bar.SetUserData(4);
    bar.BuildQuickSlotMenus();
    EXPECT_EQ(Texts("ロード(&L)\\オートセーブされたデータ(&A)"),
              (std::vector<std::string>{MenuDate(kLater) + "「公園編」<最新>", MenuDate(kEarlier), MenuDate(kEarlier)}));
    EXPECT_EQ(bar.GetAutoSavePaths(),
              (std::map<std::int32_t, std::string>{{0, "/s/a.sav"}, {2, "/s/b.sav"}, {3, "/s/c.sav"}}));
    struct Load {
        unsigned long index;
        std::string queued;
    };
    for (const Load& load : {Load{3, "loadfile|a00/s/c.sav"}, Load{0, "loadfile|a00/s/a.sav"}, Load{1, ""},
                             Load{4, ""}}) {
        player->ClearQueuedRequest();
        bar.OnLoadAutoSave(load.index, nullptr);
        EXPECT_EQ(player->queuedRequest.empty() ? "" : Queued(), load.queued) << load.index;
    }

    // The last automatic save and the abort save enable their items.
    EXPECT_EQ(Enabled("ロード(&L)\\最後のオートセーブ(&N)"), kOn);
    EXPECT_EQ(Enabled("ロード(&L)\\中断したゲーム(&B)"), kOff);
    player->ClearQueuedRequest();
    bar.OnLoadResume(AVGMenubar::kLastAutoKey, nullptr);
    EXPECT_EQ(Queued(), "loadfile|a00/s/c.sav");
    player->saveInfos["/s/c.sav"] = SaveInfo("G1", "S3");
    player->autoSaves["abort"] = {AutoSave("/s/abort.sav", later)};
    bar.Update();
    EXPECT_EQ(Enabled("ロード(&L)\\最後のオートセーブ(&N)"), kOff) << "another save of this game is not its last";
    EXPECT_EQ(Enabled("ロード(&L)\\中断したゲーム(&B)"), kOn);
}

}  // namespace window_menu_test
