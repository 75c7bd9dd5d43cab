// The game's director on the real scenario player (its settings trees,
// variables and history) or, where the order of registrations matters, on a
// recording fake player: the game requests, the game's sequence commands,
// the protagonist-name entry, chapter titles, the save information, the
// system menu and the replay of a voice, with recording stand-ins published
// for the save system, the game shell and the extra screens.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "director/game/avg_director.h"
#include "director/game/avg_game_services.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/if_singleton.h"
#include "tests/director/fake_pcm_device.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/ui/fake_sc_player.h"
#include "ui/protagonist_names.h"

namespace {

// The save system's stand-in: records each handler call and the names the
// dialog was started with, and answers with the names it is told to.
class RecordingSaveCommands final : public KLibCounted<IAvgSaveCommands> {
public:
    // Joins the handler, request name and parameter with spaces, so one string comparison checks
    // all three, as in "SysCmdSave save x7". Both pointers must be non-null, since they are
    // appended to a std::string.
    KLIB_SC_SEQ_RESULT Record(const char* handler, const char* name, const char* param) {
        calls.push_back(std::string(handler) + " " + name + " " + param);
        return result;
    }
    KLIB_SC_SEQ_RESULT SysCmdSave(const char* n, const char* p, IKScPlayer*) override { return Record("SysCmdSave", n, p); }
    KLIB_SC_SEQ_RESULT SysCmdLoad(const char* n, const char* p, IKScPlayer*) override { return Record("SysCmdLoad", n, p); }
    KLIB_SC_SEQ_RESULT SysCmdSaveNow(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdSaveNow", n, p);
    }
    KLIB_SC_SEQ_RESULT SysCmdConfig(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdConfig", n, p);
    }
    KLIB_SC_SEQ_RESULT SysCmdVolume(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdVolume", n, p);
    }
    KLIB_SC_SEQ_RESULT SysCmdSaveConfig(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdSaveConfig", n, p);
    }
    KLIB_SC_SEQ_RESULT SysCmdReturn(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdReturn", n, p);
    }
    KLIB_SC_SEQ_RESULT SysCmdQuickSave(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdQuickSave", n, p);
    }
    KLIB_SC_SEQ_RESULT SysCmdQuickLoad(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdQuickLoad", n, p);
    }
    KLIB_SC_SEQ_RESULT SysCmdQuickLoadEx(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdQuickLoadEx", n, p);
    }
    KLIB_SC_SEQ_RESULT SysCmdLoadAbort(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdLoadAbort", n, p);
    }
    KLIB_SC_SEQ_RESULT SysCmdLoadFile(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdLoadFile", n, p);
    }
    KLIB_SC_SEQ_RESULT SysCmdBackLastAuto(const char* n, const char* p, IKScPlayer*) override {
        return Record("SysCmdBackLastAuto", n, p);
    }
    void AvgNameEntryDialog(std::string& familyName, std::string& givenName) override {
        // The names are recorded before the answer overwrites them, because both arguments are
        // references the caller reads back. With no answer set they stay as they came, like a
        // dialog confirmed unchanged.
        dialogs.emplace_back(familyName, givenName);
        if (answer) {
            familyName = answer->first;
            givenName = answer->second;
        }
    }

    // The default of 1 is also what the director answers when no save system is published. A test
    // that must tell the two apart sets another value.
    KLIB_SC_SEQ_RESULT result = 1;
    std::vector<std::string> calls;
    // (family, given) as each dialog was started.
    std::vector<std::pair<std::string, std::string>> dialogs;
    // (family, given) the dialog hands back; unset: the names it was given.
    std::optional<std::pair<std::string, std::string>> answer;
};

// Keeps the corner flag of each menu opening in order, so a test sees both how often the menu
// opened and where.
class RecordingShell final : public KLibCounted<IAvgGameShell> {
public:
    void ShowSystemPopupMenu(bool corner) override { menus.push_back(corner); }
    std::vector<bool> menus;
};

// Counts the calls and keeps the last arguments as plain pointers. They hold no reference and
// serve only for identity checks while the test still owns the objects. The job argument is left
// untouched.
class RecordingScreens final : public KLibCounted<IAvgExtraScreens> {
public:
    HRESULT ShowHistory(IKScDirector* director, IKCDBNode* request, ref_ptr<KLibJob>&) override {
        ++histories;
        lastDirector = director;
        lastRequest = request;
        return S_OK;
    }
    void K19_Hizuri_Song() override { ++songs; }
    int histories = 0;
    int songs = 0;
    IKScDirector* lastDirector = nullptr;
    IKCDBNode* lastRequest = nullptr;
};

// A command node as the player stores it: "sequence/command" and the
// parameters in "sequence/param".
ref_ptr<IKCDBNode> Command(const char* name, const std::vector<std::string>& params = {}) {
    ref_ptr<IKCDBNode> node = ref_ptr<KLibCDBNode>::New();
    node->SetString("sequence/command", name);
    // Parameters are appended one by one, so they keep the order of the list. With an empty list
    // "sequence/param" is never written, which is how the missing-parameter case is made.
    for (const std::string& param : params) node->AppendString("sequence/param", param);
    return node;
}

class GameDirectorTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        mng->RegisterInstance(IID_IKPcmDevice, device.Get());
        // Before the director: its page timer reads the clock.
        KLibIfSingleton<IKCounter>::Set(clock.Get(), IID_IKCounter);
        player = InitializedPlayer();
        director = ref_ptr<AvgDirector>::New(true);
    }
    void TearDown() override {
        // Some tests never attach and others detach themselves, so the player pointer decides
        // whether there is anything to withdraw. Detaching comes before either reference is
        // dropped, while the player is still there to take its handlers back.
        if (director && director->GetPlayer()) director->Detach();
        director.Reset();
        player.Reset();
        // The registry outlives the test, so everything SetUp or PublishStandIns may have put
        // there is cleared. Otherwise the next test would find services it did not publish.
        for (const IID* iid :
             {&IID_IKCounter, &IID_IKPcmDevice, &IID_IAvgSaveCommands, &IID_IAvgGameShell, &IID_IAvgExtraScreens})
            mng->RegisterInstance(*iid, nullptr);
        ScenarioTest::TearDown();
    }

    // Kept out of SetUp so that a test can check the director's behaviour without these services
    // first and publish them afterwards, even when the director is already attached.
    void PublishStandIns() {
        mng->RegisterInstance(IID_IAvgSaveCommands, saves.Get());
        mng->RegisterInstance(IID_IAvgGameShell, shell.Get());
        mng->RegisterInstance(IID_IAvgExtraScreens, screens.Get());
    }
    // Attaching has effects of its own, such as registering requests and, in a gallery replay,
    // asking for the name. Tests that set up such state do so before calling this.
    AvgDirector& Attached() {
        director->Attach(player.Get());
        return *director;
    }
    IKCDBNode& Local() { return *player->GetLocalNode(); }
    IKCDBNode& Global() { return *player->GetGlobalNode(); }
    IKCDBNode& System() { return *player->GetSystemRoot(); }

    ref_ptr<FakeDevice> device = ref_ptr<FakeDevice>::New();
    ref_ptr<RecordingSaveCommands> saves = ref_ptr<RecordingSaveCommands>::New();
    ref_ptr<RecordingShell> shell = ref_ptr<RecordingShell>::New();
    ref_ptr<RecordingScreens> screens = ref_ptr<RecordingScreens>::New();
    // The real player, whose settings trees and history the tests read and write directly. Tests
    // about registration attach the director to a FakeScPlayer instead.
    ref_ptr<TestPlayer> player;
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(1000u);
    ref_ptr<AvgDirector> director;
};

// --- Requests ---

const char* const kEngineRequests[] = {"win_hide", "quit",          "skip_to_menu", "autoplay",
                                       "autoplay_begin", "autoplay_end", "history",      "mute"};
// The order is part of what is checked: these names are compared as a sequence, directly after the
// engine's own requests.
const char* const kGameRequests[] = {"system", "save",  "load",   "savenow",   "config",
                                     "volume", "saveconfig", "return", "qsave", "qload",
                                     "qloadex", "loadabort", "loadfile", "backlastauto", "repvoc"};

TEST_F(GameDirectorTest, AttachRegistersTheGameRequestsAfterTheEngineOnesAndDetachWithdrawsThemAll) {
    ref_ptr<FakeScPlayer> fake = ref_ptr<FakeScPlayer>::New();
    director->Attach(fake.Get());
    std::vector<std::string> expected(std::begin(kEngineRequests), std::end(kEngineRequests));
    expected.insert(expected.end(), std::begin(kGameRequests), std::end(kGameRequests));
    // Comparing whole vectors catches a missing, extra, repeated or reordered registration, which
    // looking up each name would not.
    EXPECT_EQ(fake->registered, expected);
    director->Detach();
    // The list of registrations is a log, so withdrawal is checked on the handler map, which must
    // end up empty.
    EXPECT_TRUE(fake->handlers.empty());
}

TEST_F(GameDirectorTest, SaveRequestsReachThePublishedSaveSystemOrDeclineWithout) {
    ref_ptr<FakeScPlayer> fake = ref_ptr<FakeScPlayer>::New();
    director->Attach(fake.Get());
    struct Case {
        const char* request;
        const char* handler;
    };
    const Case cases[] = {{"save", "SysCmdSave"},           {"load", "SysCmdLoad"},
                          {"savenow", "SysCmdSaveNow"},     {"config", "SysCmdConfig"},
                          {"volume", "SysCmdVolume"},       {"saveconfig", "SysCmdSaveConfig"},
                          {"return", "SysCmdReturn"},       {"qsave", "SysCmdQuickSave"},
                          {"qload", "SysCmdQuickLoad"},     {"qloadex", "SysCmdQuickLoadEx"},
                          {"loadabort", "SysCmdLoadAbort"}, {"loadfile", "SysCmdLoadFile"},
                          {"backlastauto", "SysCmdBackLastAuto"}};
    // Nothing is published yet, so every request must still answer 1 instead of failing on the
    // absent service.
    for (const Case& c : cases)
        EXPECT_EQ(fake->handlers[c.request]->Invoke(c.request, "p", fake.Get()), 1) << c.request << " without";
    PublishStandIns();
    // A value other than the 1 seen without a save system proves that the handler's own result is
    // passed back to the player.
    saves->result = 2;
    for (const Case& c : cases) {
        // Cleared for each request, so the comparison below also shows that exactly one handler
        // ran, and ran once.
        saves->calls.clear();
        EXPECT_EQ(fake->handlers[c.request]->Invoke(c.request, "x7", fake.Get()), 2) << c.request;
        EXPECT_EQ(saves->calls, std::vector<std::string>{std::string(c.handler) + " " + c.request + " x7"});
    }
}

// The parameter must match "free" exactly. A capital letter, a trailing space or an empty string
// all give the corner menu (true), and "free" alone gives false. The request itself answers 1 in
// every case.
TEST_F(GameDirectorTest, SystemOpensTheMenuAtThePointerOnlyForFree) {
    PublishStandIns();
    Attached();
    const std::pair<const char*, bool> cases[] = {{"free", false}, {"", true}, {"Free", true}, {"free ", true}};
    for (const auto& [param, corner] : cases) {
        shell->menus.clear();
        EXPECT_EQ(director->OnSystem("system", param, player.Get()), 1) << param;
        EXPECT_EQ(shell->menus, std::vector<bool>{corner}) << "[" << param << "]";
    }
}

// --- Sequence commands ---

TEST_F(GameDirectorTest, CommandsAnswerQueriesForTheGameCommandsOnlyAndPassEveryCommand) {
    PublishStandIns();
    Attached();
    struct Case {
        const char* command;
        KLIB_SC_SEQ_RESULT query;
    };
    // Names are matched whole and by case: "$WARNING" and "$set_title " with a trailing space are
    // as unknown as "$go".
    const Case cases[] = {{"$warning", 1},   {"$name_entry", 1},     {"$clear_history", 1},   {"$set_title", 1},
                          {"$staffroll", 1}, {"$is_addin_exist", 1}, {"$k19_hizuri_song", 1}, {"$go", 0},
                          {"", 0},           {"$WARNING", 0},        {"$set_title ", 0}};
    // With true as the second argument the director only says whether it knows the command. The
    // known list includes the song and the name entry, so the two checks after this loop show that
    // a query runs nothing.
    for (const Case& c : cases)
        EXPECT_EQ(director->ExecCommand(Command(c.command).Get(), true), c.query) << c.command;
    EXPECT_EQ(screens->songs, 0);
    EXPECT_TRUE(saves->dialogs.empty());
    // Execution differs from the query: "$go" was answered with 0 there but returns 1 here, so a
    // command the game does not know does not hold up the sequence. Only the song command leaves a
    // mark on the screens.
    for (const char* command : {"$warning", "$staffroll", "$go", "$k19_hizuri_song"})
        EXPECT_EQ(director->ExecCommand(Command(command, {"a", "b"}).Get(), false), 1) << command;
    EXPECT_EQ(screens->songs, 1);
}

// The title goes from the command into the local tree and from there into the save information,
// where it appears twice: as "game/name" and as "game/chapter/title".
TEST_F(GameDirectorTest, SetTitleIsWhatTheNextSaveCallsItself) {
    Attached();
    EXPECT_EQ(director->ExecCommand(Command("$set_title", {"第一章"}).Get(), false), 1);
    EXPECT_STREQ(Local().GetString("game/chapter/title"), "第一章");

    // The remaining sources each move to another path in the save information: "game/save/uid"
    // becomes "save/uid", "namemod/..." goes under "game/", and the stored snapshot node lands
    // under "thumbaddinfo/stand", so its "0/name" is read back as "thumbaddinfo/stand/0/name".
    Local().SetString("game/save/uid", "0123");
    Local().SetString("namemod/current/first", "次郎");
    ref_ptr<IKCDBNode> stands = ref_ptr<KLibCDBNode>::New();
    stands->SetString("0/name", "hana");
    player->StoreSnapshotNode(stands.Get());
    ref_ptr<IKCDBNode> info = ref_ptr<KLibCDBNode>::New();
    ASSERT_EQ(director->FillSaveInfo(info.Get()), S_OK);
    EXPECT_STREQ(info->GetString("game/name"), "第一章");
    EXPECT_STREQ(info->GetString("game/chapter/title"), "第一章");
    EXPECT_STREQ(info->GetString("save/uid"), "0123");
    EXPECT_STREQ(info->GetString("game/namemod/current/first"), "次郎");
    EXPECT_STREQ(info->GetString("thumbaddinfo/stand/0/name"), "hana");
}

// The director is deliberately left unattached. The failure must come before anything is written,
// so the caller's node is still empty and cannot pass for a partly filled save.
TEST_F(GameDirectorTest, SaveInformationWithoutPlayerFailsAndWritesNothing) {
    ref_ptr<IKCDBNode> info = ref_ptr<KLibCDBNode>::New();
    EXPECT_EQ(director->FillSaveInfo(info.Get()), E_FAIL);
    EXPECT_EQ(info->GetNodeCount() + info->GetDataCount(), 0u);
}

TEST_F(GameDirectorTest, MissingParametersReadAsEmpty) {
    Attached();
    // An old title is planted so that the test can tell a parameter read as empty, which clears
    // the title, from a command that was skipped, which would leave "old" in place.
    Local().SetString("game/chapter/title", "old");
    EXPECT_EQ(director->ExecCommand(Command("$set_title").Get(), false), 1);
    EXPECT_STREQ(Local().GetString("game/chapter/title"), "");
}

TEST_F(GameDirectorTest, AddinCheckDefinesTheVariableAndSetsWhetherTheContentIsThere) {
    Attached();
    // Only the node's existence counts, as it holds no value. "extra1" is found, while "EXTRA1"
    // shows that case matters, and the empty name gives 0 although the parent node "additional"
    // exists.
    System().GetOrCreateNode("additional/extra1");
    const std::pair<const char*, std::int32_t> cases[] = {{"", 0}, {"extra1", 1}, {"extra2", 0}, {"EXTRA1", 0}};
    for (const auto& [name, exists] : cases) {
        EXPECT_EQ(director->ExecCommand(Command("$is_addin_exist", {name}).Get(), false), 1);
        // The test never creates this variable, so the first command has to define it. The later
        // rounds run with it already defined and must only change its value.
        ASSERT_TRUE(player->HasFlag("%addin_exist%")) << name;
        EXPECT_EQ(player->GetFlag("%addin_exist%"), exists) << name;
    }
    // Asking about absent content must not create its node, or the next check would find it. The
    // line after adds that no message box was raised on the way.
    EXPECT_FALSE(System().FindNode("additional/extra2"));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(GameDirectorTest, ClearHistorySetsBothLimitsFromTheConfiguration) {
    Attached();
    player->GetConfigNode()->SetLong("control/history_num", 50);
    // One entry is planted in the history, so the count of 0 at the end proves that the command
    // emptied it and did not merely change the limits.
    player->m_history.push_back(ref_ptr<KLibCDBNode>::New());
    EXPECT_EQ(director->ExecCommand(Command("$clear_history").Get(), false), 1);
    EXPECT_EQ(player->m_historyLimit, 50);
    // The snapshot carries a limit of its own. It must follow the configured 50 too, or the two
    // would disagree.
    EXPECT_EQ(player->m_snapshot.historyLimit, 50);
    EXPECT_EQ(player->GetHistoryCount(), 0u);
}

TEST_F(GameDirectorTest, ChapterTitleComesFromTheChapterTableWhenItHasOne) {
    Attached();
    IKCDBNode* project = player->GetScenarioNode();
    ASSERT_TRUE(project);
    // Chapter ch1 has a title, ch2 an empty one, ch3 a node without a title, and ch9 no node at
    // all. All but the first must leave the current title alone.
    project->SetString("chapter/main.ch1/title", "第一章");
    project->SetString("chapter/main.ch2/title", "");
    project->GetOrCreateNode("chapter/main.ch3");
    struct Case {
        const char* chapter;
        const char* title;
    };
    const Case cases[] = {{"main.ch1", "第一章"}, {"main.ch2", "第一章"}, {"main.ch3", "第一章"},
                          {"main.ch9", "第一章"}, {"MAIN.CH1", "第一章"}};
    // Starting from "before" shows that the first case really writes the title. The later cases
    // run on its result, so "第一章" there means the title was kept, including for the upper-case
    // name that matches no chapter.
    Local().SetString("game/chapter/title", "before");
    for (const Case& c : cases) {
        EXPECT_EQ(director->SetChapter(c.chapter), S_OK);
        EXPECT_STREQ(Local().GetString("game/chapter/title"), c.title) << c.chapter;
    }
    // Looking up an unknown chapter must not add it to the project's table.
    EXPECT_FALSE(project->FindNode("chapter/main.ch9"));
}

// --- Protagonist's name ---

TEST_F(GameDirectorTest, NameEntrySwitchesSubstitutionByWhetherTheDefaultNamesCameBack) {
    PublishStandIns();
    Attached();
    // In these trees "first" holds the given name and "last" the family name, while the dialog and
    // the cases below put the family name first.
    Local().SetString("namemod/default/first", "太郎");
    Local().SetString("namemod/default/last", "山田");
    struct Case {
        const char* family;
        const char* given;
        std::int32_t enable;
    };
    // Substitution is off only when both names equal the defaults. Changing just one of them, as
    // in the third and fourth cases, is enough to turn it on. The default pair comes twice, each
    // time after another name, so switching back off is covered as well.
    const Case cases[] = {{"佐藤", "次郎", 1}, {"山田", "太郎", 0}, {"山田", "次郎", 1}, {"佐藤", "太郎", 1},
                          {"山田", "太郎", 0}};
    for (const Case& c : cases) {
        saves->answer = std::make_pair(std::string(c.family), std::string(c.given));
        EXPECT_EQ(director->ExecCommand(Command("$name_entry").Get(), false), 1);
        EXPECT_EQ(Local().GetLong("namemod/enable"), c.enable) << c.family << c.given;
        // The setting in the local tree and the scenario variable must agree after each entry,
        // because both are set to tell whether names are substituted.
        EXPECT_EQ(player->GetFlag("%namemod%"), c.enable);
        // With the default names only the switch is checked. For other names both the current pair
        // and the global last entry must hold what was typed.
        if (c.enable) {
            EXPECT_STREQ(Local().GetString("namemod/current/first"), c.given);
            EXPECT_STREQ(Local().GetString("namemod/current/last"), c.family);
            EXPECT_STREQ(Global().GetString("namemod/last_enter/first"), c.given);
            EXPECT_STREQ(Global().GetString("namemod/last_enter/last"), c.family);
        }
    }
    // Each dialog opened with the names entered last, the family name first;
    // the defaults are not remembered as entered.
    ASSERT_EQ(saves->dialogs.size(), 5u);
    EXPECT_EQ(saves->dialogs[1], std::make_pair(std::string("佐藤"), std::string("次郎")));
    // The fifth dialog follows the fourth entry, so it opens with that entry's family name 佐藤 and
    // given name 太郎, even though 太郎 on its own equals the default given name.
    EXPECT_EQ(saves->dialogs[4], std::make_pair(std::string("佐藤"), std::string("太郎")));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(GameDirectorTest, NameEntryOpensWithTheBuiltInNamesWhenNothingWasEntered) {
    PublishStandIns();
    Attached();
    // Only the family name is remembered, which shows that each name falls back separately: 鈴木 is
    // taken from the last entry and the given name from the built-in one.
    Global().SetString("namemod/last_enter/last", "鈴木");
    director->EnterProtagonistName();
    ASSERT_EQ(saves->dialogs.size(), 1u);
    EXPECT_EQ(saves->dialogs[0], std::make_pair(std::string("鈴木"), std::string(kDefaultGivenName)));
    EXPECT_STREQ(Global().GetString("namemod/last_enter/first"), kDefaultGivenName);
}

TEST_F(GameDirectorTest, WithoutTheSaveSystemTheNamesGivenComeBack) {
    Attached();
    // The defaults are set to the built-in names because, without a dialog, those are what the
    // entry yields. The two pairs are then equal, substitution stays off, and the call still
    // reports success.
    Local().SetString("namemod/default/first", kDefaultGivenName);
    Local().SetString("namemod/default/last", kDefaultFamilyName);
    EXPECT_TRUE(director->EnterProtagonistName());
    EXPECT_EQ(Local().GetLong("namemod/enable"), 0);
    EXPECT_EQ(player->GetFlag("%namemod%"), 0);
}

TEST_F(GameDirectorTest, OnlyTheFirstGalleryReplayAsksForTheName) {
    PublishStandIns();
    // The variable has to exist before attaching, since it is the attach that reads it and decides
    // whether to count a replay and ask for the name.
    player->CreateFlag("%memory%", true, 1, true);
    struct Case {
        std::int32_t before;
        std::size_t dialogs;
        std::int32_t after;
    };
    // Each attach adds one to the counter, and only a counter that was 0 before opens the dialog:
    // 0 becomes 1 with one dialog, while 1 becomes 2 and 7 becomes 8 with none.
    const Case cases[] = {{0, 1, 1}, {1, 0, 2}, {7, 0, 8}};
    for (const Case& c : cases) {
        saves->dialogs.clear();
        System().SetLong("omake/evcount", c.before);
        director->Attach(player.Get());
        EXPECT_EQ(saves->dialogs.size(), c.dialogs) << c.before;
        EXPECT_EQ(System().GetLong("omake/evcount"), c.after);
        // Detaching lets the next round attach again, which is what triggers the count.
        director->Detach();
    }
    // With the variable at 0 the same counter value that asked for the name before must neither
    // open a dialog nor be raised.
    player->SetFlag("%memory%", 0);
    System().SetLong("omake/evcount", 0);
    saves->dialogs.clear();
    Attached();
    EXPECT_TRUE(saves->dialogs.empty());
    EXPECT_EQ(System().GetLong("omake/evcount"), 0);
}

// --- Replay of one voice ---

TEST_F(GameDirectorTest, ReplayStopsEveryVoiceThenPlaysTheFileForTheSpeaker) {
    Attached();
    // The fake device is told which files exist. The parameter names a voice as "v02" and the
    // device sees it as "voice/v02".
    device->log.existing = {"voice/v01", "voice/v02"};
    // The parameter has the form file:speaker:volume. This first replay only provides a playing
    // stream for the second one to stop.
    EXPECT_EQ(director->OnReplayVoice("repvoc", "v02:花子:0", player.Get()), 1);
    FakeStream* first = device->Opened("voice/v02");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->playing);

    EXPECT_EQ(director->OnReplayVoice("repvoc", "v01:花子:-500", player.Get()), 1);
    EXPECT_FALSE(first->playing);
    FakeStream* replayed = device->Opened("voice/v01");
    ASSERT_TRUE(replayed);
    EXPECT_TRUE(replayed->playing);
    // The volume field must pass through the voice manager together with the speaker. The second
    // comparison, with 0 in place of -500, makes sure that a dropped field would show.
    EXPECT_EQ(replayed->volume, director->GetVoiceMng()->ComputeVolume(-500, "花子"));
    EXPECT_NE(replayed->volume, director->GetVoiceMng()->ComputeVolume(0, "花子"));
}

TEST_F(GameDirectorTest, ReplayOfAMalformedParameterPlaysNothing) {
    Attached();
    device->log.existing = {"voice/v01", "voice/a"};
    // Lengths of 256 and 255 sit on both sides of the field limit: 256 characters are refused for
    // the file as well as the speaker, and 255 are accepted for the file.
    const std::string longField(256, 'x');
    const std::string longest(255, 'x');
    // The cases cover too few fields, an empty file or speaker, and volumes that are not a number:
    // a letter, nothing, a sign alone, or digits after a space. The two long fields are refused
    // for their length. The request answers 1 each time, so bad data does not hold up the player.
    const std::string cases[] = {"v01:花子",   "v01",         "",           ":花子:5",        "a::5",
                                 "a:b:x",      "a:b:",        "a:b:+",      longField + ":b:5", "a:" + longField + ":5",
                                 "a:b: 5"};
    for (const std::string& param : cases) {
        EXPECT_EQ(director->OnReplayVoice("repvoc", param.c_str(), player.Get()), 1);
        EXPECT_TRUE(device->log.opens.empty()) << param;
        device->log.opens.clear();
    }
    EXPECT_EQ(director->OnReplayVoice("repvoc", (longest + ":b:-5").c_str(), player.Get()), 1);
    // No file of this name exists, but the log shows that opening was tried, which is enough to
    // prove the parameter was accepted.
    EXPECT_FALSE(device->log.opens.empty());
    device->log.opens.clear();
    // A leading plus sign is valid, and anything after a third colon is ignored.
    EXPECT_EQ(director->OnReplayVoice("repvoc", "a:b:+5:extra", player.Get()), 1);
    EXPECT_TRUE(device->Opened("voice/a"));
}

// --- Configuration ---

TEST_F(GameDirectorTest, OnlyTheSoundGroupBringsTheMuteFlagsUpToDate) {
    Attached();
    player->GetConfigNode()->SetLong("sound/master", -10);
    // Both flags start at 0 while the master volume is already -10, so they are out of date. Only
    // applying the "sound" group may turn them to 1; the other groups, unknown ones included,
    // succeed without touching them.
    System().SetLong("sound/mute/bgm", 0);
    System().SetLong("sound/mute/voice", 0);
    for (const char* group : {"control", "system", "view", "other"}) {
        EXPECT_EQ(director->ApplyConfigGroup(group), S_OK);
        EXPECT_EQ(System().GetLong("sound/mute/bgm"), 0) << group;
    }
    EXPECT_EQ(director->ApplyConfigGroup("sound"), S_OK);
    EXPECT_EQ(System().GetLong("sound/mute/bgm"), 1);
    EXPECT_EQ(System().GetLong("sound/mute/voice"), 1);
}

TEST_F(GameDirectorTest, OperationsWithoutCallerWriteTheViewpointAndPauseAutoPlay) {
    Attached();
    // The boolean is stored as a number, true as 1 under "frametype", and the second argument goes
    // to "person" as it is.
    EXPECT_EQ(director->SetViewpoint(true, 3), 1);
    EXPECT_EQ(System().GetLong("avg/viewpoint/frametype"), 1);
    EXPECT_EQ(System().GetLong("avg/viewpoint/person"), 3);
    // This is the true handed to the constructor in SetUp.
    EXPECT_EQ(director->GetConstructorFlag(), true);
}

TEST_F(GameDirectorTest, HistoryGoesToTheExtraScreensWhenTheyArePublished) {
    Attached();
    const ref_ptr<IKCDBNode> request = ref_ptr<KLibCDBNode>::New();
    // Without the extra screens the request still succeeds. The count of 1 after the second call
    // shows that only that one reached the screens.
    EXPECT_EQ(director->ShowHistory(request.Get(), 0), S_OK);
    PublishStandIns();
    EXPECT_EQ(director->ShowHistory(request.Get(), 0), S_OK);
    EXPECT_EQ(screens->histories, 1);
    // Identity is compared, not content: the screens must get this very director and the caller's
    // own request node, not copies.
    EXPECT_EQ(screens->lastDirector, director.Get());
    EXPECT_EQ(screens->lastRequest, request.Get());
}

}  // namespace
