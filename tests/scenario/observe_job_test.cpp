// The player's per-frame observer: skip mode, end of auto play, volumes, the
// cursor's jump to a newly focused control, cursor hiding and the capture key.
// The devices are fakes published under the real identifiers; the job runs in
// the frames of the fixture's root job.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "device/display.h"
#include "device/input.h"
#include "device/mouse.h"
#include "device/sound.h"
#include "kernel/app_base.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "scenario/observe_job.h"
#include "scenario/sc_actions.h"
#include "tests/fixtures/null_devices.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"

namespace observe_job_test {

using Keys = std::map<std::uint32_t, std::uint32_t>;
using Strings = std::vector<std::string>;
using Values = std::vector<std::int32_t>;

// Steps the observer one frame at a time and compares what it did with literal expectations. A
// test calls Start, sets key states, system values and settings, calls Frame, then reads the skip
// mode, the pending request and the logs the fakes have filled. The fixture holds the fakes, so a
// test can change a device between two frames and still inspect one that was never published.
// Start has to come first, because player and config are null until then. Many checks compare a
// whole log, so an extra call fails them just as a missing one does.
class FakeKeyboard final : public NullInput {
public:
    std::uint32_t GetAction(std::uint32_t action) override {
        // An action without an entry reads as 0, so a test lists just the keys it cares about.
        // Using find keeps the lookup from adding entries to the map.
        const auto entry = states.find(action);
        return entry == states.end() ? 0 : entry->second;
    }

    Keys states;
};

class FakeMouse final : public NullMouse {
public:
    HRESULT SetPos(std::int32_t x, std::int32_t y, bool smooth) override {
        // Written as text into the same log as ResetCursorIdle, so one comparison checks the
        // arguments and the order of the two calls. A smooth move to (60, 45) becomes
        // "SetPos(60,45,1)".
        cursor.push_back("SetPos(" + std::to_string(x) + "," + std::to_string(y) + "," + (smooth ? "1" : "0") + ")");
        return S_OK;
    }
    // Kept apart from the cursor log, so a hide delay sent in the same frame does not disturb the
    // checks on cursor moves.
    void SetCursorAutoHide(std::int32_t milliseconds) override { hideDelays.push_back(milliseconds); }
    void ResetCursorIdle() override { cursor.push_back("ResetCursorIdle"); }

    Strings cursor;  // ResetCursorIdle and SetPos, in order
    Values hideDelays;
};

class FakeFader final : public NullSceneFader {
public:
    bool IsRunning() override { return running; }
    bool running = false;
};

class FakeDisplay final : public NullDisplay {
public:
    // The pointer is borrowed: the display keeps the reference, and tests switch the transition on
    // and off through the fader's running flag.
    IKSceneFader* GetSceneFader() override { return fader.Get(); }

    ref_ptr<FakeFader> fader = ref_ptr<FakeFader>::New();
};

class FakePcmDevice final : public NullPcmDevice {
public:
    HRESULT SetMasterVolume(std::int32_t volume) override {
        // Each call adds an entry, even when the value is unchanged, so the length of the list
        // shows how often the volume was set.
        volumes.push_back(volume);
        return S_OK;
    }
    Values volumes;
};

class FakeMusicMng final : public NullMusicMng {
public:
    HRESULT SetVolume(std::int32_t attenuation) override {
        volumes.push_back(attenuation);
        return S_OK;
    }
    Values volumes;
};

class FakeSeMng final : public NullSeMng {
public:
    HRESULT SetVolume(std::int32_t attenuation) override {
        volumes.push_back(attenuation);
        return S_OK;
    }
    Values volumes;
};

// The current application, in front of the user or not.
class FakeApp final : public KLibAppBase {
public:
    // Read afresh on each call, so a test can send the application to the background between two
    // frames.
    bool IsActive() override { return active; }
    bool active = true;
};

// Records the capture calls and the posted requests, which still go through.
class ObservedPlayer final : public TestPlayer {
public:
    HRESULT SaveScreenshot() override {
        // Counted before forwarding, so the count does not depend on whether the real capture
        // succeeds.
        ++screenshots;
        return KLibScenario::SaveScreenshot();
    }
    HRESULT PostRequest(const char* name, const char* param) override {
        // Null becomes an empty text, because a std::string must not be built from a null pointer.
        // PostRequest("menu", "") is logged as "menu:". Requests a test posts itself land here
        // too, next to those of the job.
        posts.push_back(std::string(name ? name : "") + ":" + (param ? param : ""));
        return KLibScenario::PostRequest(name, param);
    }
    int PostsOf(const std::string& entry) const {
        int count = 0;
        // The comparison binds tighter than the conditional, so each post equal to the entry adds
        // 1. With "menu:" and "skip_to_menu:stop" logged, asking for the second gives 1.
        for (const std::string& post : posts) count += post == entry ? 1 : 0;
        return count;
    }

    int screenshots = 0;
    Strings posts;
};

// A control that can hold the focus, as the root job sees one; its world
// draw state is set directly.
class FocusableSprite final : public KLibJob {
public:
    FocusableSprite() { SetKind(kJobKindInput | kJobKindSprite); }
    // Points at the very state World() returns, so what a test writes there is seen without a
    // further update. GetSizePtr leads into the same object.
    KLibSpriteDrawState* GetDrawState() override { return &m_current; }
    KLibSpriteDrawState* GetPrevDrawState() override { return &m_previous; }
    KLibSize* GetSizePtr() override { return &m_current.size; }
    // The record itself keeps its default content; tests vary only whether there is one.
    const NavigationRecord* GetNavigation() override { return m_hasNavigation ? &m_navigation : nullptr; }

    KLibSpriteDrawState& World() { return m_current; }
    void Place(float x, float y, std::int32_t width, std::int32_t height) {
        // Sets position and size only. The transform flag and the quad keep their values, so a
        // transformed control needs those written through World().
        m_current.position = KLibVector3{x, y, 0.0f};
        m_current.size = KLibSize{width, height};
    }
    void EnableNavigation() { m_hasNavigation = true; }
    // Takes nothing but nullptr and just drops the flag; the record stays, and EnableNavigation
    // brings it back.
    void SetNavigation(std::nullptr_t) { m_hasNavigation = false; }

private:
    KLibSpriteDrawState m_current;
    KLibSpriteDrawState m_previous;
    NavigationRecord m_navigation;
    bool m_hasNavigation = false;
};

// The order of the values is also the order in which a std::set<Device> is walked, and so the
// order of the words in a name that AbsentName joins together.
enum class Device { Keyboard, Mouse, Display, Pcm, Music, Effects };
void PrintTo(Device device, std::ostream* os) { *os << static_cast<int>(device); }

const std::set<Device> kAllDevices = {Device::Keyboard, Device::Pcm,   Device::Music,
                                      Device::Effects,  Device::Mouse, Device::Display};

class ObserveJobTest : public ScenarioTest {
protected:
    void SetUp() override {
        // The base fixture goes first, and the folder source is set last because registering the
        // application replaces it. The lambda reads folders through this, so it is good only while
        // the fixture lives.
        ScenarioTest::SetUp();
        RegisterAppWithManager(app.Get());
        // The application manager took the user-folder source over.
        SetCurrentSpecialFolderSource([this] { return &folders; });
    }
    void TearDown() override {
        // Player and controls are let go while the base fixture's objects still exist; left to the
        // member destructors, they would go after the base teardown. The player may already be
        // null here, as one test releases it itself.
        player.Reset();
        sprites.clear();
        ScenarioTest::TearDown();
    }

    // Publishes the devices that are not absent, then sets a player up with
    // its job in the root job's tree; no frame has run yet. The engine keeps
    // the first service it finds for an interface, so each fake (null: none)
    // is made the kept one, whatever an earlier test left there.
    void Start(const std::set<Device>& absent = {}) {
        // Publishing comes before the player is created, so a lookup made during Init or in a
        // frame meets the fakes. Start({Device::Mouse}) sets null for the mouse and the fakes for
        // the other five.
        KLibIfSingleton<IKInput>::Set(absent.contains(Device::Keyboard) ? nullptr : keyboard.Get(), IID_IKInput);
        KLibIfSingleton<IKMouse>::Set(absent.contains(Device::Mouse) ? nullptr : mouse.Get(), IID_IKMouse);
        KLibIfSingleton<IKDisplay>::Set(absent.contains(Device::Display) ? nullptr : display.Get(), IID_IKDisplay);
        KLibIfSingleton<IKPcmDevice>::Set(absent.contains(Device::Pcm) ? nullptr : pcm.Get(), IID_IKPcmDevice);
        KLibIfSingleton<IKMusicMng>::Set(absent.contains(Device::Music) ? nullptr : music.Get(), IID_IKMusicMng);
        KLibIfSingleton<IKSeMng>::Set(absent.contains(Device::Effects) ? nullptr : effects.Get(), IID_IKSeMng);
        player = ref_ptr<ObservedPlayer>::New();
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        // Brings the tree up to date without running a frame, so the device logs are still empty
        // when the test begins to set its inputs.
        rootJob->Update();
        ASSERT_EQ(player->GetObserveJob()->GetParent(), rootJob.Get());
        // A plain pointer to a node obtained from the player; the fixture takes no reference, so
        // it is not to be used once the player is gone.
        config = player->GetConfigNode();
        ASSERT_NE(config, nullptr);
    }

    void Frame() { rootJob->RunFrame(); }

    // A control in the tree at (10.7, 20), 101 x 50, with navigation.
    FocusableSprite* AddControl() {
        ref_ptr<FocusableSprite> sprite = ref_ptr<FocusableSprite>::New();
        sprite->Place(10.7f, 20.0f, 101, 50);
        sprite->EnableNavigation();
        rootJob->AddChild(sprite.Get(), 10);
        rootJob->Update();
        // The fixture's reference keeps the returned plain pointer valid until TearDown, also
        // after the focus has moved on to another control.
        sprites.push_back(sprite);
        return sprite.Get();
    }

    void Focus(FocusableSprite* sprite) { ASSERT_EQ(rootJob->SetFocus(sprite, false), S_OK); }

    // GoogleTest builds a new fixture for each test, so the logs start empty and the flags start
    // at their defaults.
    ref_ptr<FakeApp> app = ref_ptr<FakeApp>::New();
    ref_ptr<FakeKeyboard> keyboard = ref_ptr<FakeKeyboard>::New();
    ref_ptr<FakeMouse> mouse = ref_ptr<FakeMouse>::New();
    ref_ptr<FakeDisplay> display = ref_ptr<FakeDisplay>::New();
    ref_ptr<FakePcmDevice> pcm = ref_ptr<FakePcmDevice>::New();
    ref_ptr<FakeMusicMng> music = ref_ptr<FakeMusicMng>::New();
    ref_ptr<FakeSeMng> effects = ref_ptr<FakeSeMng>::New();
    ref_ptr<ObservedPlayer> player;
    IKCDBNode* config = nullptr;
    std::vector<ref_ptr<FocusableSprite>> sprites;
};

// --- Volume curve -----------------------------------------------------------

TEST(ToAttenuationTest, MapsEverySettingOntoTheCurveAndClampsTheRest) {
    // From -9 to 0 the expected values fit 2500 * log10((setting + 10) / 10), rounded down: -5
    // gives 2500 * log10(0.5) = -752.6 and so -753, and -9 gives exactly -2500. The logarithm has
    // no value at -10, where the table has -10000 instead. INT_MIN and INT_MAX are there because
    // adding to or negating a setting before limiting it could overflow.
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
        {-10, -10000}, {-9, -2500}, {-8, -1748}, {-7, -1308}, {-6, -995},   {-5, -753},
        {-4, -555},    {-3, -388},  {-2, -243},  {-1, -115},  {0, 0},
        // Outside the range.
        {3, 0},        {1, 0},      {INT_MAX, 0}, {-11, -10000}, {-20, -10000}, {INT_MIN, -10000},
    };
    for (const auto& [setting, attenuation] : cases) EXPECT_EQ(ToAttenuation(setting), attenuation) << setting;
}

// --- Skip mode ----------------------------------------------------------------

struct SkipCase {
    // Doubles as the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    Keys keys;
    bool focused = false;
    bool pending = false;
    std::int32_t skipToMenuState = 0;
    std::int32_t expected = 0;
};

// GoogleTest finds this overload through the namespace. Without it a failure would print the raw
// bytes of the struct.
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

// The parameter comes in through WithParamInterface because the fixture already has a base class
// of its own.
class SkipModeTest : public ObserveJobTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkipModeTest, FollowsKeysRequestsAndSkipToMenu) {
    const SkipCase& c = GetParam();
    Start();
    if (c.focused) Focus(AddControl());
    keyboard->states = c.keys;
    // The request only waits: no one calls RunPendingRequest here, so it is still pending when the
    // frame looks.
    if (c.pending) player->PostRequest("menu", "");
    systemRoot->SetLong("avg/skip_to_menu/state", c.skipToMenuState);

    Frame();

    EXPECT_EQ(player->GetSkipMode(), c.expected);
}

// The bits of a key in the frame it goes down, all set together. A key that is merely kept down
// has kActionHeld alone, which is not enough for PUSH but is for SHIFT and CTRLSKIP.
constexpr std::uint32_t kWentDown = kActionPressed | kActionTriggered | kActionHeld;

// Together the cases fix an order of precedence. A non-zero skip_to_menu state gives 5 over
// everything else; next a pending request gives 1, with or without a focus; next a focused control
// blocks the keys and leaves 0. Among the keys CTRLSKIP (3) beats SHIFT (2), and SHIFT beats PUSH
// and PAGEDOWN (1). PushAndShift therefore expects 2, and PendingRequestOverControlSkip expects 1
// although the key alone would give 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkipModeTest,
    ::testing::Values(
        SkipCase{"Nothing", {}, false, false, 0, 0},
        SkipCase{"PushWentDown", {{KLIB_SC_ACTION_PUSH, kWentDown}}, false, false, 0, 1},
        SkipCase{"PushOnlyHeld", {{KLIB_SC_ACTION_PUSH, kActionHeld}}, false, false, 0, 0},
        SkipCase{"PageDownWentDown", {{KLIB_SC_ACTION_PAGEDOWN, kWentDown}}, false, false, 0, 1},
        SkipCase{"ShiftHeld", {{KLIB_SC_ACTION_SHIFT, kActionHeld}}, false, false, 0, 2},
        SkipCase{"ShiftReleased", {{KLIB_SC_ACTION_SHIFT, kActionReleased}}, false, false, 0, 0},
        SkipCase{"PushAndShift", {{KLIB_SC_ACTION_PUSH, kWentDown}, {KLIB_SC_ACTION_SHIFT, kWentDown}}, false,
                 false, 0, 2},
        SkipCase{"ControlSkipHeld", {{KLIB_SC_ACTION_CTRLSKIP, kActionHeld}}, false, false, 0, 3},
        SkipCase{"ShiftAndControlSkipHeld",
                 {{KLIB_SC_ACTION_SHIFT, kActionHeld}, {KLIB_SC_ACTION_CTRLSKIP, kActionHeld}}, false, false, 0, 3},
        SkipCase{"FocusTakesTheKeys",
                 {{KLIB_SC_ACTION_PUSH, kWentDown},
                  {KLIB_SC_ACTION_SHIFT, kActionHeld},
                  {KLIB_SC_ACTION_CTRLSKIP, kActionHeld}},
                 true, false, 0, 0},
        SkipCase{"PendingRequestWithFocus", {}, true, true, 0, 1},
        SkipCase{"PendingRequestOverControlSkip", {{KLIB_SC_ACTION_CTRLSKIP, kActionHeld}}, false, true, 0, 1},
        SkipCase{"SkipToMenuRunning", {}, false, false, 1, 5},
        SkipCase{"SkipToMenuOverKeysAndRequest", {{KLIB_SC_ACTION_CTRLSKIP, kActionHeld}}, false, true, 2, 5},
        SkipCase{"SkipToMenuAnyNonZeroState", {}, true, false, -1, 5}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

TEST_F(ObserveJobTest, RunningRequestClearsTheModeAndBothPlayStates) {
    Start();
    keyboard->states = {{KLIB_SC_ACTION_CTRLSKIP, kActionHeld}};
    // Starts at a value no case produces, so a handler that never ran cannot pass for mode 0.
    std::int32_t modeInside = -1;
    player->RegisterRequest("menu", MakeRequestHandler([&](const char*, const char*, IKScPlayer*) {
                                        // Both states are set inside the handler, right before the
                                        // nested frame, so the zeros checked later cannot be mere
                                        // starting values.
                                        systemRoot->SetLong("avg/auto_play/state", 1);
                                        systemRoot->SetLong("avg/skip_to_menu/state", 1);
                                        Frame();
                                        modeInside = player->GetSkipMode();
                                        return KLIB_SC_SEQ_RESULT{1};
                                    }).Get());
    player->PostRequest("menu", "");
    player->m_execCount = 1;
    ASSERT_EQ(player->RunPendingRequest(), 1);

    EXPECT_EQ(modeInside, 0);
    EXPECT_EQ(systemRoot->GetLong("avg/auto_play/state"), 0);
    EXPECT_EQ(systemRoot->GetLong("avg/skip_to_menu/state"), 0);
    // Out of the handler the keys count again.
    Frame();
    // The key has been held throughout. A result of 3 also shows that the request is no longer
    // pending, since a pending one would give 1.
    EXPECT_EQ(player->GetSkipMode(), 3);
}

TEST_F(ObserveJobTest, SwitchedOffSkipToMenuPostsStopOncePerSwitchOff) {
    Start();
    // No frame has yet run with the switch on, and still the first frame with it off has to post.
    systemRoot->SetLong("avg/skip_to_menu/enable", 0);
    Frame();
    // The post of this frame came after the pending check.
    EXPECT_EQ(player->GetSkipMode(), 0);
    // The mode is settled before the switch is looked at, so the posted request is pending after
    // this frame but turns the mode to 1 only in the next.
    EXPECT_STREQ(player->GetPendingRequest(), "skip_to_menu");
    EXPECT_EQ(player->posts, Strings{"skip_to_menu:stop"});
    Frame();
    EXPECT_EQ(player->GetSkipMode(), 1);

    // A request posted while the switch stays off is not replaced.
    player->PostRequest("menu", "");
    Frame();
    Frame();
    EXPECT_STREQ(player->GetPendingRequest(), "menu");
    EXPECT_EQ(player->PostsOf("skip_to_menu:stop"), 1);

    // Switched on, then off again: one more post.
    systemRoot->SetLong("avg/skip_to_menu/enable", 1);
    // This frame is needed: the job looks at the switch only when it runs, so turning it on and
    // off between two frames would go unnoticed.
    Frame();
    systemRoot->SetLong("avg/skip_to_menu/enable", 0);
    Frame();
    // The second frame with the switch off must add nothing, which keeps the total at 2 rather
    // than 3.
    Frame();
    EXPECT_EQ(player->PostsOf("skip_to_menu:stop"), 2);
}

TEST_F(ObserveJobTest, SkipToMenuSeenOnlyWhileNoRequestRuns) {
    Start();
    // Lets the job see the switch in its initial state first, so that the later post can only come
    // from the change made in the handler.
    Frame();
    // The switch goes off while a handler runs: the job does not look at it
    // then, and posts at the first frame after.
    player->RegisterRequest("menu", MakeRequestHandler([&](const char*, const char*, IKScPlayer*) {
                                        systemRoot->SetLong("avg/skip_to_menu/enable", 0);
                                        Frame();
                                        return KLIB_SC_SEQ_RESULT{1};
                                    }).Get());
    player->PostRequest("menu", "");
    player->m_execCount = 1;
    player->RunPendingRequest();
    EXPECT_EQ(player->PostsOf("skip_to_menu:stop"), 0);
    // The nested frame must not have noted the new switch value. Had it done so, this frame would
    // find no change and the stop request would be lost.
    Frame();
    EXPECT_EQ(player->PostsOf("skip_to_menu:stop"), 1);
}

// --- Auto play ----------------------------------------------------------------

TEST_F(ObserveJobTest, AutoPlayEndsWhenSwitchedOffOrSkippingToMenu) {
    struct Case {
        std::int32_t enable;
        std::int32_t skipToMenuState;
        std::int32_t expectedState;
    };
    // A switched-off auto play always ends. With it enabled, only skip_to_menu state 1 ends it,
    // while 2 and -1 let it go on; the skip mode differs there, as it turns to 5 for any non-zero
    // state.
    const Case cases[] = {{1, 0, 1}, {0, 0, 0}, {1, 1, 0}, {1, 2, 1}, {1, -1, 1}, {0, 2, 0}};
    Start();
    for (const Case& c : cases) {
        systemRoot->SetLong("avg/auto_play/enable", c.enable);
        systemRoot->SetLong("avg/skip_to_menu/state", c.skipToMenuState);
        // Set again for each case, since an earlier one may have cleared it.
        systemRoot->SetLong("avg/auto_play/state", 1);
        Frame();
        EXPECT_EQ(systemRoot->GetLong("avg/auto_play/state"), c.expectedState)
            << "enable " << c.enable << ", skip to menu " << c.skipToMenuState;
    }
}

// --- Volumes ------------------------------------------------------------------

TEST_F(ObserveJobTest, VolumesFollowTheSettingsAndMuteSilencesOnlyTheMaster) {
    struct Case {
        std::int32_t mute, master, bgm, se;
        std::int32_t expectedMaster, expectedMusic, expectedEffects;
    };
    // Each setting goes through the volume curve on its own: in the second row -1, -9 and -5 give
    // -115, -2500 and -753. Any non-zero mute, 1 or 2, sends -10000 to the master whatever its
    // setting, while music and effects keep their own values. The last row is out of range and is
    // limited: 3 and 7 count as 0, -20 as -10.
    const Case cases[] = {
        {0, 0, -3, -10, 0, -388, -10000},
        {0, -1, -9, -5, -115, -2500, -753},
        {1, 0, -1, -2, -10000, -115, -243},
        {2, -4, 0, -8, -10000, 0, -1748},
        {0, 3, -20, 7, 0, -10000, 0},
    };
    Start();
    for (const Case& c : cases) {
        config->SetLong("sound/mute", c.mute);
        config->SetLong("sound/master", c.master);
        config->SetLong("sound/bgm", c.bgm);
        config->SetLong("sound/se", c.se);
        Frame();
        // back() on an empty vector is undefined, so the test stops here if no volume was sent.
        // The logs grow from case to case, hence only the last entry counts.
        ASSERT_FALSE(pcm->volumes.empty());
        EXPECT_EQ(pcm->volumes.back(), c.expectedMaster) << "mute " << c.mute << ", master " << c.master;
        EXPECT_EQ(music->volumes.back(), c.expectedMusic) << "bgm " << c.bgm;
        EXPECT_EQ(effects->volumes.back(), c.expectedEffects) << "se " << c.se;
    }
}

TEST_F(ObserveJobTest, MissingVolumeSettingsMeanFullVolume) {
    Start();
    // Removes the entries instead of writing 0, so the defaults for absent settings are tested: 0
    // for the volumes, which the curve maps to 0, and 0 for mute.
    for (const char* path : {"sound/master", "sound/mute", "sound/bgm", "sound/se"}) config->RemoveData(path);
    Frame();
    // Comparing the whole list also shows that one frame sets each volume exactly once.
    EXPECT_EQ(pcm->volumes, Values{0});
    EXPECT_EQ(music->volumes, Values{0});
    EXPECT_EQ(effects->volumes, Values{0});
}

// --- Cursor -------------------------------------------------------------------

struct FollowCase {
    const char* name;
    const char* mouseMove;
    bool navigation;
    bool transition;
    bool active;
    // The complete cursor log after the first frame; an empty list means that neither the idle
    // reset nor the move took place.
    Strings expected;
};

void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

class FollowFocusTest : public ObserveJobTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowFocusTest, MovesOnceToANewlyFocusedControl) {
    const FollowCase& c = GetParam();
    Start();
    config->SetString("control/mouse_move", c.mouseMove);
    display->fader->running = c.transition;
    app->active = c.active;
    FocusableSprite* control = AddControl();
    // AddControl always switches navigation on, so the case without it has to take it away before
    // the control gets the focus.
    if (!c.navigation) control->SetNavigation(nullptr);
    Focus(control);
    Frame();
    EXPECT_EQ(mouse->cursor, c.expected);

    // Every obstacle gone, the focus unchanged: the cursor never moves (again).
    config->SetString("control/mouse_move", "enable");
    display->fader->running = false;
    app->active = true;
    control->EnableNavigation();
    // The job has noted the focus in the first frame even where an obstacle kept the cursor still.
    // Removing the obstacle is no new focus change, so a blocked move is dropped, not made up for
    // later.
    Frame();
    Frame();
    EXPECT_EQ(mouse->cursor, c.expected);
}

// The place of a control from AddControl: 10.7 is cut to 10 and half of 101 is 50, giving 60; 20
// plus half of 50 gives 45. The final 1 is the smooth flag.
const Strings kMovedToControl = {"ResetCursorIdle", "SetPos(60,45,1)"};

// Each case after the first spoils one condition and leaves the others met. The setting has to
// match "enable" exactly, in case and without a trailing blank.
INSTANTIATE_TEST_SUITE_P(Cases, FollowFocusTest,
                         ::testing::Values(FollowCase{"Enabled", "enable", true, false, true, kMovedToControl},
                                           FollowCase{"OtherCase", "Enable", true, false, true, {}},
                                           FollowCase{"TrailingBlank", "enable ", true, false, true, {}},
                                           FollowCase{"Unset", "", true, false, true, {}},
                                           FollowCase{"NoNavigation", "enable", false, false, true, {}},
                                           FollowCase{"DuringTransition", "enable", true, true, true, {}},
                                           FollowCase{"ApplicationInactive", "enable", true, false, false, {}}),
                         [](const ::testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });

TEST_F(ObserveJobTest, EachFocusChangeMovesTheCursorAgain) {
    Start();
    config->SetString("control/mouse_move", "enable");
    FocusableSprite* first = AddControl();
    FocusableSprite* second = AddControl();
    // Its middle is 100 + 20 / 2 = 110 and 200 + 10 / 2 = 205, well apart from the first control,
    // so the log tells the two moves apart.
    second->Place(100.0f, 200.0f, 20, 10);

    Focus(first);
    Frame();
    Focus(second);
    Frame();
    // Losing the focus leaves no trace in the cursor log, but the job takes note of it: its last
    // focus becomes null, and focusing the first control again counts as a change.
    ASSERT_EQ(rootJob->SetFocus(nullptr, false), S_OK);
    Frame();
    EXPECT_EQ(player->GetObserveJob()->GetLastFocus(), nullptr);
    Focus(first);
    Frame();

    const Strings expected = {"ResetCursorIdle", "SetPos(60,45,1)", "ResetCursorIdle", "SetPos(110,205,1)",
                              "ResetCursorIdle", "SetPos(60,45,1)"};
    EXPECT_EQ(mouse->cursor, expected);
}

struct QuadCorners {
    KLibVector3 corners[4];
};

TEST_F(ObserveJobTest, CursorGoesToTheMiddleOfTheControlOnTheScreen) {
    struct Case {
        const char* name;
        KLibVector3 position;
        KLibSize size;
        bool transformed;
        QuadCorners quad;
        const char* expected;
    };
    // A plain control uses its position, cut toward zero, plus half its size in whole numbers:
    // -10.7 becomes -10, plus 50 is 40, where rounding down would give 39. A transformed one uses
    // the mean of its four corners, cut the same way: (0 + 101 + 2 + 103.5) / 4 = 51.625 becomes
    // 51, and -43 / 4 = -10.75 becomes -10. Far away, 1e12 is limited to 2147483647 and adding 50
    // must not wrap it; -1e12 is limited to -2147483648, plus 50 is -2147483598.
    const Case cases[] = {
        {"untransformed", {10.7f, 20.0f, 0.0f}, {101, 50}, false, {}, "SetPos(60,45,1)"},
        // Truncated toward zero before the half size is added.
        {"negative position", {-10.7f, -20.9f, 0.0f}, {101, 51}, false, {}, "SetPos(40,5,1)"},
        // The corners count, not the position.
        {"transformed",
         {500.0f, 500.0f, 0.0f},
         {101, 50},
         true,
         {{{0.0f, 0.0f, 0.0f}, {101.0f, 3.0f, 0.0f}, {2.0f, 50.0f, 0.0f}, {103.5f, 52.9f, 0.0f}}},
         "SetPos(51,26,1)"},
        {"transformed, negative mean",
         {0.0f, 0.0f, 0.0f},
         {0, 0},
         true,
         {{{-20.0f, -4.0f, 0.0f}, {-1.0f, -4.0f, 0.0f}, {-20.0f, -1.0f, 0.0f}, {-2.0f, -2.0f, 0.0f}}},
         "SetPos(-10,-2,1)"},
        // Far outside the screen: limited, never an overflow.
        {"far away", {1e12f, -1e12f, 0.0f}, {100, 100}, false, {}, "SetPos(2147483647,-2147483598,1)"},
    };
    Start();
    config->SetString("control/mouse_move", "enable");
    for (const Case& c : cases) {
        // A new control for each case, because the cursor moves only when the focus changes. The
        // geometry is written before the control is focused.
        FocusableSprite* control = AddControl();
        KLibSpriteDrawState& world = control->World();
        world.position = c.position;
        world.size = c.size;
        world.transformEnabled = c.transformed ? 1 : 0;
        // Filled for plain controls as well, where the corners are zero and must have no effect.
        for (int i = 0; i < 4; ++i) world.quad[i] = c.quad.corners[i];
        mouse->cursor.clear();
        Focus(control);
        Frame();
        EXPECT_EQ(mouse->cursor, (Strings{"ResetCursorIdle", c.expected})) << c.name;
    }
}

TEST_F(ObserveJobTest, HideDelayOnlyFromTheExactTexts) {
    // An empty list means that no call is made at all, which differs from "disable", where a delay
    // of 0 is sent. Case and blanks count, so "5SEC" and "5sec " leave the mouse alone.
    const std::vector<std::pair<const char*, Values>> cases = {
        {"2sec", {2000}}, {"5sec", {5000}}, {"10sec", {10000}}, {"disable", {0}},
        {"5 sec", {}},    {"5SEC", {}},     {"5sec ", {}},      {"", {}},
    };
    Start();
    for (const auto& [text, expected] : cases) {
        config->SetString("control/mouse_hide", text);
        mouse->hideDelays.clear();
        Frame();
        EXPECT_EQ(mouse->hideDelays, expected) << '"' << text << '"';
    }
}

// --- Capture ------------------------------------------------------------------

TEST_F(ObserveJobTest, CaptureKeyCallsTheScreenshotOnItsPressOnly) {
    struct Case {
        std::uint32_t state;
        bool focused;
        int expectedCalls;
    };
    // Only kActionPressed decides: held and triggered together, without it, take no picture. The
    // second case has a focused control and still expects a call, so the focus does not block this
    // key as it does the skip keys.
    const Case cases[] = {{kWentDown, false, 1}, {kActionPressed, true, 1}, {kActionHeld, false, 0},
                          {kActionHeld | kActionTriggered, false, 0}, {kActionReleased, false, 0}};
    Start();
    FocusableSprite* control = AddControl();
    for (const Case& c : cases) {
        ASSERT_EQ(rootJob->SetFocus(c.focused ? control : nullptr, false), S_OK);
        keyboard->states = {{KLIB_SC_ACTION_SNAPSHOT, c.state}};
        // The count restarts for each case, so every expected value stands for a single frame.
        player->screenshots = 0;
        Frame();
        EXPECT_EQ(player->screenshots, c.expectedCalls) << "state " << c.state << (c.focused ? ", focused" : "");
    }
}

// --- Services and player missing ---------------------------------------------

class AbsentDevicesTest : public ObserveJobTest, public ::testing::WithParamInterface<std::set<Device>> {};

TEST_P(AbsentDevicesTest, EachStepSkipsOnlyWhenItsDeviceIsAbsent) {
    const std::set<Device>& absent = GetParam();
    auto present = [&](Device device) { return !absent.contains(device); };
    Start(absent);
    // Three different settings, giving -115, -243 and -388, so that a volume sent to the wrong
    // device would show.
    config->SetLong("sound/master", -1);
    config->SetLong("sound/bgm", -2);
    config->SetLong("sound/se", -3);
    config->SetString("control/mouse_move", "enable");
    config->SetString("control/mouse_hide", "2sec");
    keyboard->states = {{KLIB_SC_ACTION_SNAPSHOT, kWentDown}};
    // Gives the frame something to do that needs no device: a running auto play that has been
    // switched off and must end in each of the cases.
    systemRoot->SetLong("avg/auto_play/enable", 0);
    systemRoot->SetLong("avg/auto_play/state", 1);
    Focus(AddControl());

    Frame();

    EXPECT_EQ(player->screenshots, present(Device::Keyboard) ? 1 : 0);
    // Without a display no transition can be running.
    EXPECT_EQ(mouse->cursor, present(Device::Mouse) ? kMovedToControl : Strings{});
    EXPECT_EQ(mouse->hideDelays, present(Device::Mouse) ? Values{2000} : Values{});
    EXPECT_EQ(pcm->volumes, present(Device::Pcm) ? Values{-115} : Values{});
    EXPECT_EQ(music->volumes, present(Device::Music) ? Values{-243} : Values{});
    EXPECT_EQ(effects->volumes, present(Device::Effects) ? Values{-388} : Values{});
    // The steps that need no device run anyway.
    EXPECT_EQ(systemRoot->GetLong("avg/auto_play/state"), 0);
}

std::string AbsentName(const ::testing::TestParamInfo<std::set<Device>>& info) {
    static const std::map<Device, const char*> names = {
        {Device::Keyboard, "Keyboard"}, {Device::Mouse, "Mouse"}, {Device::Display, "Display"},
        {Device::Pcm, "Pcm"},           {Device::Music, "Music"}, {Device::Effects, "Effects"},
    };
    // A test name must not be empty, so the set without absent devices gets a word of its own.
    if (info.param.empty()) return "None";
    if (info.param == kAllDevices) return "All";
    std::string name;
    // Runs in the order of the enum: a set of Pcm and Mouse would be called "MousePcm". at()
    // throws for a device without an entry, so a new enum value needs one in the table above.
    for (Device device : info.param) name += names.at(device);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Absent, AbsentDevicesTest,
                         ::testing::Values(std::set<Device>{}, std::set<Device>{Device::Keyboard},
                                           std::set<Device>{Device::Mouse}, std::set<Device>{Device::Display},
                                           std::set<Device>{Device::Pcm}, std::set<Device>{Device::Music},
                                           std::set<Device>{Device::Effects}, kAllDevices),
                         AbsentName);

TEST_F(ObserveJobTest, NoCurrentApplicationMeansNoCursorMove) {
    Start();
    // The focus, the setting and the mouse are all in order here, so the missing application is
    // what holds the cursor back. It counts like an inactive one, whereas a missing display does
    // not stop the move.
    ClearCurrentApp();
    config->SetString("control/mouse_move", "enable");
    Focus(AddControl());
    Frame();
    EXPECT_TRUE(mouse->cursor.empty());
}

TEST_F(ObserveJobTest, JobOfAClearedOrReleasedPlayerObservesNothing) {
    Start();
    keyboard->states = {{KLIB_SC_ACTION_SNAPSHOT, kWentDown}};
    ref_ptr<KLibScenario::ObserveJob> job;
    // Holds the job beyond the player's release, which the second Exec below depends on.
    job.ResetCom(player->GetObserveJob());

    // Cleared: the job may still run once before the tree drops it.
    ASSERT_EQ(player->Clear(), S_OK);
    // Called directly, outside the tree. The capture key is down and the sound device is
    // published, so a job that still observed would leave a screenshot or a volume behind.
    job->Exec();
    EXPECT_EQ(player->screenshots, 0);
    EXPECT_TRUE(pcm->volumes.empty());

    // Released: the job no longer knows a player.
    player.Reset();
    // The released player must have taken itself out of the job, or the Exec that follows would
    // work on a dead object.
    EXPECT_EQ(job->GetOwner(), nullptr);
    job->Exec();
    EXPECT_TRUE(pcm->volumes.empty());
}

}  // namespace observe_job_test
