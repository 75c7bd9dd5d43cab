// Script windows step their named states once a frame with the state's
// elapsed milliseconds of the frame clock.
#include "ui/sc_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/ui_frame_fixture.h"

namespace {

// A window whose "open" lasts `openMs` (or ends at once when asked to
// finish) and that records every step.
class TimedWindow final : public KLibScWindow {
public:
    // Records the step first, so the entry shows the state as it was on entry, then decides
    // whether to end it. A state other than "open", such as "close", ends at its first step.
    void OnState(std::uint32_t elapsedMs) override {
        steps.push_back(GetState() + "@" + std::to_string(elapsedMs) + (IsFinishRequested() ? "!" : ""));
        // An idle window is stepped too, which gives the "@0" entries. It has no state to end.
        if (GetState().empty()) return;
        // The comparison is strict: with openMs at 100, the step at 50 ms goes on and the step at
        // exactly 100 ms ends the state.
        if (GetState() == "open" && elapsedMs < openMs && !IsFinishRequested()) return;
        EndState();
    }

    std::uint32_t openMs = 100;
    std::vector<std::string> steps;
};

using Steps = std::vector<std::string>;

class ScWindowTest : public UiFrameFixture {
protected:
    template <class Window>
    ref_ptr<Window> AddWindow() {
        auto window = ref_ptr<Window>::New();
        // The window has to hang under the root job for Frame to step it.
        root->AddChild(window.Get(), 0);
        return window;
    }
};

// A state's time starts at its first step and not at SetState: set after the frame at 1000, "open"
// is first stepped at 1016 with 0 ms. It then gets 50 at 1066 and 100 at 1116, where it ends, and
// the frame at 1132 finds the window idle.
TEST_F(ScWindowTest, StepsWithTheStatesElapsedTime) {
    auto window = AddWindow<TimedWindow>();
    Frame(1000);
    EXPECT_EQ(window->SetState("open"), S_OK);
    // The window is busy as soon as the state is set, before a frame has run.
    EXPECT_TRUE(window->IsBusy());
    EXPECT_EQ(window->GetState(), "open");
    Frame(1016);
    Frame(1066);
    Frame(1116);
    Frame(1132);
    EXPECT_FALSE(window->IsBusy());
    EXPECT_EQ(window->steps, (Steps{"@0", "open@0", "open@50", "open@100", "@0"}));
    // This message is recorded when a state is set while another still runs. Here the window was
    // idle, so there is none.
    EXPECT_EQ(BoxesWith("エフェクトの終了を待つ必要があります"), 0u);
}

TEST_F(ScWindowTest, TheTableOfStateChanges) {
    struct Case {
        const char* name;
        // Before each frame, the state to set (null: none); frames 100 ms apart.
        std::vector<const char*> sets;
        bool finishFirst;
        Steps steps;
        std::size_t boxes;
    };
    // In the third row "open" starts at 5000 and "close" is set before the frame at 5300, so its
    // first step gets 300 ms and not 0. In the last row the "!" is gone once "open" is set.
    const Case cases[] = {
        {"an empty name while idle changes nothing", {"", nullptr}, false, {"@0", "@0"}, 0},
        {"an empty name while busy: reported, then idle, the state not stepped again",
         {"open", "", nullptr}, false, {"open@0", "@0", "@0"}, 1},
        {"a state set into another inherits its time",
         {"open", nullptr, nullptr, "close", nullptr}, false,
         {"open@0", "open@100", "open@200", "close@300", "@0"}, 1},
        {"finish asked while idle is cleared by the next state",
         {nullptr, "open", nullptr}, true, {"@0!", "open@0", "open@100"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded boxes add up over the rows, so each row starts from none.
        platform::ClearRecordedMessageBoxes();
        auto window = AddWindow<TimedWindow>();
        // Longer than any row lasts, so "open" does not run out by itself.
        window->openMs = 1000;
        if (c.finishFirst) window->FinishState(3);
        std::uint32_t now = 5000;
        for (const char* state : c.sets) {
            // Null skips the call, while an empty string is passed on and counts as setting the
            // empty state.
            if (state) window->SetState(state);
            Frame(now);
            now += 100;
        }
        EXPECT_EQ(window->steps, c.steps);
        EXPECT_EQ(BoxesWith("エフェクトの終了を待つ必要があります"), c.boxes);
        // Takes the window out of the tree, and the frame after it lets the removal happen before
        // the next row adds its own window.
        window->Detach();
        Frame(now);
    }
}

// FinishState does not end the state on the spot. The next step sees the request and ends "open"
// at 16 ms, well before its 100 ms.
TEST_F(ScWindowTest, FinishEndsTheStateAtTheNextStep) {
    auto window = AddWindow<TimedWindow>();
    window->SetState("open");
    Frame(0);
    window->FinishState(3);
    Frame(16);
    EXPECT_FALSE(window->IsBusy());
    EXPECT_EQ(window->steps, (Steps{"open@0", "open@16!"}));
}

// The base class ends a state at its first step, so a window that does not override OnState cannot
// stay busy.
TEST_F(ScWindowTest, AWindowWithoutAStepOfItsOwnIsIdleAfterOneFrame) {
    auto window = AddWindow<KLibScWindow>();
    EXPECT_EQ(window->GetKind(), 0x5001u);
    window->SetState("open");
    Frame();
    EXPECT_FALSE(window->IsBusy());
    EXPECT_TRUE(window->GetState().empty());
}

TEST_F(ScWindowTest, APointerHitOnAWindowTakesNoFocus) {
    auto window = AddWindow<TimedWindow>();
    // Position and size put (100, 100) inside the window, so the pointer really hits it and the
    // missing focus is the window's own answer.
    window->SetPositionXYZ(0, 0, 0);
    window->SetSize(640, 480);
    MovePointer(100, 100);
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
}

}  // namespace
