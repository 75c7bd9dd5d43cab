// Buttons under the real root job: presses by mouse and by Return, the three
// button types, the cancels, the locked focus and the state flags rebuilt
// every frame.
#include "ui/ui_button.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/input.h"
#include "tests/ui/ui_frame_fixture.h"

namespace {

// A button that writes its hooks into a log and keeps its flags per frame.
class RecordingButton final : public KLibUIButton {
public:
    RecordingButton(std::int32_t type, bool fireOnRelease) : KLibUIButton(type, fireOnRelease) {}

    // Each call adds one snapshot, and the scripts compare the whole vector, so the expected flags
    // hold only if this hook runs exactly once per frame.
    void UpdateStateImage() override { frames.push_back(StateFlags()); }
    void OnFocusEnter() override { log += "enter "; }
    void OnFocusLeave() override { log += "leave "; }
    void OnPressStart(bool byMouse) override { log += byMouse ? "start(m) " : "start(k) "; }
    void OnPressState(bool cancelled, bool byMouse) override {
        // The trailing space separates entries, so a log reads as an ordered list of hooks and one
        // string comparison checks both which hooks ran and their order.
        log += std::string(cancelled ? "cancel" : "release") + (byMouse ? "(m) " : "(k) ");
    }
    void OnDoubleClick() override { log += "double "; }
    // IsOn() is read inside the hook, so the log also proves that the state has already switched
    // when the action runs. A toggle pressed twice must give action(on), then action(off).
    void OnAction() override { log += IsOn() ? "action(on) " : "action(off) "; }

    std::string log;
    std::vector<std::uint32_t> frames;
};

// The button lies at (100, 100), 50 x 20.
constexpr KLibPoint kOver{110, 110};
constexpr KLibPoint kOutside{400, 300};

// One frame of input: where the pointer goes (a move when it changes), the
// left button's bits, and the Return and Esc actions' bits.
struct Input {
    // The defaults describe an idle frame with the pointer resting on the button, which is what a
    // bare {} means in the scripts below.
    KLibPoint pointer = kOver;
    std::uint32_t left = 0;
    std::uint32_t enter = 0;
    std::uint32_t escape = 0;
};

struct Script {
    const char* name;
    std::int32_t type;
    bool fireOnRelease;
    bool navigation;
    // One Input per frame. The flags vector needs one entry for each of these, because the vectors
    // are compared as a whole, length included.
    std::vector<Input> frames;
    // The state flags of each frame, the on state after the last one and the
    // hooks called.
    std::vector<std::uint32_t> flags;
    bool on;
    const char* log;
};

constexpr std::uint32_t kDown = 0x111;  // an action's bits when it goes down
// This bit is also part of kDown (0x111 contains 0x100), so held reads as set from the very first
// frame of a press, while kUp lacks it.
constexpr std::uint32_t kHeld = 0x100;
constexpr std::uint32_t kUp = 0x2;

class UIButtonTest : public UiFrameFixture {
protected:
    // Puts a 50 x 20 button at (100, 100) under the root. The root takes the child in during the
    // next frame, so nothing about focus or flags can be expected before one Frame has run. The
    // returned reference keeps the button usable after a Detach.
    ref_ptr<RecordingButton> AddButton(std::int32_t type, bool fireOnRelease, bool navigation) {
        auto button = ref_ptr<RecordingButton>::New(type, fireOnRelease);
        button->SetPositionXYZ(100, 100, 0);
        button->SetSize(50, 20);
        if (navigation) {
            // A default record is enough to let Return reach the button. Without one, the script
            // with kDown and kUp logs only "enter ".
            const KLibJob::NavigationRecord record;
            button->SetNavigation(&record);
        }
        root->AddChild(button.Get(), 0);
        return button;
    }

    void Play(const Input& input) {
        // The move is reported only for a changed position, because MovePointer also raises the
        // mouse's moved flag. A frame that repeats the position therefore counts as a resting
        // pointer.
        if (input.pointer.x != mouse->position.x || input.pointer.y != mouse->position.y) {
            MovePointer(input.pointer.x, input.pointer.y);
        }
        mouse->leftBits = input.left;
        // Only set bits are written. Frame() empties the action map afterwards and a missing
        // action reads as 0, so a key has to be scripted again in every frame it stays down.
        if (input.enter) keyboard->actions[kActionEnter] = input.enter;
        if (input.escape) keyboard->actions[kActionEscape] = input.escape;
        Frame();
    }
};

TEST_F(UIButtonTest, PressesByMouseAndByReturn) {
    const Input hover{kOver};  // the first frame: the pointer moves onto the button
    // In these scripts 0x400 shows up only in frames that log a cancel, and 0x4000 once for each
    // action in the log. A click fired on release gives 0x1010 as the pointer arrives, 0x112 at
    // the press, 0x4211 at the release and 0x11 at rest. A momentary button drops its on bit in
    // the following frame (0x4113, then 0x210) without another 0x4000 and without an action.
    const Script scripts[] = {
        {"click, fire on release", 0, true, false,
         {hover, {kOver, 0x1}, {kOver, 0x2}, {}},
         {0x1010, 0x112, 0x4211, 0x11}, true,
         "enter start(m) release(m) action(on) "},
        {"click, fire at the press", 0, false, false,
         {hover, {kOver, 0x1}, {kOver, 0x2}},
         {0x1010, 0x4113, 0x211}, true,
         "enter start(m) action(on) release(m) "},
        {"release outside: cancelled, no effect; the focus leaves once unlocked", 0, true, false,
         {hover, {kOver, 0x1}, {kOutside, 0x2}, {kOutside}},
         {0x1010, 0x112, 0x610, 0x2000}, false,
         "enter start(m) cancel(m) leave "},
        {"lost capture cancels", 0, true, false,
         {hover, {kOver, 0x1}, {kOver, 0x10}, {}},
         {0x1010, 0x112, 0x610, 0x10}, false,
         "enter start(m) cancel(m) "},
        {"no navigation record: Return is not passed", 0, true, false,
         {hover, {kOver, 0, kDown}, {kOver, 0, kUp}},
         {0x1010, 0x10, 0x10}, false,
         "enter "},
        {"Return down, held three frames, up: one release", 0, true, true,
         {hover, {kOver, 0, kDown}, {kOver, 0, kHeld}, {kOver, 0, kHeld}, {kOver, 0, kHeld}, {kOver, 0, kUp}},
         {0x1010, 0x112, 0x12, 0x12, 0x12, 0x4211}, true,
         "enter start(k) release(k) action(on) "},
        {"Esc during a keyboard press cancels", 0, true, true,
         {hover, {kOver, 0, kDown}, {kOver, 0, kHeld, kDown}, {kOver, 0, kUp}},
         {0x1010, 0x112, 0x610, 0x10}, false,
         "enter start(k) cancel(k) "},
        {"double click alone begins no press", 0, true, false,
         {hover, {kOver, 0x4}, {kOver, 0x2}},
         {0x1010, 0x10, 0x10}, false,
         "enter double "},
        {"double click with the button down: then a press", 0, true, false,
         {hover, {kOver, 0x5}, {kOver, 0x2}},
         {0x1010, 0x112, 0x4211}, true,
         "enter double start(m) release(m) action(on) "},
        {"toggle pressed twice: on, off", 1, true, false,
         {hover, {kOver, 0x1}, {kOver, 0x2}, {kOver, 0x1}, {kOver, 0x2}},
         {0x1010, 0x112, 0x4211, 0x113, 0x4210}, false,
         "enter start(m) release(m) action(on) start(m) release(m) action(off) "},
        {"latch pressed twice: switched only the first time", 0, true, false,
         {hover, {kOver, 0x1}, {kOver, 0x2}, {kOver, 0x1}, {kOver, 0x2}},
         {0x1010, 0x112, 0x4211, 0x113, 0x211}, true,
         "enter start(m) release(m) action(on) start(m) release(m) "},
        {"momentary by mouse: on for the frame of the press, released in the next", 2, false, false,
         {hover, {kOver, 0x1}, {kOver}, {}},
         {0x1010, 0x4113, 0x210, 0x10}, false,
         "enter start(m) action(on) release(m) "},
        {"momentary by mouse, pointer gone in the next frame: cancelled", 2, true, false,
         {hover, {kOver, 0x1}, {kOutside}, {kOutside}},
         {0x1010, 0x112, 0x610, 0x2000}, false,
         "enter start(m) cancel(m) leave "},
        {"momentary by mouse, fired on release: on in the frame of the release", 2, true, false,
         {hover, {kOver, 0x1}, {kOver}, {}},
         {0x1010, 0x112, 0x4211, 0x10}, false,
         "enter start(m) release(m) action(on) "},
        {"momentary by Return: released in the next frame, key held or not", 2, false, true,
         {hover, {kOver, 0, kDown}, {kOver, 0, kHeld}, {kOver, 0, kHeld}},
         {0x1010, 0x4113, 0x210, 0x10}, false,
         "enter start(k) action(on) release(k) "},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        // Written directly, so no move is reported yet. It parks the pointer off the button, which
        // makes the first hover of each script a real move even if the previous script ended on
        // the button.
        mouse->position = kOutside;
        auto button = AddButton(script.type, script.fireOnRelease, script.navigation);
        for (const Input& input : script.frames) Play(input);
        // Compares every frame at once, so a flag that lingers one frame too long fails just as a
        // missing one does.
        EXPECT_EQ(button->frames, script.flags);
        EXPECT_EQ(button->IsOn(), script.on);
        EXPECT_EQ(button->log, script.log);
        // No script ends in the middle of a press, so a lock still held here would mean that a
        // release or cancel path forgot to give it back.
        EXPECT_EQ(root->GetFocusLock(), nullptr);
        button->Detach();
        // Runs a frame without the button, so the root has let go of it before the next script
        // puts another one in the same place.
        Frame();
    }
}

TEST_F(UIButtonTest, TheFocusStaysLockedOnAPressedButton) {
    auto pressed = AddButton(0, true, false);
    auto other = AddButton(0, true, false);
    // This button covers x 300 to 350 and y 100 to 120, so the pointer positions 310 and 320 used
    // below lie on it and well off the pressed one.
    other->SetPositionXYZ(300, 100, 0);
    Play({kOver});
    Play({kOver, 0x1});
    EXPECT_EQ(root->GetFocusLock(), pressed.Get());
    // The pointer is now over the other button with no new press or release bits. The press goes
    // on, and the lock must keep the focus where it was.
    Play({{310, 110}});
    Play({{320, 112}});
    EXPECT_TRUE(pressed->HasFocus());
    // Focus and press both persist (0x12) although the pointer is elsewhere, while the button
    // under the pointer gets no flags at all.
    EXPECT_EQ(pressed->frames.back(), 0x12u);
    EXPECT_TRUE(other->frames.back() == 0u);

    Play({{320, 112}, 0x2});  // released over the other button: a cancel
    EXPECT_EQ(pressed->frames.back(), 0x610u);
    EXPECT_EQ(root->GetFocusLock(), nullptr);
    // Two pixels further, so the mouse reports a move in the first frame that starts without the
    // lock. Only now can the other button take the focus.
    Play({{322, 112}});
    EXPECT_TRUE(other->HasFocus());
}

TEST_F(UIButtonTest, LeavingTheTreeWhilePressedUnlocksAndClearsButKeepsOn) {
    // Firing at the press makes the button both pressed and on after a single press frame, so the
    // test can tell which of the two survives the detach.
    auto button = AddButton(0, false, false);
    Play({kOver});
    Play({kOver, 0x1});
    ASSERT_TRUE(button->IsPressed());
    ASSERT_TRUE(button->IsOn());
    button->Detach();
    Frame();
    EXPECT_EQ(root->GetFocusLock(), nullptr);
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_FALSE(button->IsPressed());
    // The flags are empty although IsOn() still holds: the on state is kept apart from the flags
    // and enters them again only when a frame rebuilds them.
    EXPECT_EQ(button->StateFlags(), 0u);
    EXPECT_EQ(button->PreviousStateFlags(), 0u);
    EXPECT_TRUE(button->IsOn());

    // Back in the tree it starts without a press.
    root->AddChild(button.Get(), 0);
    // A move inside the button from (110, 110), so it gains the focus anew. The expected 0x5011 is
    // the 0x1010 of a first hover plus 0x4001 for the on state that survived.
    Play({{112, 112}});
    // Joining the tree cleared the previous flags, so the on state reads as
    // switched again.
    EXPECT_EQ(button->frames.back(), 0x5011u);
}

TEST_F(UIButtonTest, AnUnknownTypeIsReportedEveryFrameAndNeverSwitchesOn) {
    auto button = AddButton(5, true, false);
    Play({kOver});
    Play({kOver, 0x1});
    Play({kOver, 0x2});  // the release fires: reported once more
    EXPECT_FALSE(button->IsOn());
    // Three frames give one report each and the firing release adds one, so 3 + 1 = 4. The fixture
    // clears the recorded boxes when it is built, so only this test's reports count.
    EXPECT_EQ(BoxesWith("ボタンタイプが異常"), 4u);
    // The release frame reads 0x210 where a working button gives 0x4211: the press itself runs its
    // normal course, only the switch is left out.
    EXPECT_EQ(button->frames, (std::vector<std::uint32_t>{0x1010, 0x112, 0x210}));
}

TEST_F(UIButtonTest, DisabledAndLockedBitsComeFromTheWorldState) {
    auto window = ref_ptr<KLibUISprite>::New();
    root->AddChild(window.Get(), 0);
    auto button = ref_ptr<RecordingButton>::New(0, true);
    button->SetPositionXYZ(100, 100, 0);
    button->SetSize(50, 20);
    window->AddChild(button.Get(), 0);

    struct Case {
        bool windowLocked, windowEnabled, buttonLocked, buttonEnabled;
        std::uint32_t flags;
    };
    // A state set on the button itself replaces the window's instead of adding to it. Window
    // disabled with the button locked gives 0x8, not 0xC, and window locked with the button
    // disabled gives 0x4. The combined 0xC appears when both states come from the window and the
    // button has none of its own.
    const Case cases[] = {
        {false, true, false, true, 0x0},  {true, true, false, true, 0x8},   {false, false, false, true, 0x4},
        {true, false, false, true, 0xC},  {false, false, true, true, 0x8},  {true, true, false, false, 0x4},
    };
    for (const Case& c : cases) {
        window->SetInputLock(c.windowLocked);
        window->SetEnable(c.windowEnabled);
        button->SetInputLock(c.buttonLocked);
        button->SetEnable(c.buttonEnabled);
        // Keeping the pointer outside leaves the focus bits out of the comparison. Two frames run
        // after the change, and only the flags of the last are checked.
        Play({kOutside});
        Frame();
        EXPECT_EQ(button->frames.back(), c.flags) << c.windowLocked << c.windowEnabled << c.buttonLocked
                                                 << c.buttonEnabled;
    }
}

TEST_F(UIButtonTest, SetOnCallsTheActionOnlyForAChange) {
    struct Case {
        std::int32_t type;
        const char* log;
    };
    // Only type 1 calls the action for switching off. Types 0 and 2 still go off, as the IsOff()
    // check shows, but silently.
    const Case cases[] = {
        {0, "action(on) "},
        {1, "action(on) action(off) "},
        {2, "action(on) "},
    };
    for (const Case& c : cases) {
        auto button = ref_ptr<RecordingButton>::New(c.type, true);
        button->SetOn(true);
        // Each value is set twice. The repeat changes nothing and must not add a second entry to
        // the log.
        button->SetOn(true);
        button->SetOn(false);
        button->SetOn(false);
        EXPECT_EQ(button->log, c.log) << c.type;
        EXPECT_TRUE(button->IsOff());
    }
}

TEST_F(UIButtonTest, TypeAndFlagReadBack) {
    auto button = ref_ptr<RecordingButton>::New(0, true);
    EXPECT_EQ(button->SetType(1, false), S_OK);
    // Both variables start with values other than the expected ones, so an output that was never
    // written is noticed. Either argument of GetType may be null when only the other is wanted.
    std::int32_t type = -1;
    bool fire = true;
    EXPECT_EQ(button->GetType(&type, nullptr), S_OK);
    EXPECT_EQ(button->GetType(nullptr, &fire), S_OK);
    EXPECT_EQ(type, 1);
    EXPECT_FALSE(fire);
}

}  // namespace

namespace {

TEST_F(UIButtonTest, TakeAndReleaseFocus) {
    auto button = AddButton(0, true, false);
    auto detached = ref_ptr<RecordingButton>::New(0, true);
    // S_OK comes back even when no focus is taken, so callers have to ask HasFocus() to learn the
    // outcome.
    EXPECT_EQ(detached->TakeFocus(), S_OK);  // not in a tree: nothing
    EXPECT_FALSE(detached->HasFocus());

    EXPECT_EQ(button->TakeFocus(), S_OK);  // joins the tree at the next frame: nothing yet
    EXPECT_FALSE(button->HasFocus());
    Frame();
    button->TakeFocus();
    EXPECT_TRUE(button->HasFocus());
    // A button that does not hold the focus must not clear it for the one that does.
    detached->ReleaseFocus();
    EXPECT_TRUE(button->HasFocus());
    button->ReleaseFocus();
    EXPECT_FALSE(button->HasFocus());
    EXPECT_EQ(root->GetFocus(), nullptr);
}

}  // namespace
