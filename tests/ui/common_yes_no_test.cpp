// The yes/no question: its frame grows with the question, the buttons keep
// their distance to the frame's corner, and the answer comes from the
// buttons, Return, Y, N or the cancel action.
#include "ui/common_yes_no.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "sprite/picture/sprite_bg.h"
#include "tests/ui/common_window_fixture.h"
#include "ui/ui_button.h"

namespace common_yes_no_test {

// AppFrame zeroes the mouse bits before it calls the hook, so a press or release scripted from
// these lasts exactly one frame.
constexpr std::uint32_t kLeftDown = 0x1;
constexpr std::uint32_t kLeftUp = 0x2;
constexpr std::uint32_t kHeld = kActionHeld;

// Stores the pictures the question looks up by name and makes the hooked application current, so
// that AskYesNo's own wait drives AppFrame and, through it, each test's beforeFrame hook.
class CommonYesNoTest : public CommonWindowFixture {
protected:
    CommonYesNoTest() {
        // 120 x 80: text area (10, 10) to (110, 40), "yes" at (10, 50), "no"
        // at (70, 50).
        ref_ptr<IKBg> window = MakeWindowPicture(120, 80, KLibRect{10, 10, 110, 40}, KLibRect{20, 20, 100, 40});
        // The layout tests repeat these corners as distances from the 120 x 80 picture, so
        // changing a rectangle here means changing the expected positions there too.
        AddLayer(*window, "%yes", 0, KLibRect{10, 50, 40, 70});
        AddLayer(*window, "%no", 0, KLibRect{70, 50, 100, 70});
        pictures->pictures["pic/parts/common/cmn_window_yesno.png"] = window;
        ref_ptr<IKBg> buttons = MakeStateStrip(90, 20, {{"off"}, {"on"}, {"off focus", "add"}});
        AddLayer(*buttons, "%parts", 0, KLibRect{0, 0, 30, 20}, "ok");
        AddLayer(*buttons, "%parts", 1, KLibRect{30, 0, 60, 20}, "yes");
        AddLayer(*buttons, "%parts", 2, KLibRect{60, 0, 90, 20}, "no");
        pictures->pictures["pic/parts/common/cmn_buttons.png"] = buttons;
        UseApp();
    }

    // The window while AskYesNo runs (found under the root job).
    AvgCommonYesNo* Window() {
        // The pointer is borrowed from the root job and is null when no question is up, so hooks
        // that may run without a window check it first. The walk goes through to the last child,
        // so with several questions open the last one found is returned.
        AvgCommonYesNo* found = nullptr;
        KLibJob::EnumHandle* handle = root->EnumChildren();
        while (KLibJob* child = root->NextChild(handle))
            if (auto* window = dynamic_cast<AvgCommonYesNo*>(child)) found = window;
        root->EndEnumChildren(handle);
        return found;
    }
};

TEST_F(CommonYesNoTest, KeysAnswer) {
    struct Case {
        const char* name;
        // 0 puts the focus on "no", and -1 stands for neither button.
        std::int32_t initialFocus;
        // The actions scripted before every frame from the first on.
        std::map<std::uint32_t, std::uint32_t> held;
        bool yes;
    };
    // Where a single key is held, the focus starts on the opposite answer (Y with 0, N and cancel
    // with 1), so the result can only come from the key. The last case starts without focus and
    // shows that Y wins over N.
    const Case cases[] = {
        {"Y held while opening", 0, {{AvgCommonYesNo::kActionYes, kHeld}}, true},
        {"N held", 1, {{AvgCommonYesNo::kActionNo, kHeld}}, false},
        {"Esc held (the cancel action)", 1, {{kActionCancel, kHeld}}, false},
        {"Y and N together", -1, {{AvgCommonYesNo::kActionYes, kHeld}, {AvgCommonYesNo::kActionNo, kHeld}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The actions are cleared before every frame, so a held key has to be written again each
        // time.
        beforeFrame = [&](std::int32_t) { keyboard->actions = c.held; };
        EXPECT_EQ(AskYesNo("よろしいですか？", c.initialFocus, 100000, nullptr), c.yes);
        // The window has to be gone from the root job after one more frame at the application's
        // current time.
        Frame(appNow);
        EXPECT_EQ(Window(), nullptr);
    }
}

TEST_F(CommonYesNoTest, ReturnOnTheInitiallyFocusedNoAnswersNo) {
    std::int32_t focusAnswer = -2;
    beforeFrame = [&](std::int32_t frame) {
        // Opening ends after 300 ms: about frame 20 at 16 ms a frame.
        if (frame == 30) {
            // The focus is read before Return is scripted, so it shows what the initial argument
            // did and not an effect of the key. Frame 30 runs at 1000 + 30 * 16 = 1480, which is
            // 480 ms after the first frame and past the opening.
            focusAnswer = Window()->GetFocusAnswer();
            keyboard->actions[kActionEnter] = kActionPressed | kActionTriggered | kActionHeld;
        }
        if (frame == 31) keyboard->actions[kActionEnter] = kActionReleased;
    };
    EXPECT_FALSE(AskYesNo("よろしいですか？", 0, 100000, nullptr));
    EXPECT_EQ(focusAnswer, 0);
}

TEST_F(CommonYesNoTest, AClickDuringTheFadeInAnswersAndLocks) {
    std::uint32_t answeredAt = 0;
    bool lockedAfterAnswer = false;
    beforeFrame = [&](std::int32_t frame) {
        AvgCommonYesNo* window = Window();
        if (!window) return;
        // The button's position is relative to the window, so both are added, and 5 more pixels
        // land inside the 30 x 20 button. The pointer moves one frame before the press, and press
        // and release get a frame each. Frame 3 runs at 1048, well inside the 300 ms opening.
        if (frame == 3) {
            std::int32_t wx = 0, wy = 0, bx = 0, by = 0;
            window->GetPositionXY(wx, wy);
            window->GetNoButton()->GetPositionXY(bx, by);
            MovePointer(wx + bx + 5, wy + by + 5);
        }
        if (frame == 4) mouse->leftBits = kLeftDown;
        if (frame == 5) mouse->leftBits = kLeftUp;
        // The hook runs ahead of the frame's jobs, so it sees the result of the frame before: a
        // release in frame 5 shows in frame 6 at the earliest, at 1096. Testing answeredAt for 0
        // keeps the first sighting only.
        if (window->GetResult() != -1 && answeredAt == 0) {
            answeredAt = appNow;
            lockedAfterAnswer = window->IsInputLocked();
            EXPECT_TRUE(window->IsBusy());  // still opening
        }
    };
    // No button has the focus at the start, so the answer has to come from the click on "no".
    EXPECT_FALSE(AskYesNo("よろしいですか？", -1, 100000, nullptr));
    EXPECT_NE(answeredAt, 0u);
    EXPECT_TRUE(lockedAfterAnswer);
}

TEST_F(CommonYesNoTest, CloseHoldsThenFadesOver400ms) {
    auto window = ref_ptr<AvgCommonYesNo>::New();
    window->SetText("質問");
    root->AddChild(window.Get(), 100000);
    Frame(1000);
    window->SetState("close");
    // Full opacity is held for 200 ms and then fades for 400 ms: 199 is still full, 400 is halfway
    // through the fade, 599 is still busy and 600 is done.
    const struct {
        std::uint32_t t;
        bool busy;
        bool full;
    } steps[] = {{0, true, true}, {199, true, true}, {400, true, false}, {599, true, false}, {600, false, false}};
    // The closing time counts from this first frame after the state change, not from the frame at
    // 1000. The loop's first step repeats the same time.
    Frame(2000);
    for (const auto& s : steps) {
        Frame(2000 + s.t);
        EXPECT_EQ(window->IsBusy(), s.busy) << s.t;
        EXPECT_EQ(window->GetOpacity() == 255, s.full) << s.t;
        EXPECT_TRUE(window->IsInputLocked());
    }
    EXPECT_EQ(window->GetOpacity(), 0);
}

TEST_F(CommonYesNoTest, TheFrameFollowsTheQuestionAndTheButtonsItsCorner) {
    struct Case {
        const char* name;
        const char* question;
    };
    const Case cases[] = {
        {"narrower than the text area: the picture's width", "短"},
        {"wider: the frame grows", "とても長い質問がここに書かれていて文字領域には収まりません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = ref_ptr<AvgCommonYesNo>::New();
        window->SetText(c.question);
        root->AddChild(window.Get(), 100000);
        Frame(1000);
        IKBg* shown = nullptr;
        window->GetFrameSprite()->GetBg(&shown, nullptr);
        ASSERT_NE(shown, nullptr);
        // GetBg hands out a reference of its own. Only its presence matters here, so it is given
        // back at once.
        shown->Release();
        std::int32_t width = 0, height = 0;
        window->GetSize(width, height);
        // The question's own picture, rendered alike.
        std::int32_t x = 0, y = 0;
        window->GetYesButton()->GetPositionXY(x, y);
        // The buttons keep their distance to the right and bottom edges: "yes" starts 110 pixels
        // left of the right edge and 30 above the bottom. A frame 120 wide gives x = 10, and one
        // 200 wide would give x = 90.
        EXPECT_EQ(x, 10 - 120 + width);
        EXPECT_EQ(y, 50 - 80 + height);
        window->GetNoButton()->GetPositionXY(x, y);
        EXPECT_EQ(x, 70 - 120 + width);
        EXPECT_GE(width, 120);
        // The start of the case's name selects the expectation, so renaming the first case would
        // send it into the wrong branch.
        if (std::string(c.name).find("narrower") == 0) {
            EXPECT_EQ(width, 120);
        } else {
            EXPECT_GT(width, 120);
        }
        // Removes this case's window before the next one is added to the same root job.
        root->Clear();
    }
}

TEST_F(CommonYesNoTest, PlacedAtAGivenPositionElseCentred) {
    std::vector<std::int32_t> placed;
    beforeFrame = [&](std::int32_t frame) {
        // Y is held from the first frame on, yet the window can still be measured in frame 2
        // because it has to close before it goes away.
        if (AvgCommonYesNo* window = Window(); window && frame == 2) {
            std::int32_t x = 0, y = 0, w = 0, h = 0;
            window->GetPositionXY(x, y);
            window->GetSize(w, h);
            placed = {x, y, w, h};
        }
        keyboard->actions[AvgCommonYesNo::kActionYes] = kHeld;
    };
    const std::int32_t at[2] = {100, 200};
    EXPECT_TRUE(AskYesNo("質問", 1, 100000, at));
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0], 100);
    EXPECT_EQ(placed[1], 200);
    placed.clear();
    // The frame counter runs on from one question to the next, so without this reset frame 2 would
    // never come again. Emptying the list keeps the first question's values from passing for the
    // second's.
    appFrames = 0;
    EXPECT_TRUE(AskYesNo("質問", 1, 100000, nullptr));
    ASSERT_EQ(placed.size(), 4u);
    // The fixture sets the logical screen to 640 x 480, so a window 120 wide would stand at x =
    // 260.
    EXPECT_EQ(placed[0], (640 - placed[2]) / 2);
    EXPECT_EQ(placed[1], (480 - placed[3]) / 2);
}

TEST_F(CommonYesNoTest, WithoutItsPicturesTheQuestionStillEnds) {
    // With the map empty, every picture load fails.
    pictures->pictures.clear();
    beforeFrame = [&](std::int32_t) { keyboard->actions[AvgCommonYesNo::kActionNo] = kHeld; };
    EXPECT_FALSE(AskYesNo("質問", 0, 100000, nullptr));
    // The focus stays on "no" for both questions, so this "yes" shows that the keys still work
    // without pictures.
    beforeFrame = [&](std::int32_t) { keyboard->actions[AvgCommonYesNo::kActionYes] = kHeld; };
    EXPECT_TRUE(AskYesNo("質問", 0, 100000, nullptr));
}

}  // namespace common_yes_no_test
