// The history toolbar under the real root job with a scripted mouse: buttons
// made from the background's "%btn" layers, clicks queued by name once
// shown, locking, hiding, enabling by name and the key highlight.
#include "screens/history_toolbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/frame_activity.h"
#include "tests/screens/interface_scope.h"
#include "tests/ui/button_pictures.h"
#include "tests/ui/fake_sc_player.h"
#include "tests/ui/ui_frame_fixture.h"
#include "scenario/scenario_player.h"

namespace {

// Drives a toolbar through whole frames of the root job and reads the results from its buttons and
// its event queue. Painted pictures supply the layout and the looks, a fake scenario player is
// published while a test runs, and the mouse is a pointer position plus button bits. Clicks need
// frames in between, because the toolbar collects them as it runs, and PopEvent then gives the
// clicked names. The flash test instead asks a button directly for its look at chosen clock times.
constexpr std::uint32_t kLeftDown = 0x1;
constexpr std::uint32_t kLeftUp = 0x2;
constexpr std::int32_t kToolbarX = 100;
constexpr std::int32_t kToolbarY = 100;

// Six looks of a 150-wide cell; each name's part is a 30 x 20 slice of it.
ref_ptr<IKBg> ButtonPicture() {
    ref_ptr<IKBg> picture = MakeStateStrip(
        150, 20, {{"off"}, {"on"}, {"off focus"}, {"on focus"}, {"off disable"}, {"on disable"}});
    const char* names[] = {"prev", "next", "load", "mode", "close"};
    for (std::int32_t n = 0; n < 5; ++n) AddLayer(*picture, "%parts", n, KLibRect{30 * n, 0, 30 * (n + 1), 20}, names[n]);
    return picture;
}

// A 400 x 40 background with one "%btn" entry per name, 40 apart.
ref_ptr<IKBg> Background(const std::vector<std::string>& names) {
    ref_ptr<IKBg> picture = NewPicture(400, 40, true);
    for (std::size_t n = 0; n < names.size(); ++n) {
        // Entry 1 starts at 10 + 40 = 50 and ends at 80, which leaves a gap of 10 before entry 2
        // at 90. ClickEntry repeats this sum, so both must change together.
        const auto x = static_cast<std::int32_t>(10 + 40 * n);
        AddLayer(*picture, "%btn", static_cast<std::int32_t>(n), KLibRect{x, 10, x + 30, 30}, names[n]);
    }
    return picture;
}

class HistoryToolbarTest : private InterfaceScope, public UiFrameFixture {
protected:
    HistoryToolbarTest() { SetScenarioPlayerForTests(player.Get()); }
    ~HistoryToolbarTest() override { SetScenarioPlayerForTests(nullptr); }

    ref_ptr<AvgHistoryToolbar> Hung(const std::vector<std::string>& names, bool show = true) {
        background = Background(names);
        ref_ptr<AvgHistoryToolbar> toolbar = ref_ptr<AvgHistoryToolbar>::New(background.Get(), buttons.Get());
        toolbar->SetPositionXYZ(kToolbarX, kToolbarY, 0);
        if (show) toolbar->Show();
        root->AddChild(toolbar.Get(), 0);
        // One frame for the toolbar to join the tree and one for it to run there.
        Frame();
        Frame();
        return toolbar;
    }
    // Presses and releases the left button over entry n.
    void ClickEntry(std::int32_t n) {
        MovePointer(kToolbarX + 10 + 40 * n + 15, kToolbarY + 20);
        Frame();
        mouse->leftBits = kLeftDown;
        Frame();
        mouse->leftBits = kLeftUp;
        Frame();
        Frame();
        // Parks the pointer off the toolbar, so no button is left under it for the checks that
        // follow.
        MovePointer(0, 0);
        Frame();
    }

    ref_ptr<IKBg> buttons = ButtonPicture();
    ref_ptr<IKBg> background;
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
};

TEST_F(HistoryToolbarTest, EveryBtnLayerMakesANamedButtonAtItsCorner) {
    const ref_ptr<AvgHistoryToolbar> toolbar = Hung({"prev", "next"});
    ASSERT_EQ(toolbar->GetButtons().size(), 2u);
    EXPECT_EQ(toolbar->GetButtons()[0]->GetName(), "prev");
    EXPECT_EQ(toolbar->GetButtons()[1]->GetName(), "next");
    std::int32_t x = 0;
    std::int32_t y = 0;
    toolbar->GetButtons()[1]->GetPositionXY(x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 10);
    // Drawn above the background: children of key 0 added after it.
    KLibJob::EnumHandle* handle = toolbar->EnumChildren();
    std::vector<KLibJob*> order;
    while (KLibJob* child = toolbar->NextChild(handle)) order.push_back(child);
    toolbar->EndEnumChildren(handle);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], toolbar->GetBackground());
    EXPECT_EQ(order[2], toolbar->GetButtons()[1].Get());

    const ref_ptr<AvgHistoryToolbar> bare = Hung({});
    EXPECT_TRUE(bare->GetButtons().empty());
    EXPECT_EQ(bare->PopEvent(), "");
}

TEST_F(HistoryToolbarTest, ClicksAreCollectedOnlyOnceShownAndPoppedOnce) {
    const ref_ptr<AvgHistoryToolbar> toolbar = Hung({"prev", "next"}, false);
    EXPECT_FALSE(toolbar->GetBackground()->IsVisible());
    EXPECT_FALSE(toolbar->GetButtons()[1]->IsVisible());
    toolbar->GetButtons()[1]->SetOn(true);  // a click that reached the button anyway
    Frame();
    EXPECT_EQ(toolbar->PopEvent(), "");

    toolbar->Show();
    Frame();
    EXPECT_TRUE(toolbar->GetBackground()->IsVisible());
    EXPECT_EQ(toolbar->GetButtons()[0]->GetOpacity(), 255);
    // The switch turned on before Show was not lost: the first frame after Show makes it one
    // event, and the second pop finds the queue empty.
    EXPECT_EQ(toolbar->PopEvent(), "next");
    EXPECT_EQ(toolbar->PopEvent(), "");

    ClickEntry(0);
    EXPECT_EQ(toolbar->PopEvent(), "prev");
    EXPECT_EQ(toolbar->PopEvent(), "");
}

TEST_F(HistoryToolbarTest, LockingSparesModeAndCloseAndHalvesTheOthers) {
    const ref_ptr<AvgHistoryToolbar> toolbar = Hung({"prev", "mode", "close", "load"});
    toolbar->LockButtons(true);
    Frame();
    const std::uint8_t locked[] = {127, 255, 255, 127};
    for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(toolbar->GetButtons()[n]->GetOpacity(), locked[n]) << n;
    ClickEntry(0);
    EXPECT_EQ(toolbar->PopEvent(), "") << "a locked button takes no click";
    ClickEntry(1);
    // The first event is "mode", so the click on the locked "prev" was not queued ahead of it.
    EXPECT_EQ(toolbar->PopEvent(), "mode");

    toolbar->LockButtons(false);
    Frame();
    for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(toolbar->GetButtons()[n]->GetOpacity(), 255) << n;
    ClickEntry(0);
    EXPECT_EQ(toolbar->PopEvent(), "prev");
}

TEST_F(HistoryToolbarTest, HidingReachesTheBackgroundAndButtonsButNotTheToolbar) {
    const ref_ptr<AvgHistoryToolbar> toolbar = Hung({"prev"});
    toolbar->SetVisible(false);
    EXPECT_TRUE(toolbar->GetBackground()->IsVisible()) << "from the next frame on";
    Frame();
    EXPECT_FALSE(toolbar->GetBackground()->IsVisible());
    EXPECT_FALSE(toolbar->GetButtons()[0]->IsVisible());
    // The toolbar itself stays visible, so IsVisible on it does not tell whether it is hidden; ask
    // the background or a button.
    EXPECT_TRUE(toolbar->IsVisible());
    toolbar->SetVisible(true);
    Frame();
    EXPECT_TRUE(toolbar->GetButtons()[0]->IsVisible());
}

TEST_F(HistoryToolbarTest, NamesReachTheFirstButtonOfThatNameForEnableAndFlashOnly) {
    const ref_ptr<AvgHistoryToolbar> toolbar = Hung({"load", "load", "Load"});
    toolbar->SetButtonEnable("load", false);
    EXPECT_FALSE(toolbar->GetButtons()[0]->IsEnable());
    EXPECT_TRUE(toolbar->GetButtons()[1]->IsEnable());
    EXPECT_TRUE(toolbar->GetButtons()[2]->IsEnable());
    // A prefix must not match: if "loa" reached "load", button 0 would be enabled again here.
    toolbar->SetButtonEnable("loa", true);
    EXPECT_FALSE(toolbar->GetButtons()[0]->IsEnable());
    toolbar->FlashButton("load");
    EXPECT_TRUE(toolbar->GetButtons()[0]->IsHighlighting());
    EXPECT_FALSE(toolbar->GetButtons()[1]->IsHighlighting());
    // Unlike the calls by name, locking also reaches the second "load".
    toolbar->LockButtons(true);
    EXPECT_TRUE(toolbar->GetButtons()[0]->IsInputLocked());
    EXPECT_TRUE(toolbar->GetButtons()[1]->IsInputLocked());

    toolbar->LockButtons(false);
    toolbar->SetButtonEnable("load", true);
    ClickEntry(1);
    EXPECT_EQ(toolbar->PopEvent(), "load");
}

TEST_F(HistoryToolbarTest, AFlashShowsOnFocusForAHundredMillisecondsAndOneFrameMore) {
    const ref_ptr<AvgHistoryToolbar> toolbar = Hung({"next"});
    AvgHistoryToolbarButton& button = *toolbar->GetButtons()[0];
    clock->SetTime(1000);
    toolbar->FlashButton("next");
    // Each look tells the frame step when the next is due, so quiet frames
    // between do not hold the highlight longer.
    struct Step {
        std::uint32_t time;
        std::int32_t look;
        std::uint32_t dueInMs;
    };
    // Look 3 is the fourth picture of the strip, "on focus", and 0 is "off". The flash begun at
    // 1000 is due to change at 1000 + 100 + 1 = 1101, so 1050 asks for a frame in 51 ms and 1100
    // for one in 1 ms. At 1101 the highlight is given a last time with 0 ms, and the look after it
    // is plain.
    const Step idle[] = {{1050, 3, 51}, {1100, 3, 1}, {1101, 3, 0}, {1102, 0, frame_activity::kNothingDue}};
    // Empties what earlier frames reported, so the first Take below sees just the look before it.
    frame_activity::Take();
    for (const Step& step : idle) {
        clock->SetTime(step.time);
        // GetStateIndex does more than read: it reports the due time and ends the flash, so it
        // must come before Take and be called once per step.
        EXPECT_EQ(button.GetStateIndex(0), step.look) << step.time;
        EXPECT_EQ(frame_activity::Take().dueInMs, step.dueInMs) << step.time;
    }

    // On a focused button the highlight waits for the plain look.
    clock->SetTime(2000);
    toolbar->FlashButton("next");
    clock->SetTime(2050);
    EXPECT_EQ(button.GetStateIndex(KLibUIButton::kStateFocus), 2);
    clock->SetTime(2300);
    EXPECT_EQ(button.GetStateIndex(KLibUIButton::kStateFocus), 2);
    // At 2300 the 100 ms are long over, yet the first plain look still gives 3 and so uses the
    // flash up; these two checks cannot be swapped.
    EXPECT_EQ(button.GetStateIndex(0), 3) << "one frame once it is plain again";
    EXPECT_EQ(button.GetStateIndex(0), 0);
}

}  // namespace
