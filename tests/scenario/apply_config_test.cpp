// The configuration around a dialog: the backup taken when it opens, the push
// to the running services when it closes (confirmed or cancelled), and the
// frame pacing a saved configuration sets at start-up. The services are fakes
// published under the real identifiers; the application is a real KLibApp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/mem_stream.h"
#include "device/display.h"
#include "device/mouse.h"
#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "scenario/sc_actions.h"
#include "tests/fixtures/null_devices.h"
#include "tests/fixtures/stream_contents.h"
#include "tests/scenario/fake_keyboard.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"

namespace {

using Values = std::vector<std::int32_t>;

// The tests publish recording fakes for the keyboard, mouse, display and folders next to a real
// application object, then set up a player whose configuration node they edit as a dialog would.
// BackupConfig copies that node, and ApplyConfig pushes the node's values to the services, after
// putting the copy back if its argument is true. The checks read what the fakes recorded, the
// application's frame timing and the player's own members. Start must come first in each test,
// since it publishes the services before the player's Init uses them and fetches the configuration
// node.
struct Mode {
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
    bool fullScreen;
    bool operator==(const Mode&) const = default;
};

// GoogleTest finds this function by its argument type and uses it to print a mode in a failed
// comparison, where it would otherwise show raw bytes.
void PrintTo(const Mode& mode, std::ostream* os) {
    *os << "(" << mode.width << ", " << mode.height << ", " << mode.bitsPerPixel << ", "
        << (mode.fullScreen ? "full" : "window") << ")";
}

// Reports the mode it was given and records each request, leaving its mode
// as it was (a real display applies a request at its next frame).
class ModeDisplay final : public NullDisplay {
public:
    HRESULT GetMode(std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                    bool* fullScreen) override {
        // Each pointer may be null, so a caller can ask for just the values it needs.
        if (width) *width = mode.width;
        if (height) *height = mode.height;
        if (bitsPerPixel) *bitsPerPixel = mode.bitsPerPixel;
        if (fullScreen) *fullScreen = mode.fullScreen;
        return S_OK;
    }
    HRESULT SetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, bool fullScreen) override {
        requests.push_back({width, height, bitsPerPixel, fullScreen});
        return S_OK;
    }

    // A window at start. The tests that don't set a mode rely on these values: a confirmed
    // "full32" must ask for 1280 x 720 at 32 bits.
    Mode mode{1280, 720, 32, false};
    std::vector<Mode> requests;
};

// Keeps each delay it is given in order, so a test can tell a delay of 0 (one entry) from no call
// at all (an empty list).
class DelayMouse final : public NullMouse {
public:
    void SetCursorAutoHide(std::int32_t milliseconds) override { delays.push_back(milliseconds); }
    Values delays;
};

// The engine's application, never run: only its frame timing is read.
class PacedApp final : public KLibApp {};

// A player whose stored global data holds the given configuration values.
class SavedDataPlayer final : public TestPlayer {
public:
    HRESULT LoadGlobalData() override {
        // Without saved values the load fails and leaves the configuration untouched, so the
        // defaults stay in force.
        if (!savedConfig) return E_FAIL;
        GetConfigNode()->Copy(savedConfig.Get());
        return S_OK;
    }
    // Has to be set before Init, which may already load the global data.
    ref_ptr<IKCDBNode> savedConfig;
};

// The subtree's dump without its first line, which names the node itself.
std::string Dump(IKCDBNode* node) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    node->DebugDump(stream.Get(), 0);
    const std::string text = StreamText(stream.Get());
    // If the dump has no line break, find returns npos, and npos + 1 wraps round to 0: the whole
    // text is returned and nothing throws.
    return text.substr(text.find('\n') + 1);
}

// One bit for each service, so that sets can be combined: kAll is 1 + 2 + 4 + 8 + 16 = 31, and
// kAll & ~kDisplay is 27, everything but the display.
enum Service : unsigned { kKeyboard = 1, kMouse = 2, kDisplay = 4, kApp = 8, kFolder = 16, kAll = 31 };

class ApplyConfigTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // The start-up test sets this back to 0 before it calls Start; all the others run with 1.
        systemRoot->SetLong("global_savedata/init", 1);
    }
    void TearDown() override {
        // The player goes first, while the services and the application it works with are still
        // there; the base class takes its own things down last.
        player.Reset();
        director.Reset();
        DetachCurrentApp();
        ScenarioTest::TearDown();
    }

    // Publishes the services in the set (the others are absent), then sets a
    // player up.
    void Start(unsigned services = kAll) {
        // The services have to be in place before Init, which already sets the application's frame
        // pacing.
        Publish(services);
        player = ref_ptr<SavedDataPlayer>::New();
        // Handed over before Init runs, for LoadGlobalData to find.
        player->savedConfig = savedConfig;
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        // A plain pointer into the player's data, so it has to be fetched again for each new
        // player.
        config = player->GetConfigNode();
        ASSERT_NE(config, nullptr);
    }

    void Publish(unsigned services) {
        // An absent service is published as null, which also clears whatever an earlier call of
        // Start had set. The & binds tighter than the ?:, so the bit test is the condition.
        KLibIfSingleton<IKInput>::Set(services & kKeyboard ? keyboard.Get() : nullptr, IID_IKInput);
        KLibIfSingleton<IKMouse>::Set(services & kMouse ? mouse.Get() : nullptr, IID_IKMouse);
        KLibIfSingleton<IKDisplay>::Set(services & kDisplay ? display.Get() : nullptr, IID_IKDisplay);
        // Unlike the others, the application is only ever registered here; TearDown detaches it.
        if (services & kApp) RegisterAppWithManager(app.Get());
        // The application manager took the user-folder source over.
        if (services & kFolder)
            SetCurrentSpecialFolderSource([this] { return &folders; });
        else
            SetCurrentSpecialFolderSource(nullptr);
    }

    FrameTiming Timing() const { return app->GetFrameTiming(); }
    void SetTiming(std::uint32_t active, std::uint32_t inactive, std::uint32_t runJobs) {
        const FrameTiming timing{active, inactive, runJobs};
        app->SetFrameTiming(&timing);
    }

    ref_ptr<TableKeyboard> keyboard = ref_ptr<TableKeyboard>::New();
    ref_ptr<DelayMouse> mouse = ref_ptr<DelayMouse>::New();
    ref_ptr<ModeDisplay> display = ref_ptr<ModeDisplay>::New();
    ref_ptr<PacedApp> app = ref_ptr<PacedApp>::New();
    ref_ptr<TestDirector> director = ref_ptr<TestDirector>::New();
    ref_ptr<IKCDBNode> savedConfig;
    ref_ptr<SavedDataPlayer> player;
    // Not owned. It is valid only while the player that Start created holds the node.
    IKCDBNode* config = nullptr;
};

// --- Backup -------------------------------------------------------------------

TEST_F(ApplyConfigTest, BackupRecordsTheModeInUseAndCopiesTheConfiguration) {
    struct Case {
        std::int32_t bitsPerPixel;
        bool fullScreen;
        const char* expected;
    };
    // A full-screen depth of 24 is recorded as "full32", since the configuration text knows only
    // 16 and 32 bits. In a window the depth plays no part.
    const Case cases[] = {{16, true, "full16"}, {24, true, "full32"}, {32, true, "full32"}, {32, false, "window"}};
    Start();
    for (const Case& c : cases) {
        display->mode = {800, 600, c.bitsPerPixel, c.fullScreen};
        // A text that matches no mode, so the expected one can only come from BackupConfig asking
        // the display.
        config->SetString("view/screen", "something else");
        EXPECT_EQ(player->BackupConfig(), S_OK);
        EXPECT_STREQ(config->GetString("view/screen"), c.expected) << c.bitsPerPixel << (c.fullScreen ? " full" : "");
        ASSERT_TRUE(player->m_appliedConfig.IsValid());
        // The backup must be a node of its own. If it were the same node, edits in the dialog
        // would change the backup too, and cancelling could restore nothing.
        EXPECT_NE(player->m_appliedConfig.Get(), config);
        // The dumps agree even though view/screen was just rewritten, so the mode is recorded
        // before the copy is made.
        EXPECT_EQ(Dump(player->m_appliedConfig.Get()), Dump(config));
    }
}

TEST_F(ApplyConfigTest, WithoutDisplayTheBackupKeepsTheStoredMode) {
    // With no display to ask, the stored text stays and goes into the backup as it is.
    Start(kAll & ~kDisplay);
    config->SetString("view/screen", "full16");
    player->BackupConfig();
    EXPECT_STREQ(config->GetString("view/screen"), "full16");
    EXPECT_STREQ(player->m_appliedConfig->GetString("view/screen"), "full16");
}

// --- Value mappings -----------------------------------------------------------

TEST_F(ApplyConfigTest, CursorHideDelayFromItsExactTexts) {
    // "disable" is passed on as a delay of 0, whereas "5SEC" matches no text, since case counts,
    // and the mouse is not called at all.
    const std::vector<std::pair<const char*, Values>> cases = {
        {"2sec", {2000}}, {"5sec", {5000}}, {"10sec", {10000}}, {"disable", {0}}, {"5SEC", {}}};
    Start();
    for (const auto& [text, expected] : cases) {
        // Needed in each round, because ApplyConfig releases the backup it finds.
        player->BackupConfig();
        config->SetString("control/mouse_hide", text);
        mouse->delays.clear();
        player->ApplyConfig(false);
        EXPECT_EQ(mouse->delays, expected) << text;
    }
}

TEST_F(ApplyConfigTest, FramePacingFromCpuShare) {
    struct Case {
        const char* text;
        std::optional<FrameTiming> expected;
    };
    // The larger the share, the shorter the waits between frames. A text that is not in the table,
    // "MAX" in capitals included, has no expected timing and must change nothing.
    const Case cases[] = {
        {"-2", FrameTiming{50, 100, 1}}, {"-1", FrameTiming{15, 50, 1}}, {"0", FrameTiming{5, 20, 1}},
        {"1", FrameTiming{5, 10, 1}},    {"2", FrameTiming{0, 5, 1}},    {"max", FrameTiming{0, 0, 1}},
        {"3", std::nullopt},             {"MAX", std::nullopt},
    };
    Start();
    for (const Case& c : cases) {
        // The timing 7, 9, 0 belongs to no text in the table, so finding it afterwards proves that
        // nothing was set.
        SetTiming(7, 9, 0);
        player->BackupConfig();
        config->SetString("system/cpu_share", c.text);
        player->ApplyConfig(false);
        const FrameTiming expected = c.expected.value_or(FrameTiming{7, 9, 0});
        EXPECT_EQ(Timing().activeInterval, expected.activeInterval) << c.text;
        EXPECT_EQ(Timing().inactiveInterval, expected.inactiveInterval) << c.text;
        EXPECT_EQ(Timing().runJobs, expected.runJobs) << c.text;
    }
}

TEST_F(ApplyConfigTest, ScreenModeRequestedOnlyWhenItDiffers) {
    struct Case {
        const char* text;
        std::int32_t bitsPerPixel;
        bool fullScreen;
        std::vector<Mode> expected;
    };
    // A request is due when the window state differs or, in full screen, when the depth does. 24
    // bits count as "full32", so that pair asks for nothing. The size is the display's present
    // one, and going back to a window passes a depth of 0. "Window" and the empty text match no
    // mode and are ignored.
    const Case cases[] = {
        {"full16", 32, false, {{1024, 768, 16, true}}}, {"full16", 32, true, {{1024, 768, 16, true}}},
        {"full16", 16, true, {}},                      {"full32", 24, true, {}},
        {"full32", 32, true, {}},                      {"full32", 32, false, {{1024, 768, 32, true}}},
        {"full32", 16, true, {{1024, 768, 32, true}}}, {"window", 32, false, {}},
        {"window", 32, true, {{1024, 768, 0, false}}}, {"Window", 32, true, {}},
        {"", 32, true, {}},
    };
    Start();
    for (const Case& c : cases) {
        // Set anew for each case, because the fake display does not take over the modes requested
        // from it.
        display->mode = {1024, 768, c.bitsPerPixel, c.fullScreen};
        config->SetString("view/screen", c.text);
        display->requests.clear();
        player->ApplyConfig(false);
        EXPECT_EQ(display->requests, c.expected) << c.text << " at " << c.bitsPerPixel << (c.fullScreen ? " full" : "");
    }
}

// --- What the dialog does ------------------------------------------------------

TEST_F(ApplyConfigTest, CancelPutsTheOpeningStateBackAndSavesNothing) {
    Start();
    player->BackupConfig();
    // Taken after the backup and not before, since BackupConfig itself may rewrite view/screen.
    const std::string opening = Dump(config);
    config->SetLong("sound/bgm", -9);
    config->SetLong("control/keyconf_push", 32);
    config->SetString("view/screen", "full32");
    display->requests.clear();
    const int saves = player->saveGlobalDataCalls;

    EXPECT_EQ(player->ApplyConfig(true), S_OK);

    EXPECT_EQ(Dump(config), opening);
    // -4 is the value that Init left, not the -9 entered in between.
    EXPECT_EQ(config->GetLong("sound/bgm"), -4);
    // Enter pushes again, Space does not.
    EXPECT_EQ(keyboard->actions.at(KLIB_SC_ACTION_PUSH).keys, (std::vector<std::uint32_t>{1, 13, 90}));
    // The restored text is "window" again and the display is in a window, so the "full32" chosen
    // in the dialog never reaches it.
    EXPECT_TRUE(display->requests.empty());
    EXPECT_EQ(player->saveGlobalDataCalls, saves);
    // Cancelling uses the backup up just as confirming does.
    EXPECT_FALSE(player->m_appliedConfig.IsValid());
}

TEST_F(ApplyConfigTest, ConfirmPushesSavesOnceAndReleasesTheBackup) {
    Start();
    player->BackupConfig();
    config->SetLong("control/keyconf_push", 32);
    config->SetString("view/screen", "full32");
    const int saves = player->saveGlobalDataCalls;

    EXPECT_EQ(player->ApplyConfig(false), S_OK);

    // The push key of the configuration, 32 for Space, stands between the keys 1 and 90, which are
    // there with either setting.
    EXPECT_EQ(keyboard->actions.at(KLIB_SC_ACTION_PUSH).keys, (std::vector<std::uint32_t>{1, 32, 90}));
    EXPECT_EQ(display->requests, (std::vector<Mode>{{1280, 720, 32, true}}));
    EXPECT_EQ(player->saveGlobalDataCalls, saves + 1);
    EXPECT_FALSE(player->m_appliedConfig.IsValid());

    // No backup is left to restore from.
    config->SetLong("sound/bgm", -1);
    // With the backup gone, a late cancel returns S_OK but keeps the -1, and it does not save
    // either.
    EXPECT_EQ(player->ApplyConfig(true), S_OK);
    EXPECT_EQ(config->GetLong("sound/bgm"), -1);
    EXPECT_EQ(player->saveGlobalDataCalls, saves + 1);
}

TEST_F(ApplyConfigTest, TheSecondBackupIsTheOneRestored) {
    Start();
    config->SetLong("sound/se", -5);
    player->BackupConfig();
    config->SetLong("sound/se", -6);
    // Takes the place of the first backup; they are not stacked, so cancelling goes back to -6 and
    // not to -5.
    player->BackupConfig();
    config->SetLong("sound/se", -7);
    player->ApplyConfig(true);
    EXPECT_EQ(config->GetLong("sound/se"), -6);
}

TEST_F(ApplyConfigTest, HistoryLimitsFollowAChangeAndKeepTheHistory) {
    Start();
    config->SetLong("control/history_num", 100);
    player->BackupConfig();
    // Three entries are well below the new limit of 50, so the change has no reason to drop one of
    // them.
    for (int i = 0; i < 3; ++i) player->m_history.push_back(klib_scenario::NewSettingsNode());
    config->SetLong("control/history_num", 50);
    player->ApplyConfig(false);
    EXPECT_EQ(player->m_historyLimit, 50);
    // The snapshot carries a limit of its own, which has to move together with the player's.
    EXPECT_EQ(player->m_snapshot.historyLimit, 50);
    EXPECT_EQ(player->m_history.size(), 3u);

    // Unchanged: the limits stay whatever they are.
    player->m_historyLimit = 7;
    player->m_snapshot.historyLimit = 9;
    player->BackupConfig();
    player->ApplyConfig(false);
    EXPECT_EQ(player->m_historyLimit, 7);
    EXPECT_EQ(player->m_snapshot.historyLimit, 9);
}

TEST_F(ApplyConfigTest, TheAttachedDirectorIsTold) {
    Start();
    player->BackupConfig();
    player->ApplyConfig(false);
    // No director is attached to the player yet, so the fixture's one must not hear of this call.
    EXPECT_TRUE(director->calls.empty());

    player->m_director = director;
    player->BackupConfig();
    player->ApplyConfig(true);
    // The second call was a cancel: the director is told then too, and once only.
    EXPECT_EQ(director->calls, std::vector<std::string>{"RefreshPageFlags"});
    player->m_director.Reset();
}

TEST_F(ApplyConfigTest, AutoSaveFolderFollowsTheUserFolder) {
    Start();
    const std::string chosen = home.Root() + "/chosen";
    ASSERT_TRUE(folders.SetBaseKind(KLibSpecialFolder::kGiven, chosen.c_str()));
    player->ApplyConfig(false);
    // The folder is worked out again in ApplyConfig, although no backup was taken and the base
    // folder changed only after Init.
    EXPECT_EQ(player->m_autoSaveFolder, folders.GetFilePath("AUTOSAVE") + "\\");
    EXPECT_EQ(player->m_autoSaveFolder.compare(0, chosen.size(), chosen), 0);
    // The path ends in a single backslash, so that a file name can be appended to it directly.
    EXPECT_NE(player->m_autoSaveFolder.substr(player->m_autoSaveFolder.size() - 2), "\\\\");
}

TEST_F(ApplyConfigTest, WithoutBackupNothingIsRestoredAndTheRestRuns) {
    Start();
    player->m_historyLimit = 7;
    config->SetLong("control/history_num", 50);
    config->SetLong("control/keyconf_push", 32);
    config->SetString("control/mouse_hide", "2sec");
    const int saves = player->saveGlobalDataCalls;

    EXPECT_EQ(player->ApplyConfig(true), S_OK);
    EXPECT_EQ(config->GetLong("control/keyconf_push"), 32);
    EXPECT_EQ(keyboard->actions.at(KLIB_SC_ACTION_PUSH).keys, (std::vector<std::uint32_t>{1, 32, 90}));
    EXPECT_EQ(mouse->delays.back(), 2000);
    // History limits are compared with the backup. Without one there is nothing to compare, so 7
    // stays although the configuration says 50.
    EXPECT_EQ(player->m_historyLimit, 7);
    // The argument true still means a cancel, so nothing is saved even though nothing was
    // restored; the call with false below does save.
    EXPECT_EQ(player->saveGlobalDataCalls, saves);

    EXPECT_EQ(player->ApplyConfig(false), S_OK);
    EXPECT_EQ(player->saveGlobalDataCalls, saves + 1);
}

TEST_F(ApplyConfigTest, MissingServicesAreSkipped) {
    Start(0);
    player->m_director = director;
    // A marker text: with no folder source the auto-save folder cannot be worked out and must keep
    // what it had.
    player->m_autoSaveFolder = "kept\\";
    player->BackupConfig();
    config->SetLong("control/history_num", 20);
    config->SetString("view/screen", "full16");
    const int saves = player->saveGlobalDataCalls;

    EXPECT_EQ(player->ApplyConfig(false), S_OK);
    EXPECT_TRUE(keyboard->calls.empty());
    EXPECT_TRUE(mouse->delays.empty());
    EXPECT_TRUE(display->requests.empty());
    EXPECT_EQ(player->m_autoSaveFolder, "kept\\");
    // The limits, the director and the saving need none of the published services, so they take
    // effect even with all of them absent.
    EXPECT_EQ(player->m_historyLimit, 20);
    EXPECT_EQ(director->calls, std::vector<std::string>{"RefreshPageFlags"});
    EXPECT_EQ(player->saveGlobalDataCalls, saves + 1);
    player->m_director.Reset();
}

// --- Start-up -----------------------------------------------------------------

TEST_F(ApplyConfigTest, InitAppliesTheSavedFramePacing) {
    struct Case {
        const char* saved;  // null: no saved data
        FrameTiming expected;
    };
    // "-2" gives its timing from the table, and "3" is unknown and leaves 7, 9, 0 alone. Without
    // saved data the default configuration applies, with the same timing as the text "0".
    const Case cases[] = {{"-2", {50, 100, 1}}, {"3", {7, 9, 0}}, {nullptr, {5, 20, 1}}};
    systemRoot->SetLong("global_savedata/init", 0);
    for (const Case& c : cases) {
        savedConfig.Reset();
        if (c.saved) {
            savedConfig = klib_scenario::NewSettingsNode();
            savedConfig->SetString("system/cpu_share", c.saved);
        }
        // Has to come before Start, because Init itself sets the pacing and would otherwise be
        // overwritten by this.
        SetTiming(7, 9, 0);
        Start();
        EXPECT_EQ(Timing().activeInterval, c.expected.activeInterval) << (c.saved ? c.saved : "defaults");
        EXPECT_EQ(Timing().inactiveInterval, c.expected.inactiveInterval) << (c.saved ? c.saved : "defaults");
        EXPECT_EQ(Timing().runJobs, c.expected.runJobs) << (c.saved ? c.saved : "defaults");
        // Releases the player before the next round publishes the services again and creates
        // another one.
        player.Reset();
    }
}

}  // namespace
