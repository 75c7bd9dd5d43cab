// The engine director's named requests, run through the handlers it
// registers with the player: the window hide with its fades on a frame clock
// of 16 ms per frame and a scripted keyboard, the skip, auto-play, history
// and mute states on the player's real settings trees, and the window menu
// refreshed through a recording menu bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "director/engine/window_hide_fade.h"
#include "kernel/app_exception.h"
#include "kernel/app_manager.h"
#include "scenario/sc_actions.h"
#include "tests/director/director_test_support.h"
#include "tests/director/system_keys_support.h"
#include "tests/fixtures/frame_app.h"
#include "tests/fixtures/manual_clock.h"
#include "ui/sc_menu_window.h"

namespace request_handlers_test {

constexpr std::uint32_t kFrameMs = 16;
// The clock starts away from zero, while scripts and samples count their milliseconds from this
// value.
constexpr std::uint32_t kStartMs = 1000;
// At 16 ms a frame this allows 32 seconds of clock time before Frame gives up on a request.
constexpr int kFrameGuard = 2000;

// The one frame of a script that reaches the time `at`.
bool At(std::uint32_t ms, std::uint32_t at) { return ms >= at && ms < at + kFrameMs; }

// Supplies the visibility and opacity that a hide works on. It reports no choice, so nothing in
// these tests depends on one being made.
class BareMenuWindow final : public KLibScMenuWindow {
public:
    HRESULT SetMenu(IKCDBNode*) override { return S_OK; }
    bool IsChosen() override { return false; }
};

// What one frame showed of the two windows, and the hide state.
struct Sample {
    std::uint32_t ms;
    bool textVisible;
    std::uint8_t textOpacity;
    bool menuVisible;
    std::uint8_t menuOpacity;
    // Read from the system tree in the same frame as the window values, so the mark can be
    // compared with what was visible at that moment.
    std::int32_t hideState;
};

// A request runs to its end inside Request, and the frames it asks for come back through the app's
// hook into Frame. A test therefore sets `script` first, calls Request, and then reads `samples`
// or the final state.
class RequestTest : public DirectorFixture {
protected:
    RequestTest() {
        // The counter must be registered before the director is made, or the director's timers
        // would not run on the manual clock.
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        // Its timers read the clock published now.
        director = ref_ptr<KLibScDirector>::New();
        GetInterfaceMng()->RegisterInstance(IID_IKInput, keyboard.Get());
        GetInterfaceMng()->RegisterInstance(IID_IKWindow, window.Get());
        window->menubar = &menubar;
        app->hook = [this] { Frame(); };
        RegisterAppWithManager(app.Get());
        Ready();
        director->SetTextWindow(text.Get());
        director->SetMenuWindow(menu.Get());
        // Start ran frames of its own.
        samples.clear();
        // Resetting the count gives the request the whole frame guard. The clock is not set back,
        // so a request's first sample need not be at 0 ms.
        frames = 0;
    }
    ~RequestTest() override {
        ClearCurrentApp();
        // The director comes from the base fixture and outlives the windows declared here, so it
        // has to let go of them before they are destroyed.
        director->SetTextWindow(nullptr);
        director->SetMenuWindow(nullptr);
        director->Stop();
        director->Detach();
        // The three registrations are withdrawn as well, so the next test does not find this one's
        // objects in the interface manager.
        GetInterfaceMng()->RegisterInstance(IID_IKWindow, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKInput, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }

    // The frame forgets the last frame's input, lets the script act, shows
    // what the handler set and moves the clock on.
    void Frame() {
        // Clearing first makes a press last one frame. A script that wants a longer one has to
        // press again in every frame.
        keyboard->actions.clear();
        const std::uint32_t ms = clock->now - kStartMs;
        if (script) script(ms);
        // The sample is taken after the script has acted but before the clock moves, so its time
        // and its window values belong to the same frame.
        samples.push_back({ms, text->IsVisible(), text->GetOpacity(), menu->IsVisible(), menu->GetOpacity(),
                           player->system->GetLong("avg/window_hide/state")});
        clock->now += kFrameMs;
        root->RunFrame();
        if (++frames > kFrameGuard) {
            ADD_FAILURE() << "the request did not end";
            // The quit breaks the handler's own loop, so a request that never ends fails its test
            // instead of hanging the run.
            app->Quit(0);
        }
    }

    KLIB_SC_SEQ_RESULT Request(const char* name, const char* param = nullptr) {
        // Looks the handler up by the name the director registered and calls it directly, without
        // the player's request queue. In these tests a result of 1 lets the wait go on and 2 ends
        // it.
        return player->handlers.at(name)->Invoke(name, param, player.Get());
    }

    // The first frame whose message window is visible again after being
    // hidden; past the last frame when none.
    std::uint32_t ShownAgainMs() const {
        // Latches at the first hidden frame, because the window is also visible in the frames
        // before the hide and those must not count.
        bool hidden = false;
        for (const Sample& sample : samples) {
            if (!sample.textVisible) hidden = true;
            if (hidden && sample.textVisible) return sample.ms;
        }
        // The window may come back after the last frame ran, so the answer is then one frame
        // later. Without any samples it is 0.
        return samples.empty() ? 0 : samples.back().ms + kFrameMs;
    }

    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(kStartMs);
    ref_ptr<ScriptedActions> keyboard = ref_ptr<ScriptedActions>::New();
    ref_ptr<MenubarWindow> window = ref_ptr<MenubarWindow>::New();
    RecordingMenubar menubar;
    ref_ptr<FrameApp> app = ref_ptr<FrameApp>::New();
    ref_ptr<BareTextWindow> text = ref_ptr<BareTextWindow>::New();
    ref_ptr<BareMenuWindow> menu = ref_ptr<BareMenuWindow>::New();
    std::function<void(std::uint32_t)> script;
    std::vector<Sample> samples;
    int frames = 0;
};

// --- Hiding the windows ---

TEST(WindowHideFade, TimeFollowsTheScreenEffectWordExactly) {
    struct Case {
        const char* word;
        std::int32_t ms;
    };
    // The word must match exactly: another case, a trailing blank, an empty word and null all fall
    // back to the 100 ms of "normal".
    for (const Case& row : {Case{"none", 0}, Case{"high", 20}, Case{"normal", 100}, Case{"None", 100},
                            Case{"high ", 100}, Case{"", 100}, Case{nullptr, 100}})
        EXPECT_EQ(WindowHideFadeMs(row.word), row.ms) << (row.word ? row.word : "(null)");
}

TEST(WindowHideFade, ValuesEaseBetweenTheirEnds) {
    struct Case {
        std::int32_t t;
        std::int32_t fadeMs;
        std::uint8_t out;
        std::uint8_t in;
    };
    // The values fit half a cosine turn, cut to whole numbers: 25 of 100 gives 255 x (1 + 0.707) /
    // 2 = 217 going out and 37 coming in. The cut is why the two can add up to 254. Times before
    // the start or past the end stay at the end values, and a fade of 0 ms counts as finished.
    for (const Case& row : {Case{50, 100, 127, 127}, Case{0, 100, 255, 0}, Case{25, 100, 217, 37},
                            Case{-1, 100, 255, 0}, Case{100, 100, 0, 255}, Case{150, 100, 0, 255},
                            Case{16, 20, 24, 230}, Case{0, 0, 0, 255}}) {
        EXPECT_EQ(WindowHideFadeOut(row.t, row.fadeMs), row.out) << row.t << " of " << row.fadeMs;
        EXPECT_EQ(WindowHideFadeIn(row.t, row.fadeMs), row.in) << row.t << " of " << row.fadeMs;
    }
}

struct FadeCase {
    const char* name;
    const char* screenEffect;
    // Counts the frames with an opacity strictly between 0 and 255. A fade of 100 ms has them at
    // 16, 32, 48, 64, 80 and 96 ms, which makes six; one of 20 ms has just the frame at 16.
    int fadingFrames;  // each way, at 16 ms a frame
};

// Joining the parameter interface to RequestTest gives the parameterised tests the same fixture as
// the plain ones.
class WindowHideFadeTest : public RequestTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(WindowHideFadeTest, FadesTheWindowsOutAndBackInOverTheChosenTime) {
    player->config->SetString("view/screen_effect", GetParam().screenEffect);
    script = [this](std::uint32_t ms) {
        // The press comes well after the longest fade out of 100 ms, so the windows are fully
        // hidden when it arrives.
        if (At(ms, 400)) keyboard->Press(KLIB_SC_ACTION_PUSH);
    };
    EXPECT_EQ(Request("win_hide"), 1);

    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> in;
    bool hidden = false;
    for (const Sample& sample : samples) {
        if (!sample.textVisible) hidden = true;
        EXPECT_EQ(sample.textVisible, sample.menuVisible) << sample.ms;
        EXPECT_EQ(sample.textOpacity, sample.menuOpacity) << sample.ms;
        // Opacities of 0 and 255 are left out because they also occur outside the fades. The latch
        // then sorts the rest: before the first hidden frame they belong to the fade out,
        // afterwards to the fade in.
        if (sample.textVisible && sample.textOpacity > 0 && sample.textOpacity < 255)
            (hidden ? in : out).push_back(sample.textOpacity);
    }
    EXPECT_TRUE(hidden);
    EXPECT_EQ(static_cast<int>(out.size()), GetParam().fadingFrames);
    EXPECT_EQ(static_cast<int>(in.size()), GetParam().fadingFrames);
    // Sorted when read backwards means that the opacity never rises during the fade out.
    EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend()));
    EXPECT_TRUE(std::is_sorted(in.begin(), in.end()));
    EXPECT_GT(ShownAgainMs(), 400u);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(text->GetOpacity(), 255);
}

INSTANTIATE_TEST_SUITE_P(ScreenEffects, WindowHideFadeTest,
                         ::testing::Values(FadeCase{"NoneWord", "none", 0}, FadeCase{"High", "high", 1},
                                           FadeCase{"Normal", "normal", 6}, FadeCase{"CapitalNone", "None", 6},
                                           FadeCase{"HighWithBlank", "high ", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestTest, WindowHideGivesAHiddenChoiceWindowItsStateBackAndMarksTheHide) {
    menu->SetVisible(false);
    // An opacity that differs from the final one shows what is given back: the window stays hidden
    // as it was, but its opacity ends at 255 and not at 90.
    menu->SetOpacity(90);
    script = [this](std::uint32_t ms) {
        if (At(ms, 300)) keyboard->Press(KLIB_SC_ACTION_PUSH);
    };
    EXPECT_EQ(Request("win_hide"), 1);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_FALSE(menu->IsVisible());
    EXPECT_EQ(menu->GetOpacity(), 255);
    EXPECT_EQ(player->system->GetLong("avg/window_hide/state"), 0);
    bool marked = false;
    for (const Sample& sample : samples) {
        EXPECT_FALSE(sample.menuVisible) << sample.ms;
        // Hidden windows are always marked; the mark ends after the fade in.
        if (!sample.textVisible) {
            EXPECT_EQ(sample.hideState, 1) << sample.ms;
        }
        marked = marked || sample.hideState == 1;
    }
    EXPECT_TRUE(marked);
}

struct EndCase {
    const char* name;
    // What happens at 300 ms (and at 600 ms a key is pressed).
    std::function<void(FakeScPlayer&, ScriptedActions&)> at300;
    // It is 300 when the event itself ends the hide, and 600 when the hide goes on until the later
    // key press.
    std::uint32_t shownAfterMs;
    const char* queuedAfter;  // "" for none
};

class WindowHideEndTest : public RequestTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WindowHideEndTest, EndsOnANewPressOrAQueuedRequestAndDropsAPostedOne) {
    // Without fades the window returns soon after the hide ends, which allows the narrow 100 ms
    // range below.
    player->config->SetString("view/screen_effect", "none");
    script = [this](std::uint32_t ms) {
        if (At(ms, 300)) GetParam().at300(*player, *keyboard);
        // Ends the hide in the cases whose event at 300 ms does not, so they finish without the
        // frame guard.
        if (At(ms, 600)) keyboard->Press(KLIB_SC_ACTION_PUSH);
    };
    EXPECT_EQ(Request("win_hide"), 1);
    const std::uint32_t shown = ShownAgainMs();
    EXPECT_GT(shown, GetParam().shownAfterMs);
    EXPECT_LT(shown, GetParam().shownAfterMs + 100);
    // A posted request must be gone after the hide without having ended it, while a queued one
    // ends the hide and is still waiting afterwards.
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
    EXPECT_EQ(std::string(player->GetQueuedRequest() ? player->GetQueuedRequest() : ""), GetParam().queuedAfter);
}

// The last two cases are the ones that must not end the hide: a posted request, and a key that is
// held without a new press.
INSTANTIATE_TEST_SUITE_P(
    Ends, WindowHideEndTest,
    ::testing::Values(
        EndCase{"KeyPress", [](FakeScPlayer&, ScriptedActions& keys) { keys.Press(KLIB_SC_ACTION_PUSH); }, 300, ""},
        EndCase{"MouseButton", [](FakeScPlayer&, ScriptedActions& keys) { keys.Press(2); }, 300, ""},
        EndCase{"QueuedRequest", [](FakeScPlayer& player, ScriptedActions&) { player.QueueRequest("qload", nullptr); },
                300, "qload"},
        EndCase{"PostedRequest", [](FakeScPlayer& player, ScriptedActions&) { player.pendingRequest = "qsave"; },
                600, ""},
        EndCase{"HeldKey", [](FakeScPlayer&, ScriptedActions& keys) { keys.Hold(KLIB_SC_ACTION_PUSH); }, 600, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestTest, WindowHideWaitsForThePressThatAskedForItToEnd) {
    player->config->SetString("view/screen_effect", "none");
    script = [this](std::uint32_t ms) {
        // Repeats the press in every frame before 200 ms, like a key still down from asking for
        // the hide. With no fade the windows are hidden long before that, so a hide that took
        // these presses for new ones would end too early.
        if (ms < 200) keyboard->Press(KLIB_SC_ACTION_HIDE);
        if (At(ms, 400)) keyboard->Press(KLIB_SC_ACTION_PUSH);
    };
    EXPECT_EQ(Request("win_hide"), 1);
    EXPECT_GT(ShownAgainMs(), 400u);
}

TEST_F(RequestTest, WindowHideWithoutWindowsStillMarksTheHide) {
    // With both windows taken from the director, the state in the system tree is all that can show
    // the hide, so the script collects it frame by frame.
    director->SetTextWindow(nullptr);
    director->SetMenuWindow(nullptr);
    std::vector<std::int32_t> states;
    script = [this, &states](std::uint32_t ms) {
        states.push_back(player->system->GetLong("avg/window_hide/state"));
        if (At(ms, 300)) keyboard->Press(KLIB_SC_ACTION_PUSH);
    };
    EXPECT_EQ(Request("win_hide"), 1);
    EXPECT_NE(std::find(states.begin(), states.end(), 1), states.end());
    EXPECT_EQ(player->system->GetLong("avg/window_hide/state"), 0);
}

TEST_F(RequestTest, AQuitDuringTheHideGivesTheWindowsBack) {
    script = [this](std::uint32_t ms) {
        if (At(ms, 300)) app->Quit(0);
    };
    // The quit leaves the handler as an exception, so the windows and the mark have to be restored
    // on that path too, not just after a normal end.
    EXPECT_THROW(Request("win_hide"), KLibAppQuitException);
    EXPECT_TRUE(text->IsVisible());
    EXPECT_EQ(text->GetOpacity(), 255);
    EXPECT_EQ(player->system->GetLong("avg/window_hide/state"), 0);
}

// --- Quit, skip to the next choice, auto-play ---

std::uint32_t CountEntries(IKCDBNode* node) {
    // Adds a node's own values, one for each child node and whatever lies below it. A tree holding
    // just "sound/mute" counts 2, the node and its value. Added or removed entries change the
    // count, but a changed value does not.
    std::uint32_t count = node->GetDataCount();
    node->ForEachNode([&count](IKCDBNode* child) { count += 1 + CountEntries(child); });
    return count;
}

TEST_F(RequestTest, QuitEndsTheWaitAndTouchesNothing) {
    const std::uint32_t system = CountEntries(player->system.Get());
    EXPECT_EQ(Request("quit", "x"), 2);
    EXPECT_EQ(CountEntries(player->system.Get()), system);
    EXPECT_EQ(CountEntries(player->config.Get()), 0u);
    EXPECT_EQ(menubar.updates, 0);
    // No sample means that the handler answered without running a single frame.
    EXPECT_TRUE(samples.empty());
}

TEST_F(RequestTest, SkipToMenuStartsAndStopsOnlyWhenEnabledAndAlwaysRefreshesTheMenu) {
    struct Case {
        std::int32_t enable;
        const char* param;
        std::int32_t before;
        std::int32_t after;
    };
    // Any enable value but 0 counts as on, as the 7 shows. "start" and "stop" must match exactly,
    // and other words, an empty one or null leave the state alone, as does a disabled skip.
    const Case cases[] = {
        {1, "start", 0, 1}, {1, "stop", 1, 0}, {1, "Start", 0, 0}, {1, "start ", 0, 0}, {1, nullptr, 1, 1},
        {1, "", 1, 1},      {0, "start", 0, 0}, {0, "stop", 1, 1}, {7, "start", 0, 1},
    };
    for (const Case& row : cases) {
        player->system->SetLong("avg/skip_to_menu/enable", row.enable);
        player->system->SetLong("avg/skip_to_menu/state", row.before);
        // The menu bar counts across the whole test, so each case compares with the count just
        // before its own request.
        const int updates = menubar.updates;
        const std::string label = std::to_string(row.enable) + "/" + (row.param ? row.param : "(null)");
        EXPECT_EQ(Request("skip_to_menu", row.param), 1) << label;
        EXPECT_EQ(player->system->GetLong("avg/skip_to_menu/state"), row.after) << label;
        EXPECT_EQ(menubar.updates, updates + 1) << label;
    }
}

TEST_F(RequestTest, AutoPlayFollowsItsEnableAndTheSystemMode) {
    struct Case {
        const char* request;
        std::int32_t sysmode;  // -1: the variable does not exist
        std::int32_t enable;
        std::int32_t before;
        std::int32_t after;
        bool refreshed;
    };
    // A system mode of 1 stops auto-play from beginning, and then the menu is not refreshed
    // either; a value of 0 works like a missing variable. Ending is possible in any mode and even
    // when disabled. "autoplay" ends a running state and otherwise tries to begin, so it follows
    // the same rules.
    const Case cases[] = {
        {"autoplay_begin", -1, 1, 0, 1, true}, {"autoplay_begin", 0, 1, 0, 1, true},
        {"autoplay_begin", 1, 1, 0, 0, false}, {"autoplay_begin", -1, 0, 0, 0, true},
        {"autoplay_end", -1, 0, 1, 0, true},   {"autoplay_end", 1, 1, 1, 0, true},
        {"autoplay", -1, 0, 0, 0, true},       {"autoplay", -1, 1, 0, 1, true},
        {"autoplay", -1, 1, 1, 0, true},       {"autoplay", -1, 0, 1, 0, true},
        {"autoplay", 1, 1, 0, 0, false},       {"autoplay", 1, 1, 1, 0, true},
    };
    for (const Case& row : cases) {
        // Removes the variable left by the case before, so that -1 really tests a missing one.
        player->flags.clear();
        if (row.sysmode >= 0) player->flags["%sysmode%"] = row.sysmode;
        player->system->SetLong("avg/auto_play/enable", row.enable);
        player->system->SetLong("avg/auto_play/state", row.before);
        const int updates = menubar.updates;
        const std::string label = std::string(row.request) + " sysmode " + std::to_string(row.sysmode) +
                                  " enable " + std::to_string(row.enable) + " state " + std::to_string(row.before);
        EXPECT_EQ(Request(row.request), 1) << label;
        EXPECT_EQ(player->system->GetLong("avg/auto_play/state"), row.after) << label;
        EXPECT_EQ(menubar.updates, updates + (row.refreshed ? 1 : 0)) << label;
    }
}

// --- History and mute ---

TEST_F(RequestTest, HistoryEndsTheWaitOnlyWhenAPageWasChosenToResumeFrom) {
    struct Case {
        const char* name;
        std::int32_t sysmode;  // -1: the variable does not exist
        bool chooses;
        KLIB_SC_SEQ_RESULT result;
        int openings;
    };
    for (const Case& row : {Case{"system mode", 1, true, 1, 0}, Case{"left without a choice", -1, false, 1, 1},
                            Case{"system mode off", 0, false, 1, 1}, Case{"resume chosen", -1, true, 2, 1}}) {
        player->flags.clear();
        if (row.sysmode >= 0) player->flags["%sysmode%"] = row.sysmode;
        player->loadStreamHeld = false;
        player->historyOpenings = 0;
        // Plays the user's part while the history is open: a held load stream means that a page
        // was chosen, and this is what turns the result from 1 into 2.
        player->onOpenHistory = [this, &row] { player->loadStreamHeld = row.chooses; };
        const int updates = menubar.updates;
        EXPECT_EQ(Request("history"), row.result) << row.name;
        EXPECT_EQ(player->historyOpenings, row.openings) << row.name;
        // A history that was not opened, as in system mode, must not refresh the menu.
        EXPECT_EQ(menubar.updates, updates + row.openings) << row.name;
    }
}

TEST_F(RequestTest, MuteTogglesTheConfigurationValue) {
    struct Case {
        std::int32_t before;  // -1: the value does not exist
        std::int32_t after;
    };
    // Any value but 0 counts as muted and goes to 0, while 0 or a missing value becomes 1. Because
    // -1 stands for a missing value in this table, it cannot be tested as a stored one.
    for (const Case& row : {Case{0, 1}, Case{1, 0}, Case{5, 0}, Case{-5, 0}, Case{-1, 1}}) {
        player->config->RemoveData("sound/mute");
        if (row.before != -1) player->config->SetLong("sound/mute", row.before);
        const int updates = menubar.updates;
        EXPECT_EQ(Request("mute"), 1) << row.before;
        EXPECT_EQ(player->config->GetLong("sound/mute"), row.after) << row.before;
        EXPECT_EQ(menubar.updates, updates + 1) << row.before;
    }
    // Twice gives back 1 only from 0 or 1.
    player->config->SetLong("sound/mute", 5);
    Request("mute");
    Request("mute");
    EXPECT_EQ(player->config->GetLong("sound/mute"), 1);
}

TEST_F(RequestTest, HandlersGoOnWithoutAMenuBar) {
    window->menubar = nullptr;
    EXPECT_EQ(Request("mute"), 1);
    EXPECT_EQ(Request("skip_to_menu", "start"), 1);
    // First the window has no menu bar, then there is no window at all; the handlers must get
    // through both and still return 1.
    GetInterfaceMng()->RegisterInstance(IID_IKWindow, nullptr);
    EXPECT_EQ(Request("autoplay"), 1);
    EXPECT_EQ(menubar.updates, 0);
}

// --- The configuration hooks ---

TEST_F(RequestTest, RefreshPageFlagsReadsTheWaitingPagesFlagsAgain) {
    player->page->SetLong("page_setting/page_skip/readflag", 0);
    director->ReadPageFlags(player->page.Get());
    EXPECT_EQ(director->GetPageFlags().skipCap, 6);
    // Changing the configuration is not enough by itself: the test refreshes the flags after each
    // change, without passing the page again, and the cap goes from 6 to 2 and back.
    player->config->SetString("control/message_skip", "readonly");
    EXPECT_EQ(director->RefreshPageFlags(), S_OK);
    EXPECT_EQ(director->GetPageFlags().skipCap, 2);
    player->config->SetString("control/message_skip", "all");
    director->RefreshPageFlags();
    EXPECT_EQ(director->GetPageFlags().skipCap, 6);
}

TEST_F(RequestTest, ApplyConfigGroupLeavesEverythingAsItWas) {
    player->config->SetLong("sound/mute", 1);
    const std::uint32_t system = CountEntries(player->system.Get());
    for (const char* group : {"view", "control", "system", "sound"}) EXPECT_EQ(director->ApplyConfigGroup(group), S_OK);
    // The two entries are the "sound" node and its "mute" value set above, so a group that wrote
    // anything new would raise the count.
    EXPECT_EQ(CountEntries(player->config.Get()), 2u);
    EXPECT_EQ(CountEntries(player->system.Get()), system);
    EXPECT_EQ(menubar.updates, 0);
}

}  // namespace request_handlers_test
