// Page presentation on the engine director: the real root job, planes and
// stand manager, a frame clock that moves 16 ms per frame, scripted
// keyboard actions, and a scene fader and message window that log what they
// are asked in one event list (pixels do not matter here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/stream_mng.h"
#include "device/display.h"
#include "device/input.h"
#include "device/sound/pcm_device.h"
#include "director/engine/page_timing.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/app_exception.h"
#include "kernel/app_manager.h"
#include "kernel/frame_activity.h"
#include "kernel/if_singleton.h"
#include "platform/system/clock.h"
#include "platform/sound/sound_output.h"
#include "scenario/sc_actions.h"
#include "sprite/sprite.h"
#include "tests/director/director_test_support.h"
#include "tests/director/fader_display.h"
#include "tests/fixtures/frame_app.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/fixtures/null_devices.h"
#include "tests/fixtures/temp_home.h"
#include "tests/fixtures/wav_writer.h"
#include "tests/ui/ui_frame_fixture.h"

namespace present_page_test {

// Scripts see times that are multiples of this while quietFrames is off, so a time such as 600 is
// met by the frame at 608.
constexpr std::uint32_t kFrameMs = 16;
// The clock does not begin at 0, which lets textMs use 0 for "not set yet". Scripts get the time
// with this offset taken off.
constexpr std::uint32_t kStartMs = 1000;
// The frame step's wait after frames that changed nothing.
constexpr std::uint32_t kQuietMs = 100;
// At 16 ms a frame this allows 48 seconds of test time before a page that does not end is reported
// as a failure.
constexpr int kFrameGuard = 3000;
constexpr std::uint32_t kRevealMs = 100;
constexpr std::uint32_t kCrossFadeKind = 0xE001;

// The one frame of a script that reaches the time `at`.
bool At(std::uint32_t ms, std::uint32_t at) { return ms >= at && ms < at + kFrameMs; }

// The fader, the window and the layer write to the same list, so comparing two indices shows which
// of two calls came first, whichever object received them.
struct EventLog {
    void Add(const std::string& event) { events.push_back(event); }
    // Index of the first event equal to `event` at or after `from`; -1 when
    // there is none.
    int Find(const std::string& event, int from = 0) const {
        // The lower bound lets the result of an earlier search be passed on as the start even when
        // it was -1; the search then covers the whole list.
        for (int i = std::max(from, 0); i < static_cast<int>(events.size()); ++i)
            if (events[i] == event) return i;
        return -1;
    }
    int Count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    // The events of the kind (text before the first blank).
    std::vector<std::string> Of(const std::string& kind) const {
        // The text before the blank has to match in full, so the kind "text" does not pick up
        // "text-key" or "text-during-transition". An event without a blank, such as "frame", is
        // its own kind.
        std::vector<std::string> found;
        for (const std::string& event : events)
            if (event.substr(0, event.find(' ')) == kind) found.push_back(event);
        return found;
    }
    std::vector<std::string> events;
};

// Runs its transition for the time it was given on the test's clock.
class RecordingFader final : public KLibCounted<IKSceneFader> {
public:
    // Only references are kept, so the log and the clock must outlive the fader; the fixture
    // declares both before it.
    RecordingFader(EventLog& log, ManualClock& clock) : m_log(log), m_clock(clock) {}
    void Prepare() override { m_log.Add("prepare"); }
    void Start(IKFaderPlugin* transition, std::uint32_t total) override {
        // Holds on to the transition until the next Start replaces it. A null transition is
        // accepted and logged as "other".
        m_transition.ResetCom(transition);
        const std::uint32_t kind = transition ? transition->GetKind() : 0;
        m_log.Add("start " + std::to_string(total) + (kind == kCrossFadeKind ? " cross-fade" : " other"));
        m_started = m_clock.now;
        m_total = total;
        m_running = true;
    }
    void Stop() override {
        // Logged even when nothing is running, so a "stop" event alone does not prove that a
        // transition was cut short.
        m_log.Add("stop");
        m_running = false;
    }
    bool IsPrepared() override { return false; }
    bool IsRunning() override {
        // The end is noticed only when someone asks. Started at 1016 with a total of 300, it still
        // runs at 1315 and has ended at 1316; a total of 0 has ended by the first question.
        if (m_running && m_clock.now - m_started >= m_total) m_running = false;
        return m_running;
    }

private:
    EventLog& m_log;
    ManualClock& m_clock;
    ref_ptr<IKFaderPlugin> m_transition;
    std::uint32_t m_started = 0;
    std::uint32_t m_total = 0;
    bool m_running = false;
};

// Reveals a text over kRevealMs unless asked to finish; logs every call,
// the text with the window's job key and whether a transition runs.
class RecordingTextWindow final : public KLibScTextWindow {
public:
    // The fader is needed only to note, at the moment the text is set, whether its transition
    // still runs.
    RecordingTextWindow(EventLog& log, IKSceneFader& fader) : m_log(log), m_fader(fader) {}
    void SetSpeaker(const char* name, const char* trueName, const char* voice, std::int32_t volume) override {
        m_log.Add(std::string("speaker ") + name + "/" + trueName + "/" + voice + "/" + std::to_string(volume));
    }
    void SetText(const char* text) override {
        m_log.Add(std::string("text ") + text);
        // The key tells where the window hangs at this moment: 100 when it is in the scene, 10001
        // while it is raised above a running change.
        m_log.Add("text-key " + std::to_string(GetKey()));
        m_log.Add(std::string("text-during-transition ") + (m_fader.IsRunning() ? "yes" : "no"));
        // Opacity and visibility are copied now because they may change again before the page
        // ends, when the tests look at them.
        textOpacity = GetOpacity();
        textVisible = IsVisible();
        if (onText) onText();
    }
    void ClearText() override { m_log.Add("clear"); }
    HRESULT SetTextSpeed(std::int32_t wait, std::int32_t fade) override {
        m_log.Add("speed " + std::to_string(wait) + "," + std::to_string(fade));
        return S_OK;
    }
    void ShowWaitCursor(bool show) override {
        // Only a real change is logged, so a "cursor off" can come only after a "cursor on", and
        // repeated calls do not make a quiet frame look changed.
        if (show != m_cursor) m_log.Add(show ? "cursor on" : "cursor off");
        m_cursor = show;
    }
    bool IsWaitCursorShown() override { return m_cursor; }
    bool IsTextFitting() override { return true; }
    bool IsNameFitting() override { return true; }
    void ApplyConfig() override {}

    HRESULT SetState(const char* name) override {
        m_log.Add(std::string("state ") + name);
        return KLibScTextWindow::SetState(name);
    }
    HRESULT FinishState(std::int32_t mode) override {
        m_log.Add("finish");
        return KLibScTextWindow::FinishState(mode);
    }
    void OnState(std::uint32_t elapsedMs) override {
        // Only the text reveal takes time: it ends after kRevealMs, or on the first call after a
        // finish was requested. Any other state ends on its first call.
        if (GetState() == "text_effect" && !IsFinishRequested() && elapsedMs < kRevealMs) return;
        EndState();
    }
    void SetOpacity(std::uint8_t opacity) override {
        // Keeps the values in the order they were set, so a test can check a whole fade and not
        // just where it ended.
        opacities.push_back(opacity);
        KLibScTextWindow::SetOpacity(opacity);
    }

    std::vector<std::uint8_t> opacities;
    std::uint8_t textOpacity = 0;
    bool textVisible = false;
    // Called when the page's text is set.
    std::function<void()> onText;

private:
    EventLog& m_log;
    IKSceneFader& m_fader;
    bool m_cursor = false;
};

// A plane whose content change runs until a time on the test's clock.
class ChangingLayer final : public KLibScLayer {
public:
    ChangingLayer(EventLog& log, ManualClock& clock, std::uint32_t until) : m_log(log), m_clock(clock), m_until(until) {}
    // The clock ends the change, and so does FinishChange: it sets the end time to 0, after which
    // this comparison is false.
    bool IsChanging() override { return m_clock.now < m_until; }
    // Its change is running when it joins the scene (a real plane completes
    // a change begun before it joined).
    void OnActivate() override { KLibSprite::OnActivate(); }
    // The plane itself completes an ended change each frame and on leaving
    // the tree: only the first completion is logged.
    HRESULT FinishChange() override {
        // An end time of 0 doubles as the mark that the completion has been logged. Without this
        // check the later calls would add further events.
        if (m_until == 0) return S_OK;
        m_log.Add("layer finished");
        m_until = 0;
        return S_OK;
    }

private:
    EventLog& m_log;
    ManualClock& m_clock;
    std::uint32_t m_until;
};

// A page is presented by one call that runs the application's loop inside it. Each pass comes back
// through the app's hook to Frame(), which feeds the scripted input, moves the clock and runs the
// root job, so a test describes its input by time in `script` and then calls Present().
class PresentPageTest : public DirectorFixture {
protected:
    PresentPageTest() {
        // The clock is published before the director and the window are made, so this line has to
        // stay ahead of both.
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        // Their timers read the clock published now.
        director = ref_ptr<KLibScDirector>::New();
        window = ref_ptr<RecordingTextWindow>::New(log, *fader);
        GetInterfaceMng()->RegisterInstance(IID_IKInput, keyboard.Get());
        KLibIfSingleton<IKDisplay>::Set(display.Get(), IID_IKDisplay);
        // Replaced by PageVoiceTest, which adds its sound step after the same frame.
        app->hook = [this] { Frame(); };
        RegisterAppWithManager(app.Get());
        Ready();
        director->SetTextWindow(window.Get());
        director->GetStandManager()->SetSceneFader(fader.Get());
        // Speed 0 is the base setting; tests about text speed overwrite it before presenting.
        player->config->SetLong("view/text_speed", 0);
        ListPicture("bg", 1, "bg1.png");
        ListPicture("bg", 2, "bg2.png");
        pictures->files["pic/bg1.png"] = SolidPicture(64, 36, 0x112233);
        pictures->files["pic/bg2.png"] = SolidPicture(64, 36, 0x445566);
        // The page gets a real but empty predecessor, which ChangeBackground can write to.
        player->prevPage = ref_ptr<KLibCDBNode>::New();
    }
    ~PresentPageTest() override {
        // The current app is cleared first, so the calls that follow run without one. The
        // registrations are then undone while the objects they point to are still alive as
        // members.
        ClearCurrentApp();
        director->SetTextWindow(nullptr);
        director->Stop();
        director->Detach();
        KLibIfSingleton<IKDisplay>::Set(nullptr, IID_IKDisplay);
        GetInterfaceMng()->RegisterInstance(IID_IKInput, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }

    void Frame() {
        // Input lasts for one frame: an action counts as held over several only when the script
        // sets it again in each of them.
        keyboard->actions.clear();
        // The script runs before the clock moves, so input set at 400 ms is seen by the jobs at
        // 416 ms.
        if (script) script(clock->now - kStartMs);
        // Anything logged since the last frame began changed the screen.
        const bool changed = log.events.size() > loggedBeforeFrame + 1;
        // The comparison above allows for one event, the "frame" that the last frame logged after
        // its jobs had run; anything beyond it counts as a change. The noted activity is taken in
        // each frame, also when the pace does not depend on it.
        clock->now += NextFrameMs(frame_activity::Take(), changed);
        loggedBeforeFrame = log.events.size();
        root->RunFrame();
        log.Add("frame");
        if (++frames > kFrameGuard) {
            // A hanging page fails its test and leaves through the quit, where it would otherwise
            // block the whole run.
            ADD_FAILURE() << "the page did not end";
            app->Quit(0);
        }
    }

    // Frames every kFrameMs; with quietFrames, as the frame step paces them:
    // after a frame that changed nothing kQuietMs apart, unless something is
    // busy, or due sooner.
    std::uint32_t NextFrameMs(const frame_activity::Noted& noted, bool changed) const {
        if (!quietFrames || changed || noted.busy) return kFrameMs;
        // With quiet frames, work due in 40 ms gives a step of 40, work due in 5 ms a step of 16,
        // and work due in 5 seconds a step of 100.
        return std::clamp(noted.dueInMs, kFrameMs, kQuietMs);
    }

    // The page's text and flag; an empty flag writes none.
    void SetPage(const char* text, const char* pageflag = "") {
        player->page->SetString("text/text", text);
        if (*pageflag) player->page->SetString("page_setting/page_skip/pageflag", pageflag);
    }
    // A background the previous page did not show: the planes change.
    void ChangeBackground() {
        // Pictures 1 and 2 are both listed by the constructor, so the change has something to
        // load.
        player->prevPage->SetLong("plane/bg/no", 1);
        player->page->SetLong("plane/bg/no", 2);
    }

    KLIB_SC_SEQ_RESULT Present() {
        try {
            // The quit arrives as an exception and becomes -1, which differs from the 1 of a
            // normal end and the 2 of a page ended by a quit request.
            return director->PresentPage();
        } catch (const KLibAppQuitException&) {
            return -1;
        }
    }
    // Milliseconds on the page timer's clock from the text being set to the
    // page's end (the wait cursor hidden at the end of the wait).
    std::uint32_t TextToEndMs() const { return endMs - textMs; }

    // Presents the page, noting the clock when the text is set and when the
    // wait has ended.
    KLIB_SC_SEQ_RESULT PresentTimed() {
        // The test's own script is copied and called from the wrapper, so timing can be added
        // without losing the scripted input.
        const auto before = script;
        script = [this, before](std::uint32_t ms) {
            // The wrapper runs before the clock moves on, so it reads the same time at which the
            // text was set in the frame before. Only text set in the lowered window, with key 100,
            // is found here.
            if (textMs == 0 && log.Find("text-key 100") >= 0) textMs = clock->now;
            if (before) before(ms);
        };
        const KLIB_SC_SEQ_RESULT result = Present();
        endMs = clock->now;
        return result;
    }

    // Members are initialised in this order: the fader needs the log and the clock, and the
    // display needs the fader. The window is left to the constructor body, after the clock has
    // been published.
    EventLog log;
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(kStartMs);
    ref_ptr<ScriptedKeyboard> keyboard = ref_ptr<ScriptedKeyboard>::New();
    ref_ptr<RecordingFader> fader = ref_ptr<RecordingFader>::New(log, *clock);
    ref_ptr<FaderDisplay> display = ref_ptr<FaderDisplay>::New(fader.Get());
    ref_ptr<FrameApp> app = ref_ptr<FrameApp>::New();
    ref_ptr<RecordingTextWindow> window;
    // Called before each frame with the milliseconds since the test began.
    std::function<void(std::uint32_t)> script;
    int frames = 0;
    // Off, frames are 16 ms apart and scripted times are met; on, steps of up to 100 ms can jump
    // over the short window that At() accepts.
    bool quietFrames = false;
    std::size_t loggedBeforeFrame = 0;
    std::uint32_t textMs = 0;
    std::uint32_t endMs = 0;
};

// --- The wait's ends ---

struct ActionCase {
    const char* name;
    std::uint32_t action;
    bool endsPage;
};

class PageAdvanceTest : public PresentPageTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(PageAdvanceTest, OnlyThePageAdvanceActionsEndAPageWithText) {
    SetPage("abc");
    // The tested action comes first and a plain push 400 ms later. The push ends the page in the
    // rows whose action must not, so the time of the end tells the two outcomes apart.
    constexpr std::uint32_t kPressMs = 400;
    constexpr std::uint32_t kPushMs = 800;
    script = [this](std::uint32_t ms) {
        if (At(ms, kPressMs)) keyboard->actions[GetParam().action] = kActionPressed | kActionHeld;
        if (At(ms, kPushMs)) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed;
    };
    EXPECT_EQ(Present(), 1);
    const std::uint32_t endedAt = clock->now - kStartMs;
    if (GetParam().endsPage) {
        EXPECT_GT(endedAt, kPressMs);
        EXPECT_LT(endedAt, kPushMs);
    } else {
        EXPECT_GT(endedAt, kPushMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, PageAdvanceTest,
                         ::testing::Values(ActionCase{"Push", KLIB_SC_ACTION_PUSH, true},
                                           ActionCase{"NextPage", KLIB_SC_ACTION_PAGEDOWN, true},
                                           ActionCase{"ControlSkip", KLIB_SC_ACTION_CTRLSKIP, true},
                                           ActionCase{"TabSkip", KLIB_SC_ACTION_TABSKIP, true},
                                           ActionCase{"AutoKey", KLIB_SC_ACTION_AUTO, false},
                                           ActionCase{"HideKey", KLIB_SC_ACTION_HIDE, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresentPageTest, AHeldActionWithoutItsPressDoesNotEndThePage) {
    SetPage("abc");
    script = [this](std::uint32_t ms) {
        keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionHeld;
        // The press flag arrives first in the frame at 608 ms, so an end before that could come
        // only from the held flag.
        if (At(ms, 600)) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed | kActionHeld;
    };
    EXPECT_EQ(Present(), 1);
    EXPECT_GT(clock->now - kStartMs, 600u);
}

TEST_F(PresentPageTest, APendingQuitEndsTheWaitWith2AndThePageStillCloses) {
    SetPage("abc");
    script = [this](std::uint32_t ms) {
        if (At(ms, 300)) player->pendingRequest = "quit";
    };
    // The wait ends with 2, but the closing steps still run: the text is cleared and the window is
    // back in the scene with its usual key.
    EXPECT_EQ(Present(), 2);
    EXPECT_EQ(player->ranRequests, std::vector<std::string>{"quit"});
    EXPECT_GE(log.Find("clear"), 0);
    EXPECT_EQ(window->GetKey(), 100);
    EXPECT_EQ(window->GetParent(), director->GetSceneSprite());
}

TEST_F(PresentPageTest, ARequestRunsWithTheCursorHiddenAndTheWindowBackAndCancelsTheTimedEnd) {
    // A timed page whose transition keeps the window raised: the request
    // lowers it, and afterwards only input ends the page.
    SetPage("abc", "page,500");
    ChangeBackground();
    // Long enough that the transition is still running when the request comes at 1000 ms, so the
    // window is raised until then.
    player->page->SetLong("page_setting/scene_fade/time", 2000);
    struct Seen {
        KLibJob* parent = nullptr;
        std::int32_t key = 0;
        bool cursor = true;
        std::int32_t savePoints = 0;
    } seen;
    // Copies the state while the request is being handled, since the window and the counters can
    // look different again once PresentPage has returned.
    struct Probe final : KLibCounted<KLibScRequestHandler> {
        Probe(Seen& seen, KLibScTextWindow& window, FakeScPlayer& player)
            : m_seen(seen), m_window(window), m_player(player) {}
        KLIB_SC_SEQ_RESULT Invoke(const char*, const char*, IKScPlayer*) override {
            m_seen.parent = m_window.GetParent();
            m_seen.key = m_window.GetKey();
            m_seen.cursor = m_window.IsWaitCursorShown();
            m_seen.savePoints = m_player.thumbnailGrabs;
            // A result of 1 lets the page go on waiting; the push at 3000 ms ends it.
            return 1;
        }
        Seen& m_seen;
        KLibScTextWindow& m_window;
        FakeScPlayer& m_player;
    };
    player->handlers["probe"] = ref_ptr<Probe>::New(seen, *window, *player);
    script = [this](std::uint32_t ms) {
        if (At(ms, 1000)) player->pendingRequest = "probe";
        if (At(ms, 3000)) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed;
    };
    EXPECT_EQ(Present(), 1);
    EXPECT_EQ(seen.parent, director->GetSceneSprite());
    EXPECT_EQ(seen.key, 100);
    EXPECT_FALSE(seen.cursor);
    EXPECT_EQ(seen.savePoints, 1) << "the save point is recorded before the handler runs";
    EXPECT_EQ(player->thumbnailGrabs, 2) << "and again at the end of the page";
    // The page's own time was 500 ms, so an end after 3000 ms shows that the time no longer counts
    // once a request has run.
    EXPECT_GT(clock->now - kStartMs, 3000u);
}

TEST_F(PresentPageTest, APageWithoutTextEndsOnceNoLayerChangesAndNothingIsRecorded) {
    SetPage("");
    // A plane of the scripts' own, which the page's planes leave alone.
    director->SetLayer("fx", ref_ptr<ChangingLayer>::New(log, *clock, kStartMs + 500).Get(), 20);
    // No input is scripted, so the page must end by itself. The layer's change ends at clock time
    // 1500, and the upper bound of 1564 leaves four frames for noticing it.
    EXPECT_EQ(Present(), 1);
    EXPECT_GE(clock->now, kStartMs + 500);
    EXPECT_LT(clock->now, kStartMs + 500 + 4 * kFrameMs);
    EXPECT_TRUE(player->captures.empty());
    EXPECT_EQ(player->thumbnailGrabs, 0) << "no save point";
    EXPECT_EQ(log.Of("text").size(), 0u);
    EXPECT_EQ(log.Find("cursor on"), -1);
}

TEST_F(PresentPageTest, TheEndOfAPageFinishesTheLayerChangesStillRunning) {
    SetPage("abc");
    // The change would run until clock time 101000, far beyond the push at 400 ms, so only a call
    // to FinishChange can end it in this test.
    director->SetLayer("fx", ref_ptr<ChangingLayer>::New(log, *clock, kStartMs + 100000).Get(), 20);
    script = [this](std::uint32_t ms) {
        if (At(ms, 400)) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed;
    };
    EXPECT_EQ(Present(), 1);
    EXPECT_GE(log.Find("layer finished"), 0);
    // The change is completed before the text is cleared, not at some later time when the layer
    // leaves the tree.
    EXPECT_LT(log.Find("layer finished"), log.Find("clear"));
}

// --- Timed and auto-play ends ---

struct TimedCase {
    const char* name;
    const char* pageflag;
    bool autoPlay;
    // Auto-play switched on at this time of the test (0: never).
    std::uint32_t autoOnAtMs;
    // The page ends in (lowMs, highMs] after its text was set.
    std::uint32_t lowMs;
    std::uint32_t highMs;
    // Frames paced as when nothing on screen changes: the page still ends
    // within the normal pacing of its time.
    bool quietFrames = false;
};

// Runs the same page with different flags and checks only the time between the text and the end of
// the wait, so the length of the scene change before it does not matter.
class TimedPageTest : public PresentPageTest, public ::testing::WithParamInterface<TimedCase> {};

// "abc" at auto-play speed 0: 1700 + 3 x 90 = 1970 ms.
constexpr std::uint32_t kAbcAutoMs = 1970;

TEST_P(TimedPageTest, EndsByItselfAtItsTime) {
    const TimedCase& row = GetParam();
    SetPage("abc", row.pageflag);
    // With quiet frames a step can be 100 ms while the bound below allows only 48 ms, so the page
    // has to announce when its time is due.
    quietFrames = row.quietFrames;
    player->system->SetLong("avg/auto_play/state", row.autoPlay ? 1 : 0);
    // Requests and input wait for pages that accept them.
    script = [this, &row](std::uint32_t ms) {
        if (row.autoOnAtMs != 0 && At(ms, row.autoOnAtMs)) player->system->SetLong("avg/auto_play/state", 1);
        // The auto key is pressed again and again but does not end a page, as the action table
        // shows, so the end must come from the timer.
        if (ms % 64 == 0) keyboard->actions[KLIB_SC_ACTION_AUTO] = kActionPressed;
    };
    EXPECT_EQ(PresentTimed(), 1);
    // For "wait,1500" the end must come after 1500 ms and at 1548 ms at the latest. The rows
    // without a usable time are bounded by the 100 ms reveal instead: after 84 ms and up to 180
    // ms.
    EXPECT_GT(TextToEndMs(), row.lowMs);
    EXPECT_LE(TextToEndMs(), row.highMs + 3 * kFrameMs);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TimedPageTest,
    ::testing::Values(TimedCase{"Wait", "wait", false, 0, 700, 700},
                      TimedCase{"WaitTime", "wait,1500", false, 0, 1500, 1500},
                      TimedCase{"WaitAuto", "wait,auto", false, 0, kAbcAutoMs, kAbcAutoMs},
                      // A page without input or time ends once quiet: its
                      // reveal (not flushed on a wait page) is the wait.
                      TimedCase{"WaitZero", "wait,0", false, 0, kRevealMs - kFrameMs, kRevealMs + 2 * kFrameMs},
                      TimedCase{"WaitNegative", "w,-5", false, 0, kRevealMs - kFrameMs, kRevealMs + 2 * kFrameMs},
                      TimedCase{"WaitNotANumber", "w,abc", false, 0, kRevealMs - kFrameMs, kRevealMs + 2 * kFrameMs},
                      TimedCase{"AutoPlay", "", true, 0, kAbcAutoMs, kAbcAutoMs},
                      TimedCase{"AutoPlayKeepsAFixedTime", "page,900", true, 0, 900, 900},
                      TimedCase{"StopPageTimed", "s,300", false, 0, 300, 300},
                      TimedCase{"WaitTimeQuietFrames", "wait,1500", false, 0, 1500, 1500, true},
                      TimedCase{"WaitTimeQuietFramesOffTheirBeat", "wait,1530", false, 0, 1530, 1530, true},
                      TimedCase{"AutoPlayQuietFrames", "", true, 0, kAbcAutoMs, kAbcAutoMs, true},
                      TimedCase{"AutoPlayFixedTimeQuietFrames", "page,940", true, 0, 940, 940, true},
                      TimedCase{"StopPageTimedQuietFrames", "s,300", false, 0, 300, 300, true},
                      // The timer restarts on the pass that sees auto-play.
                      TimedCase{"AutoPlaySwitchedOn", "", false, 1000, 900 + kAbcAutoMs, 1000 + kAbcAutoMs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresentPageTest, AWaitPageRunsNoRequests) {
    SetPage("abc", "wait");
    // The request waits from the beginning, so the page has its whole 700 ms in which it could
    // wrongly run it. The result 1 and the untouched string show that it did not.
    player->pendingRequest = "quit";
    EXPECT_EQ(Present(), 1);
    EXPECT_EQ(player->pendingRequestRuns, 0);
    EXPECT_EQ(player->pendingRequest, "quit");
}

// --- Skipping ---

TEST_F(PresentPageTest, ControlSkipShowsPlanesAtOnceAndEndsAfterOneWaitingFrame) {
    SetPage("abc");
    ChangeBackground();
    // This run mode leaves the fader without a single "prepare" or "start", although the
    // background changes, and the page ends without any input.
    player->runMode = 3;
    EXPECT_EQ(Present(), 1);
    EXPECT_EQ(log.Find("prepare"), -1) << "no whole-screen transition";
    EXPECT_TRUE(log.Of("start").empty());
    EXPECT_EQ(player->system->GetLong("savedata/history/quickprocess"), 1);
    // The first pass runs no frame; the second finds the text finished.
    const int text = log.Find("text abc");
    const int end = log.Find("cursor off", text);
    ASSERT_GE(end, 0);
    int waitFrames = 0;
    // Counts the "frame" events between the text and the moment the cursor goes off, which is the
    // number of frames spent in the wait.
    for (int i = text; i < end; ++i) waitFrames += log.events[i] == "frame";
    EXPECT_EQ(waitFrames, 1);
}

TEST_F(PresentPageTest, ShiftLevelFinishesTheTextButStillWaitsForInput) {
    SetPage("abc");
    player->config->SetLong("view/text_speed", 5);
    // One level lower, the text is still finished at once, despite speed 5, but quickprocess stays
    // 0 and the page does not end until the push at 500 ms.
    player->runMode = 2;
    script = [this](std::uint32_t ms) {
        if (At(ms, 500)) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed;
    };
    EXPECT_EQ(Present(), 1);
    EXPECT_EQ(player->system->GetLong("savedata/history/quickprocess"), 0);
    // The search starts at the text, so a finish logged for something earlier is not taken for
    // this one.
    EXPECT_GE(log.Find("finish", log.Find("text abc")), 0);
    EXPECT_GT(clock->now - kStartMs, 500u);
}

// --- The stand wait ---

struct StandWaitCase {
    const char* name;
    // The level the effect line's stand-wait command left.
    std::int32_t waitLevel;
    // Compared with the wait level: 0 against 5 waits, while 2 against 2 and 0 against 0 do not,
    // because the run mode has to be below the level.
    std::int32_t runMode;
    bool textAfterTheMove;
};

class StandWaitTest : public PresentPageTest, public ::testing::WithParamInterface<StandWaitCase> {};

TEST_P(StandWaitTest, TheTextWaitsForTheMovesWhileTheRunModeIsBelowTheWaitLevel) {
    const StandWaitCase& row = GetParam();
    // The screen width and the stand's share of it are set before the page runs, for the move of
    // the leaving stand. The key is spelled here as the code writes it.
    player->system->SetLong("app/displaysetting/width", 1920);
    player->local->SetString("constants/standwdith_per_screenwidth", "0.85");
    SetPage("abc");
    ChangeBackground();
    // A stand the page does not name: it leaves with a move, which starts
    // once the transition has ended.
    KLibStandMng* stands = director->GetStandManager();
    ref_ptr<IKCDBNode> shown = ref_ptr<KLibCDBNode>::New();
    IKCDBNode* slot = shown->GetOrCreateNode("plane/stand/0");
    slot->SetString("name", "a");
    slot->SetString("cloth", "uniform");
    slot->SetLong("face", 1);
    stands->SetStand(ref_ptr<KLibSprite>::New().Get(), 0, 0, slot);
    // Set before the page is presented, as if the effect line had already run; the page uses it
    // up, and the last check finds it back at 0.
    stands->SetWaitLevel(row.waitLevel);
    player->runMode = row.runMode;
    bool movingAtText = false;
    bool movedAtAll = false;
    // Asked at the very moment the text is set, because the move may be over by the time
    // PresentPage returns. The local variables are captured by reference, so both callbacks are
    // valid only within this test.
    window->onText = [&] { movingAtText = stands->IsMoving(); };
    script = [&](std::uint32_t ms) {
        // Sampled over the frames so that "not moving at the text" cannot pass merely because the
        // stand did not move at all.
        movedAtAll = movedAtAll || stands->IsMoving();
        if (At(ms, 4000)) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed;
    };
    EXPECT_EQ(Present(), 1);
    EXPECT_TRUE(movedAtAll);
    EXPECT_EQ(movingAtText, !row.textAfterTheMove);
    EXPECT_EQ(stands->GetWaitLevel(), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, StandWaitTest,
                         ::testing::Values(StandWaitCase{"Level5", 5, 0, true}, StandWaitCase{"NoLevel", 0, 0, false},
                                           StandWaitCase{"RunModeAtTheLevel", 2, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The voice at the page's end ---

struct VoiceEndCase {
    const char* name;
    // An empty string is a row of its own: it must act like "disable" and let the voice play on.
    const char* stopVoice;  // "sound/stop_voice_pageend"
    bool fadesOut;
};

// The pages' voice from a WAV file of two seconds in the folder mounted as
// "voice", played by the engine's own sound device on the manual output:
// each frame mixes a frame's worth, after the device's tree has run.
class PageVoiceTest : public PresentPageTest, public ::testing::WithParamInterface<VoiceEndCase> {
protected:
    PageVoiceTest() {
        // The manual output is chosen before the device is made and initialised. Samples then come
        // only when Listen() asks for them, so the result does not depend on a sound card or on
        // real time.
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Manual);
        // The sounds' fades follow the test's clock.
        platform::SetTickSourceForTesting([this] { return clock->now; });
        device = ref_ptr<KLibPcmDevice>::New();
        EXPECT_EQ(device->Init(nullptr), S_OK);
        KLibIfSingleton<IKPcmDevice>::Set(device.Get(), IID_IKPcmDevice);
        const std::string folder = home.Root() + "/voice";
        std::filesystem::create_directories(folder);
        KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng)->Mount("voice", folder.c_str());
        // Two seconds are 88200 samples, long enough for the voice to be playing still when the
        // page has ended and 40 more frames have run.
        const auto wav = wav_fixture::PcmFile(wav_fixture::Sine(2 * 44100, 1, 100.0), 1);
        std::ofstream(folder + "/v01.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        app->hook = [this] {
            Frame();
            Listen();
        };
    }
    ~PageVoiceTest() override {
        // The voices are stopped before their device shuts down. The tick source is reset here
        // too, because its lambda reads the clock through this object.
        if (KLibScVoiceMng* voices = director->GetVoiceMng()) voices->Stop(-1, 0);
        device->Shutdown();
        KLibIfSingleton<IKPcmDevice>::Set(nullptr, IID_IKPcmDevice);
        platform::SetTickSourceForTesting(nullptr);
        platform::SetSoundOutputForTesting(platform::SoundOutputForTesting::Sdl);
    }

    // The device's step, then a frame's worth of output: its loudest sample
    // at the clock's time.
    void Listen() {
        if (device->GetJobRoot()) device->GetJobRoot()->RunFrame();
        // 44100 x 16 / 1000 gives 705 samples, as the division drops the fraction.
        const std::vector<std::int16_t> mixed = platform::MixManualSoundOutputForTesting(44100 * kFrameMs / 1000);
        int peak = 0;
        // Widened to int before abs, since the lowest 16-bit value, -32768, has no positive
        // counterpart in 16 bits.
        for (const std::int16_t sample : mixed) peak = std::max(peak, std::abs(static_cast<int>(sample)));
        heard.emplace_back(clock->now, peak);
    }
    // The loudest sample heard from one time to another (inclusive).
    int PeakBetween(std::uint32_t from, std::uint32_t to) const {
        // A range that holds no frame also gives 0, so a check for silence means something only
        // where frames have been heard.
        int peak = 0;
        for (const auto& [at, loudest] : heard)
            if (at >= from && at <= to) peak = std::max(peak, loudest);
        return peak;
    }

    TempHome home;
    ref_ptr<KLibPcmDevice> device;
    std::vector<std::pair<std::uint32_t, int>> heard;
};

TEST_P(PageVoiceTest, AtThePagesEndTheVoiceFadesOutOver300MsOnlyWhenAsked) {
    const VoiceEndCase& row = GetParam();
    SetPage("abc");
    player->page->SetString("text/voice", "v01");
    player->config->SetString("sound/stop_voice_pageend", row.stopVoice);
    script = [this](std::uint32_t ms) {
        // The page ends early in the two-second voice, so silence after it is due to the fade and
        // not to the end of the file.
        if (At(ms, 400)) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed;
    };
    EXPECT_EQ(Present(), 1);
    const std::uint32_t end = clock->now;
    // Forty further frames cover 640 ms, more than twice the 300 ms fade. They are driven by hand
    // because PresentPage has returned and no loop runs any more.
    for (int i = 0; i < 40; ++i) {
        Frame();
        Listen();
    }
    EXPECT_GT(PeakBetween(kStartMs + 100, kStartMs + 300), 10000) << "the voice plays on its page";
    if (row.fadesOut) {
        // Heard on, ever quieter, while the fade runs; silent once its 300 ms
        // are over.
        const int playing = PeakBetween(kStartMs + 100, kStartMs + 300);
        // Three windows follow the fade: something is still heard up to 100 ms, less than half the
        // earlier peak between 150 and 250 ms, and nothing from 348 ms on. The gaps leave room for
        // the frame step.
        EXPECT_GT(PeakBetween(end + kFrameMs, end + 100), 0);
        EXPECT_LT(PeakBetween(end + 150, end + 250), playing / 2);
        EXPECT_EQ(PeakBetween(end + 300 + 3 * kFrameMs, end + 40 * kFrameMs), 0);
    } else {
        // Looks only later than the 300 ms a fade would take, so a voice that was fading could not
        // pass.
        EXPECT_GT(PeakBetween(end + 400, end + 40 * kFrameMs), 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, PageVoiceTest,
                         ::testing::Values(VoiceEndCase{"Enable", "enable", true},
                                           VoiceEndCase{"Disable", "disable", false},
                                           VoiceEndCase{"Unset", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The scene change ---

struct SceneCase {
    const char* name;
    // Writes the page, the previous page and the configuration.
    std::function<void(IKCDBNode& page, IKCDBNode& prev, IKCDBNode& config)> setUp;
    std::vector<std::string> fader;  // prepare / start events in order
    // Either 100 for the window in the scene or 10001 for the raised window.
    std::int32_t keyWhileText;
    // Not the same as being raised: without screen effects the window has key 10001, but the
    // transition of 0 ms is already over.
    bool textDuringTransition;
    // The value expected in the page afterwards. Rows that do not set it rely on the 1 that the
    // page writes itself.
    std::int32_t nonWait = 1;
};

class SceneChangeTest : public PresentPageTest, public ::testing::WithParamInterface<SceneCase> {};

// The previous page showed another background.
void Change(IKCDBNode& page, IKCDBNode& prev) {
    prev.SetLong("plane/bg/no", 1);
    page.SetLong("plane/bg/no", 2);
}

TEST_P(SceneChangeTest, TheSceneChangesAsThePageAsks) {
    const SceneCase& row = GetParam();
    SetPage("abc");
    // Runs after the constructor and SetPage, so a row can overwrite anything they wrote.
    row.setUp(*player->page, *player->prevPage, *player->config);
    script = [this](std::uint32_t ms) {
        // Later than the longest transition in the table, 1000 ms, so the push does not cut a
        // transition short.
        if (At(ms, 2000)) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed;
    };
    EXPECT_EQ(Present(), 1);
    std::vector<std::string> faderEvents;
    for (const std::string& event : log.events)
        if (event == "prepare" || event.rfind("start", 0) == 0) faderEvents.push_back(event);
    // Both the events and their order are compared. "stop" events are left out, and an empty list
    // demands that the fader is neither prepared nor started.
    EXPECT_EQ(faderEvents, row.fader);
    const std::string key = "text-key " + std::to_string(row.keyWhileText);
    EXPECT_GE(log.Find(key), 0) << key;
    EXPECT_GE(log.Find(std::string("text-during-transition ") + (row.textDuringTransition ? "yes" : "no")), 0);
    // Whatever happened, the window is back where it lives.
    EXPECT_EQ(window->GetParent(), director->GetSceneSprite());
    EXPECT_EQ(window->GetKey(), 100);
    EXPECT_FALSE(director->IsTextWindowRaised());
    // An absent "nonwait" is written as set.
    EXPECT_EQ(player->page->GetLong("page_setting/scene_fade/nonwait"), row.nonWait);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneChangeTest,
    ::testing::Values(
        SceneCase{"NothingChanges", [](IKCDBNode&, IKCDBNode&, IKCDBNode&) {}, {"prepare", "start 0 cross-fade"}, 100, false},
        SceneCase{"ChangesGoOnWithTheText",
                  [](IKCDBNode& page, IKCDBNode& prev, IKCDBNode&) { Change(page, prev); },
                  {"prepare", "start 1000 cross-fade"},
                  10001,
                  true},
        SceneCase{"ChangesWithTheirTime",
                  [](IKCDBNode& page, IKCDBNode& prev, IKCDBNode&) {
                      Change(page, prev);
                      page.SetLong("page_setting/scene_fade/time", 300);
                  },
                  {"prepare", "start 300 cross-fade"},
                  10001,
                  true},
        SceneCase{"ChangesWithoutScreenEffects",
                  [](IKCDBNode& page, IKCDBNode& prev, IKCDBNode& config) {
                      Change(page, prev);
                      // The page asks for no time of its own, yet the total becomes 0 where the
                      // other changing row without a time gets 1000.
                      config.SetString("view/screen_effect", "none");
                  },
                  {"prepare", "start 0 cross-fade"},
                  10001,
                  false},
        SceneCase{"NonWaitZeroEndsTheTransitionBeforeTheText",
                  [](IKCDBNode& page, IKCDBNode& prev, IKCDBNode&) {
                      Change(page, prev);
                      // The text must wait for the full second of the transition, by which time
                      // the window is back under key 100.
                      page.SetLong("page_setting/scene_fade/nonwait", 0);
                  },
                  {"prepare", "start 1000 cross-fade"},
                  100,
                  false,
                  0},
        SceneCase{"Dynamic",
                  [](IKCDBNode& page, IKCDBNode& prev, IKCDBNode&) {
                      Change(page, prev);
                      // The planes still change, but the whole-screen fader takes no part, so the
                      // window does not have to be raised.
                      page.SetLong("page_setting/scene_fade/dynamic", 1);
                  },
                  {},
                  100,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresentPageTest, AHiddenWindowFadesOutForTheChangeAndInForTheText) {
    SetPage("abc");
    ChangeBackground();
    player->page->SetLong("page_setting/window/hide", 1);
    script = [this](std::uint32_t ms) {
        if (At(ms, 3000)) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed;
    };
    EXPECT_EQ(Present(), 1);
    const std::vector<std::uint8_t>& seen = window->opacities;
    // The first 0 splits the record into two halves: values may not rise before it and may not
    // fall after it.
    const auto zero = std::find(seen.begin(), seen.end(), 0);
    ASSERT_NE(zero, seen.end());
    EXPECT_TRUE(std::is_sorted(seen.begin(), zero, std::greater<>())) << "fading out";
    EXPECT_TRUE(std::is_sorted(zero, seen.end())) << "fading in";
    // More than five values before the first 0 show a gradual fade; a window hidden in one step
    // would fail here.
    EXPECT_GT(zero - seen.begin(), 5) << "over frames";
    EXPECT_TRUE(window->textVisible);
    EXPECT_EQ(window->textOpacity, 255);
}

// --- Text, history and the page's end ---

struct TextCase {
    const char* name;
    const char* pageflag;
    std::int32_t textSpeed;
    // True when "finish" is the very next event after the reveal has begun.
    bool finishedAtOnce;
    const char* speed;
    // Also the flag expected with the captured page: the two pause rows keep the text and are
    // recorded with false.
    bool cleared;
};

class PageTextTest : public PresentPageTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PageTextTest, TextSpeedAndTheEndOfThePage) {
    const TextCase& row = GetParam();
    SetPage("abc", row.pageflag);
    player->page->SetString("text/name", "Hana");
    player->page->SetString("text/true_name", "hana");
    player->page->SetString("text/voice", "v01");
    player->page->SetLong("page_setting/voice_setting/volume", -300);
    player->config->SetLong("view/text_speed", row.textSpeed);
    script = [this](std::uint32_t ms) {
        // The push is repeated every 400 ms, so a single loop serves all rows, including those
        // that take longer to reach their wait.
        if (ms % 400 == 0) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed;
    };
    EXPECT_EQ(Present(), 1);
    const int state = log.Find("state text_effect");
    ASSERT_GE(state, 0);
    // The speaker has to be set immediately before the text, with no other event in between.
    EXPECT_EQ(log.Find("speaker Hana/hana/v01/-300"), log.Find("text abc") - 1);
    EXPECT_LT(log.Find("text abc"), state);
    EXPECT_EQ(log.events[state + 1] == "finish", row.finishedAtOnce);
    // One speed event is expected for each page. The second number is 20 times the setting, 100
    // for 5 and -60 for -3, while the first, 15 and -4, is not proportional to it; negative
    // settings are passed on and not raised to 0.
    EXPECT_EQ(log.Of("speed"), std::vector<std::string>{row.speed});
    EXPECT_EQ(log.Find("clear") >= 0, row.cleared);
    EXPECT_EQ(player->thumbnailGrabs, 1);
    ASSERT_EQ(player->captures.size(), 1u);
    EXPECT_EQ(player->captures[0].first, player->page.Get());
    EXPECT_EQ(player->captures[0].second, row.cleared);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTextTest,
                         ::testing::Values(TextCase{"AtOnce", "", 0, true, "speed 0,0", true},
                                           TextCase{"Speed5", "", 5, false, "speed 15,100", true},
                                           TextCase{"NegativeSpeed", "", -3, false, "speed -4,-60", true},
                                           TextCase{"WaitPageNotFlushed", "wait", 0, false, "speed 0,0", true},
                                           TextCase{"Pause", "pause", 0, true, "speed 0,0", false},
                                           TextCase{"PauseFalse", "p,false", 0, false, "speed 0,0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresentPageTest, ThePageEndsWithTheCursorHiddenAndTheTransitionStopped) {
    SetPage("abc");
    ChangeBackground();
    // Still running when the push comes at 600 ms, so the end of the page has to stop it.
    player->page->SetLong("page_setting/scene_fade/time", 5000);
    script = [this](std::uint32_t ms) {
        if (At(ms, 600)) keyboard->actions[KLIB_SC_ACTION_PUSH] = kActionPressed;
    };
    EXPECT_EQ(Present(), 1);
    const int on = log.Find("cursor on");
    const int off = log.Find("cursor off", on);
    ASSERT_GE(on, 0);
    ASSERT_GT(off, on);
    // The search starts at the cursor's end, so a "stop" from the beginning of the page would not
    // satisfy it.
    EXPECT_GT(log.Find("stop", off), off) << "the running transition ends with the page";
    EXPECT_FALSE(fader->IsRunning());
    EXPECT_LT(log.Find("stop"), log.Find("clear"));
}

TEST_F(PresentPageTest, AQuitDuringARaisedPageStillPutsTheWindowBack) {
    SetPage("abc");
    ChangeBackground();
    script = [this](std::uint32_t ms) {
        if (At(ms, 400)) {
            // Checked within the frame that quits, since the test is about leaving while the
            // window is raised; the default transition of 1000 ms is still under way at 400 ms.
            EXPECT_TRUE(director->IsTextWindowRaised());
            app->Quit(0);
        }
    };
    EXPECT_EQ(Present(), -1) << "left by the quit";
    EXPECT_EQ(window->GetParent(), director->GetSceneSprite());
    EXPECT_EQ(window->GetKey(), 100);
    EXPECT_FALSE(director->IsTextWindowRaised());
}

TEST_F(PresentPageTest, WithoutAnApplicationAPageDoesNotHang) {
    // With no application there are no frames, so neither the fade of the hidden window nor the
    // transition nor the wait for input can make progress. Both are switched on below so that a
    // loop relying on frames would hang here.
    ClearCurrentApp();
    SetPage("abc");
    ChangeBackground();
    player->page->SetLong("page_setting/window/hide", 1);
    EXPECT_EQ(director->PresentPage(), 1);
    EXPECT_EQ(window->GetParent(), director->GetSceneSprite());
}

// --- Pure timing rules ---

struct AutoWaitCase {
    const char* name;
    std::string text;
    std::int32_t speed;
    std::int32_t expected;
};

class AutoWaitTest : public ::testing::TestWithParam<AutoWaitCase> {};

// An empty text takes 1700 ms, and each character adds the amount of its class: "abc" adds 3 x 90
// for 1970. Speed changes both parts: at 5 the base grows by 1500 and a hiragana counts 120, at -5
// the base shrinks by 1500 and it counts 20. A speed of 99 gives the same result as 5.
TEST_P(AutoWaitTest, CountsEachCharacterByItsClass) {
    EXPECT_EQ(AutoWaitTime(GetParam().text.c_str(), GetParam().speed), GetParam().expected);
}

// Shift-JIS bytes: hiragana "a" 0x82A0 (counted with the common kanji), the
// comma 0x8141, a common kanji 0x889F, a rare one 0x9872, the full-width
// digit zero 0x824F.
INSTANTIATE_TEST_SUITE_P(
    Texts, AutoWaitTest,
    ::testing::Values(AutoWaitCase{"Empty", "", 0, 1700}, AutoWaitCase{"Abc", "abc", 0, 1970},
                      AutoWaitCase{"HiraganaFast", "\x82\xa0\x82\xa0", 5, 1700 + 1500 + 240},
                      AutoWaitCase{"HiraganaSlow", "\x82\xa0", -5, 1700 - 1500 + 20},
                      AutoWaitCase{"SpeedClamped", "\x82\xa0", 99, 1700 + 1500 + 120},
                      AutoWaitCase{"Sign", "\x81\x41", 0, 1750}, AutoWaitCase{"FullWidthDigit", "\x82\x4f", 0, 1740}, AutoWaitCase{"Kanji", "\x88\x9f", 0, 1770},
                      AutoWaitCase{"RareKanji", "\x98\x72", 0, 1840},
                      // A lone lead byte at the end counts as a single byte.
                      AutoWaitCase{"LoneLead", "\x82", 0, 1790},
                      AutoWaitCase{"Markup", "[r]", 0, 1700 + 3 * 90}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoWaitTimeTest, ALongTextSaturates) {
    std::string text;
    // At speed 0 these characters would add 12,000,000 x 140 = 1,680,000,000 ms, which still fits.
    // Speed 5 pushes the sum past the largest 32-bit value, where it must stay and not wrap to a
    // negative time.
    for (int i = 0; i < 12'000'000; ++i) text += "\x98\x72";
    EXPECT_EQ(AutoWaitTime(text.c_str(), 5), 2147483647);
    // A null text counts as an empty one and gives the base time.
    EXPECT_EQ(AutoWaitTime(nullptr, 0), 1700);
}

struct FadeCase {
    bool hide;
    std::uint32_t elapsed;
    std::uint32_t total;
    std::uint8_t expected;
};

class WindowFadeTest : public ::testing::TestWithParam<FadeCase> {};

// Hiding squares the time that is left: half-way this is 0.5 x 0.5 x 255 = 63.75, cut to 63.
// Showing is the complement, 0.75 x 255 = 191.25, cut to 191; 10 of 700 ms gives 7.
TEST_P(WindowFadeTest, OpacityFollowsTheSquaredCurve) {
    EXPECT_EQ(WindowFadeOpacity(GetParam().hide, GetParam().elapsed, GetParam().total), GetParam().expected);
}

// A time beyond the total keeps the end value, and a total of 0 gives the end value at once, 0 for
// hiding and 255 for showing, with no division by zero.
INSTANTIATE_TEST_SUITE_P(Points, WindowFadeTest,
                         ::testing::Values(FadeCase{true, 0, 100, 255}, FadeCase{true, 50, 100, 63},
                                           FadeCase{true, 100, 100, 0}, FadeCase{true, 500, 100, 0},
                                           FadeCase{false, 0, 100, 0}, FadeCase{false, 50, 100, 191},
                                           FadeCase{false, 100, 100, 255}, FadeCase{false, 10, 700, 7},
                                           FadeCase{true, 0, 0, 0}, FadeCase{false, 0, 0, 255}));

}  // namespace present_page_test
