// The key bindings on the real keyboard and mouse services, headless: the
// window, keyboard and mouse are the engine's own classes on SDL's dummy
// driver, keys, buttons and wheel steps are injected as the platform's
// events, and each 40 ms frame runs as the application's frame step does
// (messages pumped, mouse updated, keyboard polled, the job tree's frame).
// The player is set up from its class as the game's start-up sets it up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/input.h"
#include "device/mouse.h"
#include "device/window.h"
#include "kernel/counter.h"
#include "kernel/if_singleton.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_testing.h"
#include "scenario/observe_job.h"
#include "scenario/sc_actions.h"
#include "scenario/scenario_factory.h"
#include "tests/device/window_services_fixture.h"
#include "tests/scenario/scenario_test_support.h"

namespace key_bindings_test {

using States = std::vector<std::uint32_t>;

constexpr std::uint32_t kFrameMs = 40;
// The four words share bits: 0x100 is set in every state where the key is down, 0x010 on the press
// and on a repeat, 0x001 on the press alone, and 0x002 on the release. An idle action reads 0.
constexpr std::uint32_t kWentDown = 0x111;
constexpr std::uint32_t kHeld = 0x100;
constexpr std::uint32_t kRepeated = 0x110;
constexpr std::uint32_t kWentUp = 0x002;

// A player whose stored global data holds the given configuration values.
class SavedDataPlayer final : public KLibScenario {
public:
    // Clearing here rather than leaving it to the base destructor means virtual calls made on the
    // way still reach the overrides below, and savedConfig is still alive.
    ~SavedDataPlayer() override { Clear(); }
    // Without a savedConfig the load fails. Otherwise its values are copied into the player's own
    // config node, so later changes to that node leave the saved one as it was.
    HRESULT LoadGlobalData() override {
        if (!savedConfig) return E_FAIL;
        GetConfigNode()->Copy(savedConfig.Get());
        return S_OK;
    }
    // Reports success and stores nothing, so a run leaves no data behind for the next one.
    HRESULT SaveGlobalData() override { return S_OK; }
    ref_ptr<IKCDBNode> savedConfig;
};

class KeyBindingsTest : public ScenarioTest {
protected:
    // The order matters: leftover messages and pointer state go first, the manual clock is
    // published before the devices are created, and the mouse and keyboard get their window before
    // they are published. A failed ASSERT leaves SetUp early, but TearDown still runs.
    void SetUp() override {
        ScenarioTest::SetUp();
        platform::ResetMessageQueueForTesting();
        platform::ResetPointerForTesting();
        clock = ref_ptr<ManualClock>::New();
        clock->now = 10000;
        KLibIfSingleton<IKCounter>::Set(clock.Get(), IID_IKCounter);
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibWindow, window.GetOutAddress()), S_OK);
        ASSERT_EQ(window->Create("keys", 0x12CB0000, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr), S_OK);
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibMouse, mouse.GetOutAddress()), S_OK);
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibInput, keyboard.GetOutAddress()), S_OK);
        mouse->SetWindow(window.Get());
        keyboard->SetWindow(window.Get());
        KLibIfSingleton<IKMouse>::Set(mouse.Get(), IID_IKMouse);
        KLibIfSingleton<IKInput>::Set(keyboard.Get(), IID_IKInput);
        ASSERT_EQ(RegisterScenarioFactory(*mng), S_OK);
        // The start-up's system tree: fresh global data on every run.
        systemRoot->SetString("app/name", "sample");
        // SavedBindingsHoldFromTheStart sets this back to 0 before its own Init, because there the
        // stored configuration has to be loaded.
        systemRoot->SetLong("global_savedata/init", 1);
        // Past the keyboard's wait after activation.
        Frames(6);
    }
    // Undoes SetUp in reverse: the player goes while the services are still published, the
    // singletons are emptied before their objects are released, and the mouse lets go of the
    // window before it is destroyed. The IsValid checks cover a SetUp that stopped halfway.
    void TearDown() override {
        player.Reset();
        KLibIfSingleton<IKInput>::Set(nullptr, IID_IKInput);
        KLibIfSingleton<IKMouse>::Set(nullptr, IID_IKMouse);
        if (mouse.IsValid()) mouse->SetWindow(nullptr);
        keyboard.Reset();
        mouse.Reset();
        if (window.IsValid()) window->Destroy();
        window.Reset();
        KLibIfSingleton<IKCounter>::Set(nullptr, IID_IKCounter);
        clock.Reset();
        platform::ResetMessageQueueForTesting();
        platform::ResetPointerForTesting();
        ScenarioTest::TearDown();
    }

    // The player from its class, set up as the game's start-up sets it up.
    void StartPlayer() {
        // Creating the player by class id depends on the factory registered in SetUp.
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibScenario, player.GetOutAddress()), S_OK);
        ASSERT_EQ(player->Init(systemRoot.Get(), true), S_OK);
    }

    // One frame of the application's step.
    void Frame() {
        // Time moves before the poll, so the first frame after a press is 0 ms of holding and the
        // n-th frame after that is n x 40 ms.
        clock->now += kFrameMs;
        platform::Message message;
        // The queue is drained before the devices are read, so an event injected before Frame()
        // shows up in that same frame.
        while (platform::PeekMessage(message, nullptr, true)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
        // The mouse comes before the keyboard because buttons and wheel steps are also read as
        // actions through the keyboard's GetAction, and they have to appear in the frame they
        // arrive.
        mouse->Update(true);
        keyboard->Poll(true);
        // The jobs run last and so see the actions just polled. TheObserverSeesThePresses relies
        // on this when it reads the skip mode in the frame of the press.
        rootJob->RunFrame();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    std::uint32_t State(std::uint32_t action) { return keyboard->GetAction(action); }

public:
    // What the cases of a table inject.
    void* Handle() { return window->GetHandle(); }
    // Only queues the event; the action changes at the next Frame(). The key stays down until a
    // matching call with down set to false.
    void Key(std::uint8_t virtualKey, bool down) {
        ASSERT_TRUE(platform::PushKeyEventForTesting(Handle(), virtualKey, down)) << int(virtualKey);
    }
    // Index 0 is the left button, 1 the right and 2 the middle one. The point 20, 20 lies inside
    // the 320 x 240 window.
    void Button(int button, bool down) { platform::PushButtonEventForTesting(Handle(), button, down, 20, 20); }

protected:

    ref_ptr<ManualClock> clock;
    ref_ptr<IKWindow> window;
    ref_ptr<IKMouse> mouse;
    ref_ptr<IKInput> keyboard;
    ref_ptr<IKScPlayer> player;
};

TEST_F(KeyBindingsTest, EnterHeldRepeatsThePushAndCtrlNeverRepeats) {
    StartPlayer();
    Key(13, true);
    Key(17, true);
    States push;
    States ctrlSkip;
    // The press, then every frame up to 600 ms of holding.
    for (std::uint32_t held = 0; held <= 600; held += kFrameMs) {
        Frame();
        push.push_back(State(KLIB_SC_ACTION_PUSH));
        ctrlSkip.push_back(State(KLIB_SC_ACTION_CTRLSKIP));
    }
    // Repeats fire at the first poll past 400 ms, then past 550 ms.
    States expected(push.size(), kHeld);
    expected[0] = kWentDown;
    // 440 / 40 is sample 11. Sample 10, at exactly 400 ms, must still read as held.
    expected[440 / kFrameMs] = kRepeated;
    // 560 / 40 is sample 14, since sample 13 at 520 ms is still short of 550.
    expected[560 / kFrameMs] = kRepeated;
    EXPECT_EQ(push, expected);
    States ctrlExpected(ctrlSkip.size(), kHeld);
    ctrlExpected[0] = kWentDown;
    EXPECT_EQ(ctrlSkip, ctrlExpected);
    Key(13, false);
    Key(17, false);
    Frame();
    // The release is visible as a state of its own for the frame that polls it.
    EXPECT_EQ(State(KLIB_SC_ACTION_PUSH), kWentUp);
}

TEST_F(KeyBindingsTest, EachInputReachesItsActions) {
    struct Case {
        const char* name;
        std::function<void(KeyBindingsTest&, bool down)> input;
        std::vector<std::uint32_t> pressed;  // read 0x111 in the frame of the press
        std::vector<std::uint32_t> idle;     // read 0 in that frame
    };
    const auto key = [](std::uint8_t code) {
        // The code is captured by value because the returned function outlives this call.
        return [code](KeyBindingsTest& test, bool down) { test.Key(code, down); };
    };
    const auto button = [](int index) {
        return [index](KeyBindingsTest& test, bool down) { test.Button(index, down); };
    };
    // Some inputs drive several actions at once, so each one is listed. An empty pressed list, as
    // for F11, checks only that the idle actions stay at 0.
    const Case cases[] = {
        {"Page Up", key(33), {KLIB_SC_ACTION_HISTORY, KLIB_SC_ACTION_PAGEUP}, {KLIB_SC_ACTION_PAGEDOWN}},
        {"Page Down", key(34), {KLIB_SC_ACTION_PAGEDOWN}, {KLIB_SC_ACTION_HISTORY, KLIB_SC_ACTION_PAGEUP}},
        {"wheel up",
         [](KeyBindingsTest& test, bool down) {
             // A wheel step has no release, so the call with down set to false injects nothing.
             if (down) platform::PushWheelEventForTesting(test.Handle(), 1, 20, 20);
         },
         {KLIB_SC_ACTION_HISTORY, KLIB_SC_ACTION_PAGEUP},
         {KLIB_SC_ACTION_PAGEDOWN}},
        {"wheel down",
         [](KeyBindingsTest& test, bool down) {
             if (down) platform::PushWheelEventForTesting(test.Handle(), -1, 20, 20);
         },
         {KLIB_SC_ACTION_PAGEDOWN},
         {KLIB_SC_ACTION_HISTORY}},
        {"left button", button(0), {KLIB_SC_ACTION_PUSH}, {KLIB_SC_ACTION_CANCEL}},
        {"right button", button(1), {KLIB_SC_ACTION_CANCEL, KLIB_SC_ACTION_SYSMENU}, {KLIB_SC_ACTION_PUSH}},
        {"middle button", button(2), {KLIB_SC_ACTION_AUTO}, {KLIB_SC_ACTION_SYSMENU}},
        {"Esc", key(27), {KLIB_SC_ACTION_MENU, KLIB_SC_ACTION_CANCEL, kActionEscape}, {KLIB_SC_ACTION_SYSMENU}},
        {"keypad 0", key(96), {KLIB_SC_ACTION_MENU}, {KLIB_SC_ACTION_CANCEL}},
        {"Z", key('Z'), {KLIB_SC_ACTION_PUSH}, {}},
        {"Space", key(32), {KLIB_SC_ACTION_HIDE}, {}},
        {"P", key('P'), {KLIB_SC_ACTION_AUTO}, {}},
        {"Tab", key(9), {KLIB_SC_ACTION_TABSKIP}, {}},
        {"keypad -", key(109), {KLIB_SC_ACTION_TABSKIP}, {}},
        {"keypad +", key(107), {KLIB_SC_ACTION_CTRLSKIP}, {}},
        {"Shift", key(16), {KLIB_SC_ACTION_SHIFT}, {}},
        {"F1", key(112), {KLIB_SC_ACTION_QSAVE}, {KLIB_SC_ACTION_QLOAD}},
        {"F5", key(116), {KLIB_SC_ACTION_QLOAD}, {KLIB_SC_ACTION_QSAVE}},
        {"Backspace", key(8), {KLIB_SC_ACTION_BACK}, {}},
        {"S", key('S'), {KLIB_SC_ACTION_SAVENOW}, {}},
        {"V", key('V'), {KLIB_SC_ACTION_VOICE}, {}},
        {"Print Screen", key(44), {KLIB_SC_ACTION_SNAPSHOT}, {}},
        {"F11", key(122), {}, {KLIB_SC_ACTION_MENU, KLIB_SC_ACTION_PUSH}},
    };
    StartPlayer();
    for (const Case& c : cases) {
        c.input(*this, true);
        Frame();
        for (std::uint32_t action : c.pressed) EXPECT_EQ(State(action), kWentDown) << c.name << " " << std::hex << action;
        for (std::uint32_t action : c.idle) EXPECT_EQ(State(action), 0u) << c.name << " " << std::hex << action;
        // No boss key by default, whatever is pressed.
        EXPECT_EQ(State(KLIB_SC_ACTION_BOSS), 0u) << c.name;
        c.input(*this, false);
        // The first of these frames takes in the release, which can read 0x002. The others let it
        // pass, so that the next case finds its idle actions at 0.
        Frames(3);
    }
}

TEST_F(KeyBindingsTest, TheObserverSeesThePresses) {
    struct Case {
        std::uint8_t key;
        std::int32_t pressFrame;  // skip mode in the frame of the press
        std::int32_t heldFrames;  // and in the frames it is held
    };
    // Enter and Page Down skip only in the frame of the press, while Shift and Ctrl keep their
    // mode for as long as they are held. P switches no skip mode on at all.
    const Case cases[] = {{13, kScSkipNextPage, kScSkipNone},
                          {34, kScSkipNextPage, kScSkipNone},
                          {16, kScSkipShift, kScSkipShift},
                          {17, kScSkipControl, kScSkipControl},
                          {'P', kScSkipNone, kScSkipNone}};
    StartPlayer();
    for (const Case& c : cases) {
        Key(c.key, true);
        Frame();
        EXPECT_EQ(player->GetSkipMode(), c.pressFrame) << int(c.key);
        // Two frames are 80 ms of holding, well below the 400 ms after which a held Enter would
        // repeat.
        Frames(2);
        EXPECT_EQ(player->GetSkipMode(), c.heldFrames) << int(c.key);
        Key(c.key, false);
        Frames(2);
        EXPECT_EQ(player->GetSkipMode(), kScSkipNone) << int(c.key);
    }
}

TEST_F(KeyBindingsTest, AKeyHeldWhileTheBindingsAreRebuiltIsPressedAgain) {
    StartPlayer();
    Key(13, true);
    Frames(3);
    ASSERT_EQ(State(KLIB_SC_ACTION_PUSH), kHeld);
    // Rebuilding forgets that Enter was already down, so the next poll takes the held key for a
    // new press and reads 0x111 where 0x100 would otherwise follow.
    player->KeyConfig();
    Frame();
    EXPECT_EQ(State(KLIB_SC_ACTION_PUSH), kWentDown);
    Key(13, false);
    Frame();
}

TEST_F(KeyBindingsTest, CodesOutsideThePolledSetNeverReport) {
    StartPlayer();
    IKCDBNode* config = player->GetConfigNode();
    // Cut down to a byte, -1 and 0x7FFFFFFF would become 255 and 256 would become 0, so these
    // values also show that no code is wrapped into a valid one.
    config->SetLong("control/keyconf_boss", -1);
    config->SetLong("control/second/keyconf_boss", 256);
    config->SetLong("control/keyconf_voice", 0x7FFFFFFF);
    config->SetLong("control/second/keyconf_voice", 255);
    // The changed config values reach the bindings through this call.
    player->KeyConfig();
    // V is the voice key in the default bindings and must be silent once replaced. The entry 255
    // injects no key and just polls one more frame.
    for (std::uint8_t code : std::vector<std::uint8_t>{13, 27, 'V', 'A', 32, 255}) {
        if (code != 255) Key(code, true);
        Frame();
        EXPECT_EQ(State(KLIB_SC_ACTION_BOSS), 0u) << int(code);
        EXPECT_EQ(State(KLIB_SC_ACTION_VOICE), 0u) << int(code);
        if (code != 255) Key(code, false);
        Frames(2);
    }
}

TEST_F(KeyBindingsTest, SavedBindingsHoldFromTheStart) {
    ref_ptr<SavedDataPlayer> saved = ref_ptr<SavedDataPlayer>::New();
    saved->savedConfig = klib_scenario::NewSettingsNode();
    saved->savedConfig->SetLong("control/keyconf_push", 32);
    saved->savedConfig->SetString("control/right_button", "autoplay");
    // Must be set before Init, which otherwise starts from fresh data and passes over savedConfig.
    systemRoot->SetLong("global_savedata/init", 0);
    ASSERT_EQ(saved->Init(systemRoot.Get(), true), S_OK);
    // The fixture now shares ownership, so the player outlives the local reference and is released
    // in TearDown's order.
    player = saved;

    Key(32, true);
    Frame();
    EXPECT_EQ(State(KLIB_SC_ACTION_PUSH), kWentDown);
    Key(32, false);
    Frames(2);
    Key(13, true);
    Frame();
    // The saved key replaces the default one instead of being added to it.
    EXPECT_EQ(State(KLIB_SC_ACTION_PUSH), 0u) << "Enter is no push key in the saved bindings";
    Key(13, false);
    Frames(2);
    Button(1, true);
    Frame();
    EXPECT_EQ(State(KLIB_SC_ACTION_AUTO), kWentDown);
    // The saved setting swaps only the system menu for auto play; the right button still cancels.
    EXPECT_EQ(State(KLIB_SC_ACTION_CANCEL), kWentDown);
    EXPECT_EQ(State(KLIB_SC_ACTION_SYSMENU), 0u);
    Button(1, false);
    Frames(2);
}

}  // namespace key_bindings_test
