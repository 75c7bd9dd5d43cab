// KLibInput frame by frame on a manual clock: keys come through the
// platform's key state (injected key events, pumped), the mouse buttons and
// the wheel from a scripted mouse service.
#include "device/window/keyboard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kernel/frame_activity.h"
#include "tests/device/window_services_fixture.h"
#include "tests/fixtures/null_devices.h"

namespace {

using namespace window_services_test;

// Drives KLibInput through scripted polls and checks the state bits it reports for bound and
// default actions. KeyboardTest makes a window, installs a scripted mouse as the IKMouse singleton
// and creates the input object; its Play stages the keys, clock and mouse for one frame, then
// polls once. The parameterized test plays a whole list of frames and compares one state per poll,
// while the later tests call Play step by step to look at suppression, bindings, hold time, the
// cursor and the activation delay. Queries read the result of the latest poll, so the order of
// Play and the other calls matters.
constexpr std::uint8_t kKey = 'K';
// Kept apart from the key codes, since a key code is an action id too: GetAction(kKey) asks for
// the default action of that key.
constexpr std::uint32_t kAction = 0x10000010;
// Frame times count from here: keys read as released for the first 200 ms
// of the clock, as after any activation.
constexpr std::uint32_t kStart = 1000;

class ScriptedMouse final : public NullMouse {
public:
    std::uint32_t GetButton(std::int32_t button) override {
        // Any index outside 0 to 2 answers 0, so asking for a button that is not scripted cannot
        // read past the array.
        return button >= 0 && button < 3 ? buttons[static_cast<std::size_t>(button)] : 0;
    }
    std::int32_t GetWheel() override { return wheel; }

    std::uint32_t buttons[3] = {0, 0, 0};
    std::int32_t wheel = 0;
};

// What happens before one poll.
struct Frame {
    std::uint32_t time;
    // Pushed in order before the one poll, so {true, false} is a complete tap that the poll sees
    // only afterwards.
    std::vector<bool> keyEvents;  // true: the key goes down, false: up
    bool active = true;
    std::uint32_t leftButton = 0;
    std::int32_t wheel = 0;
};

struct SequenceCase {
    const char* name;
    std::vector<std::uint32_t> keys;  // bound to kAction
    std::uint32_t repeatFlag;
    std::vector<Frame> frames;
    // One entry per frame. In these cases 0x111 is the poll of the press, 0x100 a hold, 0x110 a
    // hold on which a repeat fires, 0x002 the release and 0 rest.
    std::vector<std::uint32_t> states;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

class KeyboardTest : public WindowServicesTest {
protected:
    void SetUp() override {
        WindowServicesTest::SetUp();
        // Key events are pushed to Handle(), so the window has to exist before the first Play.
        MakeWindow();
        mouse = ref_ptr<ScriptedMouse>::New();
        // No test hands the mouse to the input object; it is reached through this singleton. The
        // fixture keeps its own pointer so that Play can change the values behind it.
        KLibIfSingleton<IKMouse>::Set(mouse.Get(), IID_IKMouse);
        input = ref_ptr<KLibInput>::New();
    }

    void Play(const Frame& frame) {
        for (bool down : frame.keyEvents) platform::PushKeyEventForTesting(Handle(), kKey, down);
        // Pumping delivers the pushed events to the platform's key state. Without it the poll
        // below would still see the keys of the frame before.
        Pump();
        clock->now = kStart + frame.time;
        mouse->buttons[0] = frame.leftButton;
        mouse->wheel = frame.wheel;
        // Comes last because it samples the keys, clock and mouse set above.
        input->Poll(frame.active);
    }

    ref_ptr<ScriptedMouse> mouse;
    ref_ptr<KLibInput> input;
};

class KeyboardSequenceTest : public KeyboardTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(KeyboardSequenceTest, GivesEachPollItsStateBits) {
    input->SetActionFlag(kAction, GetParam().repeatFlag);
    for (std::uint32_t key : GetParam().keys) input->AddActionKey(kAction, key);
    std::vector<std::uint32_t> states;
    // The state is read straight after each poll, since the next one replaces it: a 0x111 not
    // collected here would already be 0x100 or 0x002.
    for (const Frame& frame : GetParam().frames) {
        Play(frame);
        states.push_back(input->GetAction(kAction));
    }
    EXPECT_EQ(states, GetParam().states);
}

// K goes down at 0 and no release follows. The end is included when it is a multiple of step:
// Held(100, 900) gives ten frames, 0 to 900. The step must not be 0, or the loop would not end.
std::vector<Frame> Held(std::uint32_t step, std::uint32_t until) {
    std::vector<Frame> frames{{0, {true}}};
    for (std::uint32_t time = step; time <= until; time += step) frames.push_back({time, {}});
    return frames;
}

// Like Held but at uneven times, for slow frames. The list must not be empty, because the press is
// put into the first frame.
std::vector<Frame> Times(std::vector<std::uint32_t> times) {
    std::vector<Frame> frames;
    for (std::uint32_t time : times) frames.push_back({time, {}});
    frames.front().keyEvents = {true};
    return frames;
}

// A repeat needs the hold time to be past its mark, not on it. The marks are 400, 550, 700, 850
// and so on: with 100 ms frames, 400 gives 0x100, 500 and 600 give 0x110, and 700 gives 0x100
// again. A jump from 400 to 800 passes three marks but fires once; the next mark is then 850.
// After 1200 it is 1300, so 1300 is quiet and 1400 fires. In the last case 256 + kKey has K's low
// byte, so cutting the code to eight bits would wrongly report a press.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeyboardSequenceTest,
    ::testing::Values(
        SequenceCase{"DownOverThreePollsThenUp",
                     {kKey},
                     1,
                     {{0, {true}}, {40, {}}, {80, {}}, {120, {false}}, {160, {}}},
                     {0x111, 0x100, 0x100, 0x002, 0}},
        SequenceCase{"RepeatsAfter400ThenEvery150",
                     {kKey},
                     1,
                     Held(100, 900),
                     {0x111, 0x100, 0x100, 0x100, 0x100, 0x110, 0x110, 0x100, 0x110, 0x110}},
        SequenceCase{"ASlowFrameFiresOneRepeatAndTheCountJumps",
                     {kKey},
                     1,
                     Times({0, 400, 800, 1200, 1300, 1400}),
                     {0x111, 0x100, 0x110, 0x110, 0x100, 0x110}},
        SequenceCase{"ATapBetweenTwoPolls", {kKey}, 1, {{0, {true, false}}, {40, {}}, {80, {}}}, {0x111, 0x002, 0}},
        SequenceCase{"RepeatFlagZero", {kKey}, 0, Held(100, 800), {0x111, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100,
                                                                   0x100, 0x100}},
        SequenceCase{"RepeatFlagTwo", {kKey}, 2, Held(200, 800), {0x111, 0x100, 0x100, 0x100, 0x100}},
        SequenceCase{"ActiveAgainAfter200Ms",
                     {kKey},
                     1,
                     {{0, {true}, false},
                      {40, {}, false},
                      {80, {}, true},
                      {120, {}, true},
                      {200, {}, true},
                      {240, {}, true},
                      {280, {}, true}},
                     {0, 0, 0, 0, 0, 0x111, 0x100}},
        SequenceCase{"NoKeysNeverGoesDown", {}, 1, {{0, {true}}, {40, {}}}, {0, 0}},
        SequenceCase{"WheelUpForOneFrame",
                     {kKeyWheelUp},
                     1,
                     {{0, {}, true, 0, 120}, {40, {}, true, 0, 0}, {80, {}, true, 0, 0}},
                     {0x111, 0x002, 0}},
        SequenceCase{"WheelDownIsNotUp", {kKeyWheelUp}, 1, {{0, {}, true, 0, -120}}, {0}},
        SequenceCase{"AClickBetweenTwoUpdates",
                     {1},
                     1,
                     {{0, {}, true, 0x10000002}, {40, {}, true, 0x10000000}},
                     {0x111, 0x002}},
        // The release frame still reads the button once (it went down
        // since the last reading), so the action goes up a frame later.
        SequenceCase{"AButtonHeld",
                     {1},
                     1,
                     {{0, {}, true, 0x10000009},
                      {40, {}, true, 0x10000008},
                      {80, {}, true, 0x10000002},
                      {120, {}, true, 0x10000000}},
                     {0x111, 0x100, 0x100, 0x002}},
        SequenceCase{"ACodeOf256AndAboveNeverReads", {256 + kKey}, 1, {{0, {true}}}, {0}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, SuppressionHidesThisPollOnlyAndThePressIsNotReportedAgain) {
    input->AddActionKey(kAction, kKey);
    Play({0, {true}});
    ASSERT_EQ(input->GetAction(kAction), 0x111u);
    ASSERT_TRUE(input->IsAnyPressed());
    input->Suppress();
    EXPECT_TRUE(input->IsSuppressed());
    EXPECT_EQ(input->GetAction(kAction), 0u);
    EXPECT_FALSE(input->IsTriggered(kAction));
    EXPECT_EQ(input->GetHoldTime(kAction), 0u);
    EXPECT_FALSE(input->IsAnyPressed());
    EXPECT_FALSE(input->IsAnyActive());
    Play({40, {}});
    EXPECT_FALSE(input->IsSuppressed());
    // 0x100 and not 0x111: the press was used up while hidden, and the key simply counts as held.
    EXPECT_EQ(input->GetAction(kAction), 0x100u);
}

TEST_F(KeyboardTest, ActionsSharingAKeySeeItTogether) {
    input->AddActionKey(kAction, kKey);
    input->AddActionKey(kAction + 1, kKey);
    input->AddActionKey(kAction + 1, kKey);  // listed twice: still one key
    Play({0, {true}});
    EXPECT_EQ(input->GetAction(kAction), 0x111u);
    EXPECT_EQ(input->GetAction(kAction + 1), 0x111u);
    EXPECT_EQ(input->GetAction(kKey), 0x111u) << "the default action of the key code itself";
}

TEST_F(KeyboardTest, TheDefaultActionsNameTheArrowsEnterAndEscape) {
    // Pushed directly because Play injects only kKey; the pump inside Play delivers it.
    platform::PushKeyEventForTesting(Handle(), platform::VK_UP, true);
    Play({0, {}});
    EXPECT_EQ(input->GetAction(kActionUp), 0x111u);
    EXPECT_EQ(input->GetAction(kActionDown), 0u);
    EXPECT_EQ(input->GetAction(0x1004), 0u) << "there is no action 4100";
    platform::PushKeyEventForTesting(Handle(), platform::VK_RETURN, true);
    platform::PushKeyEventForTesting(Handle(), platform::VK_ESCAPE, true);
    Play({40, {}});
    EXPECT_EQ(input->GetAction(kActionEnter), 0x111u);
    EXPECT_EQ(input->GetAction(kActionEscape), 0x111u);
    // No release was pushed for the up arrow, so on the second poll it is held.
    EXPECT_EQ(input->GetAction(kActionUp), 0x100u);
}

TEST_F(KeyboardTest, AfterResetEveryQueryAnswersNothing) {
    // Reset removes the default actions as well as the bound ones, so K and the up arrow no longer
    // answer although K is down.
    input->Reset();
    Play({0, {true}});
    Play({40, {}});
    EXPECT_EQ(input->GetAction(kKey), 0u);
    EXPECT_EQ(input->GetAction(kActionUp), 0u);
    EXPECT_FALSE(input->IsAnyPressed());
    input->SetActionState(kKey, 0x111);
    EXPECT_EQ(input->GetAction(kKey), 0u) << "nothing to overwrite";
}

TEST_F(KeyboardTest, HoldTimeRunsFromThePressUntilTheRelease) {
    input->AddActionKey(kAction, kKey);
    Play({0, {true}});
    Play({250, {}});
    EXPECT_EQ(input->GetHoldTime(kAction), 250u);
    EXPECT_TRUE(input->IsAnyActive());
    EXPECT_FALSE(input->IsAnyPressed());
    Play({300, {false}});
    EXPECT_EQ(input->GetAction(kAction), 0x002u);
    // The release poll still reports the full 300 ms and counts as active; the hold time falls to
    // 0 one poll later.
    EXPECT_EQ(input->GetHoldTime(kAction), 300u);
    EXPECT_TRUE(input->IsAnyActive());
    Play({340, {}});
    EXPECT_EQ(input->GetHoldTime(kAction), 0u);
    EXPECT_FALSE(input->IsAnyActive());
    // Takes effect at once, with no poll in between.
    input->SetActionState(kAction, 0x111);
    EXPECT_TRUE(input->IsTriggered(kAction));
}

TEST_F(KeyboardTest, TheCursorIsTheMouseServicesLogicalPosition) {
    mouse->position = {10, 20};
    Play({0, {}});
    EXPECT_TRUE(input->HasCursorMoved());
    // The position is unchanged since the last poll, so this one reports no movement.
    Play({40, {}});
    EXPECT_FALSE(input->HasCursorMoved());
    EXPECT_EQ(input->GetCursorPos()->x, 10);
    EXPECT_EQ(input->GetCursorPos()->y, 20);
}

// A frame's poll takes the platform's key states once, however many keys
// are bound, and a key pressed and released between two polls still comes
// through.
TEST_F(KeyboardTest, EachPollTakesTheKeyStatesOnce) {
    input->AddActionKey(kAction, kKey);
    // The test compares a difference, as the counter need not start at 0 here.
    const std::uint64_t before = platform::AsyncKeyReadsForTesting();
    Play({0, {}});
    Play({40, {true, false}});
    Play({80, {}});
    EXPECT_EQ(platform::AsyncKeyReadsForTesting() - before, 3u);
    // The tap gave its press on the poll at 40, so the poll at 80 shows the release.
    EXPECT_EQ(input->GetAction(kAction), 0x002u);
    EXPECT_EQ(input->GetAction(kKey), 0x002u);
}

// Idle polls (no key reads, every action released) skip the actions; what
// changes the actions between polls is still seen by the next one.
TEST_F(KeyboardTest, IdlePollsStillSeeStatesAndBindingsChangedBetweenThem) {
    input->AddActionKey(kAction, kKey);
    Play({0, {}});
    Play({40, {}});
    input->SetActionState(kAction, 0x111);
    Play({80, {}});
    EXPECT_EQ(input->GetAction(kAction), 0u) << "a state set from outside lasts until the next poll";
    input->Reset();
    Play({120, {}});
    input->AddActionKey(kAction, 'Q');
    // K goes down but Reset dropped its binding to kAction. Were it still bound, the action would
    // be held by the next poll and give 0x100 there, not the 0x111 of Q.
    Play({160, {true}});
    platform::PushKeyEventForTesting(Handle(), 'Q', true);
    Play({200, {}});
    EXPECT_EQ(input->GetAction(kAction), 0x111u) << "a key bound after idle polls";
}

// A key held through the activation delay goes down when the delay ends,
// not a quiet wait later: each poll within it says when it ends.
TEST_F(KeyboardTest, PollsWithinTheActivationDelayAreDueAtItsEnd) {
    input->AddActionKey(kAction, kKey);
    struct Step {
        Frame frame;
        std::uint32_t dueInMs;
        std::uint32_t state;
    };
    // The 200 ms count from the last inactive poll, at 40, and so end at 240: the poll at 80 is
    // due in 160 and the one at 239 in 1. Inactive polls ask for nothing, and at 240 the held key
    // is reported as a new press.
    const Step steps[] = {{{0, {true}, false}, frame_activity::kNothingDue, 0},
                          {{40, {}, false}, frame_activity::kNothingDue, 0},
                          {{80, {}, true}, 160, 0},
                          {{239, {}, true}, 1, 0},
                          {{240, {}, true}, frame_activity::kNothingDue, 0x111}};
    // Clears what was noted before the first step, so each Take in the loop returns the request of
    // its own poll.
    frame_activity::Take();
    for (const Step& step : steps) {
        Play(step.frame);
        EXPECT_EQ(frame_activity::Take().dueInMs, step.dueInMs) << step.frame.time;
        EXPECT_EQ(input->GetAction(kAction), step.state) << step.frame.time;
    }
}

TEST_F(KeyboardTest, OnlyTheListedKeyCodesAreRead) {
    const std::vector<std::uint32_t> readable{1,   2,   3,   4,   8,   9,   12,  13,  16,  20,  27,  32,  41,
                                              43,  57,  65,  90,  96,  137, 146, 149, 150, 186, 192, 219, 223,
                                              226, 189};
    for (std::uint32_t key : readable) EXPECT_TRUE(input->IsReadable(key)) << key;
    // Mostly direct neighbours of accepted codes, to pin the edges of the ranges: 41 and 43 are
    // read but 42 is not, 57 but not 58, 90 but not 91, 192 but not 193.
    for (std::uint32_t key : {0u, 5u, 10u, 21u, 42u, 58u, 91u, 160u, 165u, 193u, 224u, 255u, 256u})
        EXPECT_FALSE(input->IsReadable(key)) << key;
}

}  // namespace
