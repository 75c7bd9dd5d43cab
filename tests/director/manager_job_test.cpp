// The director's system-command job in the real job tree: system actions of
// a scripted keyboard turned into the player's requests, the history keys'
// guard after a next-page press, skipping to the next choice, and the music
// lowered under page voices played on a recording sound device. Frames are
// 16 ms of a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "director/engine/manager_job.h"
#include "director/engine/sc_music_mng.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/if_singleton.h"
#include "scenario/sc_actions.h"
#include "tests/director/director_test_support.h"
#include "tests/director/fake_pcm_device.h"
#include "tests/director/system_keys_support.h"
#include "tests/director/volume_recording_music.h"
#include "tests/fixtures/manual_clock.h"

namespace manager_job_test {

// The times in the tests are mostly built from this step: 400 ms is exactly 25 frames, 304 ms is
// 19.
constexpr std::uint32_t kFrameMs = 16;
constexpr std::uint32_t kStartMs = 1000;

using Requests = std::vector<std::pair<std::string, std::string>>;

// Drives the job only from outside: a test scripts the keyboard, the voice and the settings, moves
// the clock and runs the root's frame, then reads the requests the player recorded or the job's
// lowering state.
class ManagerJobTest : public DirectorFixture {
protected:
    ManagerJobTest() {
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        // Its timers (and the job's, made by Start) read the clock published now.
        director = ref_ptr<KLibScDirector>::New();
        GetInterfaceMng()->RegisterInstance(IID_IKInput, keyboard.Get());
        KLibIfSingleton<IKPcmDevice>::Set(device.Get(), IID_IKPcmDevice);
        // The one path that opens; any other fails.
        device->log.existing.insert("voice/line");
    }
    // The director stops and lets go of the player while the clock, keyboard and device are still
    // registered; only then are these taken out, so that the next test does not find them.
    ~ManagerJobTest() override {
        director->Stop();
        director->Detach();
        KLibIfSingleton<IKPcmDevice>::Set(nullptr, IID_IKPcmDevice);
        GetInterfaceMng()->RegisterInstance(IID_IKInput, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }

    // The job that Start hung under the scene sprite.
    KLibScDirector::ManagerJob* Job() {
        KLibSprite* scene = director->GetSceneSprite();
        KLibScDirector::ManagerJob* found = nullptr;
        KLibJob::EnumHandle* handle = scene->EnumChildren();
        while (KLibJob* child = scene->NextChild(handle))
            if (auto* job = dynamic_cast<KLibScDirector::ManagerJob*>(child)) found = job;
        // The loop has no early exit, so every enumeration that is opened is also closed here.
        scene->EndEnumChildren(handle);
        return found;
    }

    // One frame of `ms` with the input the function scripts (the last
    // frame's input is forgotten first).
    void Frame(const std::function<void(ScriptedActions&)>& input = {}, std::uint32_t ms = kFrameMs) {
        keyboard->actions.clear();
        if (input) input(*keyboard);
        // The clock moves before the tree runs, so the jobs see the new time in this same frame. A
        // long step is still one single frame, which lets a test land on an exact millisecond.
        clock->now += ms;
        root->RunFrame();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // Frames with no input until the clock is `ms` past the start.
    void RunUntil(std::uint32_t ms) {
        while (clock->now + kFrameMs <= kStartMs + ms) Frame();
    }
    // One frame in which the actions go down together.
    void Press(std::initializer_list<std::uint32_t> actions) {
        // Capturing the list by reference is fine because Frame calls the function before it
        // returns.
        Frame([&actions](ScriptedActions& keys) {
            for (std::uint32_t action : actions) keys.Press(action);
        });
    }

    // The name "line" reaches the device as "voice/line", the path that opens; EndVoice finds the
    // stream by it.
    void StartVoice() {
        director->GetVoiceMng()->Play("line", "", 0, 0);
        director->GetVoiceMng()->Start(0);
    }
    // Clears the flag directly, as when a voice runs out by itself, so no Stop is counted. A voice
    // must have been started before, otherwise Opened returns null.
    void EndVoice() { device->Opened("voice/line")->playing = false; }

    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(kStartMs);
    ref_ptr<ScriptedActions> keyboard = ref_ptr<ScriptedActions>::New();
    ref_ptr<FakeDevice> device = ref_ptr<FakeDevice>::New();
};

// --- System keys ---

TEST_F(ManagerJobTest, EachSystemActionNewlyPressedPostsItsRequest) {
    Ready();
    RunUntil(400);
    struct Case {
        std::uint32_t action;
        Requests posted;
    };
    // An empty list means the press must post nothing. The skip key is among these because its
    // enable flag is not set here. The next-page key stands last, since its press starts the guard
    // that would silence the history rows.
    const Case cases[] = {
        {KLIB_SC_ACTION_SYSMENU, {{"system", "free"}}},  {KLIB_SC_ACTION_MENU, {{"system", "fix"}}},
        {KLIB_SC_ACTION_HIDE, {{"win_hide", "<null>"}}}, {KLIB_SC_ACTION_HISTORY, {{"history", "<null>"}}},
        {KLIB_SC_ACTION_PAGEUP, {{"history", "<null>"}}}, {KLIB_SC_ACTION_AUTO, {{"autoplay", "<null>"}}},
        {KLIB_SC_ACTION_MUTE, {{"mute", "<null>"}}},     {KLIB_SC_ACTION_QSAVE, {{"qsave", "<null>"}}},
        {KLIB_SC_ACTION_QLOAD, {{"qload", "<null>"}}},   {KLIB_SC_ACTION_BACK, {{"backlastauto", "<null>"}}},
        {KLIB_SC_ACTION_SAVENOW, {{"savenow", "<null>"}}}, {KLIB_SC_ACTION_PUSH, {}},
        {KLIB_SC_ACTION_CTRLSKIP, {}},                   {KLIB_SC_ACTION_CANCEL, {}},
        {KLIB_SC_ACTION_TABSKIP, {}},                    {KLIB_SC_ACTION_BOSS, {}},
        {KLIB_SC_ACTION_PAGEDOWN, {}},
    };
    for (const Case& row : cases) {
        player->requests.clear();
        Press({row.action});
        EXPECT_EQ(player->requests, row.posted) << std::hex << row.action;
    }
    // Held, repeated or released: nothing.
    RunUntil(800);
    for (const Case& row : cases) {
        player->requests.clear();
        // Held down, repeated by the keyboard, let go: none of the three is a new press, and only
        // a new press posts.
        for (std::uint32_t bits : {kActionHeld, kActionHeld | kActionTriggered, kActionReleased}) {
            Frame([&row, bits](ScriptedActions& keys) { keys.actions[row.action] = bits; });
        }
        EXPECT_TRUE(player->requests.empty()) << std::hex << row.action;
    }
}

TEST_F(ManagerJobTest, OfTwoActionsInOneFrameOnlyTheFirstInOrderCounts) {
    Ready();
    RunUntil(400);
    struct Case {
        std::uint32_t first;
        std::uint32_t second;
        Requests posted;
    };
    // The order is the job's own and not that of pressing: MUTE wins over QLOAD although QLOAD is
    // pressed first here. A losing action is dropped, not kept for the next frame.
    const Case cases[] = {
        {KLIB_SC_ACTION_SAVENOW, KLIB_SC_ACTION_SYSMENU, {{"system", "free"}}},
        {KLIB_SC_ACTION_MENU, KLIB_SC_ACTION_HIDE, {{"system", "fix"}}},
        {KLIB_SC_ACTION_AUTO, KLIB_SC_ACTION_HIDE, {{"win_hide", "<null>"}}},
        {KLIB_SC_ACTION_AUTO, KLIB_SC_ACTION_PAGEUP, {{"history", "<null>"}}},
        {KLIB_SC_ACTION_QLOAD, KLIB_SC_ACTION_MUTE, {{"mute", "<null>"}}},
        {KLIB_SC_ACTION_QLOAD, KLIB_SC_ACTION_QSAVE, {{"qsave", "<null>"}}},
        {KLIB_SC_ACTION_SAVENOW, KLIB_SC_ACTION_BACK, {{"backlastauto", "<null>"}}},
        // The next-page key ends the step without a request.
        {KLIB_SC_ACTION_AUTO, KLIB_SC_ACTION_PAGEDOWN, {}},
    };
    for (const Case& row : cases) {
        // RunUntil counts from the start of the test, so the time already passed is added to get
        // 320 ms, or 20 frames, between rows.
        RunUntil(clock->now - kStartMs + 320);
        player->requests.clear();
        Press({row.first, row.second});
        EXPECT_EQ(player->requests, row.posted) << std::hex << row.first << "+" << row.second;
    }
}

TEST_F(ManagerJobTest, HistoryKeysSoonAfterANextPagePressPostNothing) {
    Ready();
    struct Case {
        std::uint32_t afterMs;
        bool posts;
    };
    // The guard is still on after 18 frames (288 ms) and over after 19 (304 ms).
    for (const Case& row : {Case{16, false}, Case{160, false}, Case{288, false}, Case{304, true}, Case{480, true}}) {
        // 400 ms is longer than the guard, so no row is touched by the next-page press of the row
        // before.
        RunUntil(clock->now - kStartMs + 400);
        Press({KLIB_SC_ACTION_PAGEDOWN});  // the wheel turned down
        player->requests.clear();
        // One frame fewer, because the press below is itself the last one: for 304 ms it is 18
        // empty frames and then the press, for 16 ms none and then the press.
        Frames(static_cast<int>(row.afterMs / kFrameMs) - 1);
        // The wheel turned up belongs to both history actions; the guarded
        // one comes first and ends the step either way.
        Press({KLIB_SC_ACTION_HISTORY, KLIB_SC_ACTION_PAGEUP});
        const Requests expected = row.posts ? Requests{{"history", "<null>"}} : Requests{};
        EXPECT_EQ(player->requests, expected) << row.afterMs;
    }
}

TEST_F(ManagerJobTest, AKeyBoundToHistoryAndNextPageIsAHistoryKeyAndNeverRestartsTheGuard) {
    Ready();
    RunUntil(400);
    Press({KLIB_SC_ACTION_PAGEDOWN});  // the wheel: the guard starts
    RunUntil(480);
    // Page Down bound to both: too soon, nothing, and the guard goes on.
    Press({KLIB_SC_ACTION_HISTORY, KLIB_SC_ACTION_PAGEDOWN});
    EXPECT_TRUE(player->requests.empty());
    RunUntil(720);
    // The wheel press was at 416 ms, the first double press at 496 and this one at 736. That is
    // 320 ms after the wheel, so the guard is over. Had the press at 496 restarted it, only 240 ms
    // would have passed and nothing would be posted.
    Press({KLIB_SC_ACTION_HISTORY, KLIB_SC_ACTION_PAGEDOWN});
    EXPECT_EQ(player->requests, (Requests{{"history", "<null>"}}));
}

TEST_F(ManagerJobTest, PageUpWhilePageDownIsHeldOpensTheHistoryAtOnce) {
    Ready();
    RunUntil(400);
    Press({KLIB_SC_ACTION_PAGEDOWN});
    // Only 16 ms after the next-page press, well inside the guard. The guard holds back a newly
    // pressed HISTORY; here that action is merely held, so the step goes on to PAGEUP, which is
    // not guarded.
    Frame([](ScriptedActions& keys) {
        keys.Hold(KLIB_SC_ACTION_HISTORY);  // held by Page Down
        keys.Hold(KLIB_SC_ACTION_PAGEDOWN);
        keys.Press(KLIB_SC_ACTION_PAGEUP);
    });
    EXPECT_EQ(player->requests, (Requests{{"history", "<null>"}}));
}

// --- Skipping to the next choice ---

TEST_F(ManagerJobTest, TabSkipStartsTheSkipAndEndsThePageWaitWhenEnabled) {
    Ready();
    RunUntil(400);
    struct Case {
        std::int32_t state;
        std::int32_t enable;
        std::vector<std::uint32_t> pressed;
        Requests posted;  // in order; the player keeps the last
        bool stopsWait;
    };
    // The rows that end the page wait come last: the flag stays set until
    // a page wait clears it.
    const Case cases[] = {
        {0, 0, {KLIB_SC_ACTION_TABSKIP}, {}, false},
        {0, 1, {KLIB_SC_ACTION_PUSH}, {}, false},
        {1, 1, {KLIB_SC_ACTION_PUSH}, {{"skip_to_menu", "stop"}}, false},
        {1, 1, {KLIB_SC_ACTION_TABSKIP}, {{"skip_to_menu", "stop"}}, false},
        {1, 1, {KLIB_SC_ACTION_QSAVE}, {{"skip_to_menu", "stop"}, {"qsave", "<null>"}}, false},
        {1, 0, {KLIB_SC_ACTION_PUSH}, {}, false},
        {2, 1, {KLIB_SC_ACTION_PUSH}, {{"skip_to_menu", "stop"}}, false},
        {0, 1, {KLIB_SC_ACTION_TABSKIP}, {{"skip_to_menu", "start"}}, true},
        {0, 1, {KLIB_SC_ACTION_TABSKIP, KLIB_SC_ACTION_AUTO}, {{"skip_to_menu", "start"}, {"autoplay", "<null>"}},
         true},
    };
    for (const Case& row : cases) {
        // Written straight into the player's system node, where the job finds them in the next
        // frame. With the skip enabled and a state other than 0, a new press posts "stop"; with
        // state 0 only the skip key posts "start". The system keys are still handled afterwards,
        // so two requests can come from one frame.
        player->system->SetLong("avg/skip_to_menu/state", row.state);
        player->system->SetLong("avg/skip_to_menu/enable", row.enable);
        player->requests.clear();
        Frame([&row](ScriptedActions& keys) {
            for (std::uint32_t action : row.pressed) keys.Press(action);
        });
        const std::string label = std::to_string(row.state) + "/" + std::to_string(row.enable) + "/" +
                                  std::to_string(row.pressed.size());
        EXPECT_EQ(player->requests, row.posted) << label;
        // Starting the skip also asks the director to end the page wait; stopping it does not.
        EXPECT_EQ(director->IsStopRequested(), row.stopsWait) << label;
    }
}

TEST_F(ManagerJobTest, NothingIsPostedWhileAHandlerRunsButTheMusicStillMoves) {
    Ready();
    player->config->SetString("sound/music_over_voice", "down");
    RunUntil(400);
    // Stands for a request handler at work. Without it the first press below would post a skip
    // "stop" and "win_hide", and the second "qsave".
    player->requestRunning = true;
    player->system->SetLong("avg/skip_to_menu/state", 1);
    player->system->SetLong("avg/skip_to_menu/enable", 1);
    StartVoice();
    Press({KLIB_SC_ACTION_TABSKIP, KLIB_SC_ACTION_HIDE});
    Press({KLIB_SC_ACTION_QSAVE});
    Frames(10);
    EXPECT_TRUE(player->requests.empty());
    // Of the 12 frames the first only starts the lowering, so 176 of its 700 ms have passed: on
    // the way, but not yet down.
    EXPECT_EQ(Job()->GetLoweringPhase(), KLibScDirector::ManagerJob::kLowering);
    EXPECT_GT(Job()->GetLowering(), 0);
}

TEST_F(ManagerJobTest, WithoutAPlayerTheJobDoesNothingAtAll) {
    Ready();
    player->config->SetString("sound/music_over_voice", "down");
    StartVoice();
    Frames(10);
    ASSERT_EQ(Job()->GetLoweringPhase(), KLibScDirector::ManagerJob::kLowering);
    // Part of the way down, so a job that still worked would show it by moving on.
    const std::int32_t lowered = Job()->GetLowering();
    // Takes the player away but leaves the job in the tree, where it goes on getting frames.
    director->Detach();
    for (std::uint32_t action : {KLIB_SC_ACTION_SYSMENU, KLIB_SC_ACTION_HIDE, KLIB_SC_ACTION_QSAVE})
        Press({action});
    // With the three presses that is 63 frames, about a second, in which a working job would have
    // finished the 700 ms lowering.
    Frames(60);
    EXPECT_TRUE(player->requests.empty());
    EXPECT_EQ(Job()->GetLoweringPhase(), KLibScDirector::ManagerJob::kLowering);
    EXPECT_EQ(Job()->GetLowering(), lowered);
}

TEST_F(ManagerJobTest, StopTakesTheJobAwayAndStartMakesAFreshOne) {
    director->Start();
    KLibScDirector::ManagerJob* first = Job();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetKey(), 0);
    EXPECT_EQ(first->GetDirector(), director.Get());
    director->Stop();
    // The old job has left the scene as soon as Stop returns, without a frame in between; first
    // must not be used from here on.
    EXPECT_EQ(Job(), nullptr);
    director->Start();
    // Checked for being there only, because the new job may be given the old one's address.
    EXPECT_NE(Job(), nullptr);
}

// --- The music under voices ---

TEST_F(ManagerJobTest, MusicGoesDownUnderAVoiceAndComesBackAfterIt) {
    Ready();
    player->config->SetString("sound/music_over_voice", "down");
    using Phase = KLibScDirector::ManagerJob;
    StartVoice();
    Frame();  // idle: the voice is seen, the lowering starts at this frame's time
    EXPECT_EQ(Job()->GetLoweringPhase(), Phase::kLowering);
    EXPECT_EQ(Job()->GetLowering(), 0);

    // One frame of stepMs and what the job must show after it. A lowering of -1 leaves the exact
    // value open; it still may not fall below the one before.
    struct Mark {
        std::uint32_t stepMs;
        std::int32_t lowering;
        std::int32_t phase;
    };
    // Into the ramp: 16 ms frames, one of 14 ms lands on 350 ms.
    std::vector<Mark> down{{16, 22, Phase::kLowering}};
    // With the frame above this makes 336 ms; the 14 ms frame then reaches 350, half of the 700 ms
    // ramp, hence 500 of 1000.
    for (int i = 0; i < 20; ++i) down.push_back({16, -1, Phase::kLowering});
    down.push_back({14, 500, Phase::kLowering});
    // Now at 688 ms: 688 * 1000 / 700 is 982.8, cut to 982. The next 12 ms complete the 700, and
    // the phase changes in that same frame.
    down.push_back({338, 982, Phase::kLowering});
    down.push_back({12, 1000, Phase::kLowered});
    down.push_back({16, 1000, Phase::kLowered});
    std::int32_t last = 0;
    for (const Mark& mark : down) {
        Frame({}, mark.stepMs);
        EXPECT_EQ(Job()->GetLoweringPhase(), mark.phase);
        if (mark.lowering >= 0) {
            EXPECT_EQ(Job()->GetLowering(), mark.lowering);
        }
        EXPECT_GE(Job()->GetLowering(), last);
        last = Job()->GetLowering();
    }
    Frames(100);  // a long voice
    EXPECT_EQ(Job()->GetLowering(), 1000);

    EndVoice();
    // This frame only switches the phase and takes its time as the start of the way back, so the
    // value is still full.
    Frame();  // lowered: the silence is seen
    EXPECT_EQ(Job()->GetLoweringPhase(), Phase::kRestoring);
    EXPECT_EQ(Job()->GetLowering(), 1000);
    // The way back mirrors the way down: after 16 ms 977 is left, after 350 ms 500, and at 700 ms
    // 0, with the job idle in the same frame.
    const Mark up[] = {{16, 977, Phase::kRestoring}, {334, 500, Phase::kRestoring}, {350, 0, Phase::kIdle}};
    for (const Mark& mark : up) {
        Frame({}, mark.stepMs);
        EXPECT_EQ(Job()->GetLoweringPhase(), mark.phase);
        EXPECT_EQ(Job()->GetLowering(), mark.lowering);
    }
}

TEST_F(ManagerJobTest, AVoiceStartingWhileTheMusicComesBackWaitsForItToBeBack) {
    Ready();
    player->config->SetString("sound/music_over_voice", "down_more");
    using Phase = KLibScDirector::ManagerJob;
    StartVoice();
    Frame();
    // A single frame longer than the ramp: the music goes straight to fully lowered and does not
    // overshoot.
    Frame({}, 800);
    EndVoice();
    Frame();
    ASSERT_EQ(Job()->GetLoweringPhase(), Phase::kRestoring);
    Frame({}, 200);
    StartVoice();
    // At 216 ms of the way back about 691 is left. The new voice does not turn the ramp round.
    Frame();
    EXPECT_EQ(Job()->GetLoweringPhase(), Phase::kRestoring);
    EXPECT_LT(Job()->GetLowering(), 1000);
    // 816 ms into the ramp it ends at 0. The phase rests at idle for this frame although the voice
    // plays, since one frame makes one change of phase.
    Frame({}, 600);  // back: 0, and idle again
    EXPECT_EQ(Job()->GetLoweringPhase(), Phase::kIdle);
    EXPECT_EQ(Job()->GetLowering(), 0);
    Frame();  // the voice still plays: down again
    EXPECT_EQ(Job()->GetLoweringPhase(), Phase::kLowering);
}

TEST_F(ManagerJobTest, OnlyTheTwoExactWordsLowerTheMusic) {
    Ready();
    // This one voice plays through all the rows, so the setting alone decides whether the music
    // goes down.
    StartVoice();
    struct Case {
        const char* word;
        std::int32_t lowering;
    };
    // Case and trailing spaces count. The value reads 1000 for both words, so it cannot tell them
    // apart.
    for (const Case& row : {Case{"disable", 0}, Case{"Down", 0}, Case{"down ", 0}, Case{"", 0}, Case{"down", 1000},
                            Case{"down_more", 1000}}) {
        player->config->SetString("sound/music_over_voice", row.word);
        // 60 frames are 960 ms: one to notice the change, then more than the 700 ms ramp needs.
        Frames(60);
        EXPECT_EQ(Job()->GetLowering(), row.lowering) << row.word;
        player->config->SetString("sound/music_over_voice", "disable");
        Frames(60);  // back, if it went down
        EXPECT_EQ(Job()->GetLowering(), 0) << row.word;
    }
    // A missing entry counts as switched off; the voice is still playing, so a default of "down"
    // would show here.
    player->config->RemoveData("sound/music_over_voice");
    Frames(60);
    EXPECT_EQ(Job()->GetLowering(), 0);
}

TEST_F(ManagerJobTest, SwitchedOffWhileLoweredTheMusicComesBackOver700Ms) {
    Ready();
    player->config->SetString("sound/music_over_voice", "down");
    StartVoice();
    Frames(60);
    ASSERT_EQ(Job()->GetLowering(), 1000);
    player->config->SetString("sound/music_over_voice", "disable");
    // The voice goes on; the changed setting alone starts the way back, counted from this frame.
    Frame();
    Frame({}, 350);
    EXPECT_EQ(Job()->GetLowering(), 500);
    // At 690 ms a little is left, about 14; the last 10 ms bring it to 0 and the job to idle.
    Frame({}, 340);
    EXPECT_GT(Job()->GetLowering(), 0);
    Frame({}, 10);
    EXPECT_EQ(Job()->GetLowering(), 0);
    EXPECT_EQ(Job()->GetLoweringPhase(), KLibScDirector::ManagerJob::kIdle);
}

TEST_F(ManagerJobTest, TheLoweringReachesTheMusicsTrackVolumeThroughTheMusicJob) {
    Ready();
    ref_ptr<VolumeRecordingMusic> music = ref_ptr<VolumeRecordingMusic>::New();
    // The recorder takes the place of the music manager, so the volumes the music job passes on
    // can be read back.
    director->GetMusicJob()->SetMusicManager(music.Get());
    player->config->SetString("sound/music_over_voice", "down");
    StartVoice();
    Frames(60);
    ASSERT_FALSE(music->trackVolumes.empty());
    EXPECT_EQ(music->trackVolumes.back(), -1000);
    // Sorted when read backwards, so in order of time the volume never rises on its way down.
    EXPECT_TRUE(std::is_sorted(music->trackVolumes.rbegin(), music->trackVolumes.rend()));
    // A page's volume change runs beside the lowering.
    director->GetMusicJob()->StartFade(-500, -500, 0);
    Frame();
    // The two add up: -500 from the page and -1000 from the full lowering.
    EXPECT_EQ(music->trackVolumes.back(), -1500);
    EndVoice();
    Frames(60);
    // The lowering is gone after its ramp, while the page's own -500 stays.
    EXPECT_EQ(music->trackVolumes.back(), -500);
    // The music's own volume stays the observe job's.
    EXPECT_TRUE(music->volumes.empty());
}

}  // namespace manager_job_test
