// Picture buttons under the real root job, driven by a scripted mouse: the
// focus glow under the pointer, the click that latches the on state, the
// double click queued as an event, and the auto-play button's requests.
#include <gtest/gtest.h>

#include "tests/ui/button_pictures.h"
#include "tests/ui/fake_sc_player.h"
#include "tests/ui/ui_frame_fixture.h"
#include "scenario/scenario_player.h"
#include "ui/text_window_button.h"

namespace picture_button_input_test {

class PictureButtonProbe final : public AVGPtButton {
public:
    using AVGPtButton::AVGPtButton;
    KLibSpriteBg* Main() { return m_main.Get(); }
    KLibSpriteBg* Overlay() { return m_overlay.Get(); }
};

constexpr std::uint32_t kLeftDown = 0x1;
constexpr std::uint32_t kLeftUp = 0x2;
constexpr std::uint32_t kLeftDoubleClick = 0x4;

class PictureButtonInputTest : public UiFrameFixture {
protected:
    PictureButtonInputTest() { SetScenarioPlayerForTests(player.Get()); }
    ~PictureButtonInputTest() override { SetScenarioPlayerForTests(nullptr); }

    // Hangs the button at (100, 100) and moves the pointer over it.
    void Hang(KLibUIButton& button) {
        button.SetPositionXYZ(100, 100, 0);
        root->AddChild(&button, 0);
        Frame();
        MovePointer(110, 105);
        Frame();
    }
    void Click(std::uint32_t down) {
        mouse->leftBits = down;
        Frame();
        mouse->leftBits = kLeftUp;
        Frame();
    }

    ref_ptr<IKBg> picture = MakeStateStrip(30, 20, {{"off"}, {"on"}, {"off focus", "add"}});
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
};

TEST_F(PictureButtonInputTest, GlowUnderThePointerClickLatchesDoubleClickQueuesOneEvent) {
    auto button = ref_ptr<PictureButtonProbe>::New(picture.Get(), "", 0, true);
    Hang(*button);
    EXPECT_TRUE(button->Overlay()->IsVisible());
    EXPECT_RECT(Shown(*button->Overlay()).source, (KLibRect{60, 0, 90, 20}));
    EXPECT_RECT(Shown(*button->Main()).source, (KLibRect{0, 0, 30, 20}));

    Click(kLeftDown);
    EXPECT_TRUE(button->IsOn());
    EXPECT_EQ(button->PopEvent(), 0);  // the first click of a pair only latches
    EXPECT_RECT(Shown(*button->Main()).source, (KLibRect{30, 0, 60, 20}));
    EXPECT_FALSE(button->Overlay()->IsVisible());  // on with focus: no glow of its own

    button->SetOn(false);
    Click(kLeftDoubleClick | kLeftDown);
    EXPECT_EQ(button->PopEvent(), 1);
    EXPECT_EQ(button->PopEvent(), 0);
    EXPECT_TRUE(button->IsOn());
}

TEST_F(PictureButtonInputTest, AutoPlayButtonPostsOncePerPressAndFollowsTheState) {
    player->system->SetLong("avg/auto_play/state", 1);
    ref_ptr<AVG_TextWindowMenuBtn> button = CreateTextWindowButton(picture.Get(), "auto");
    Hang(*button);
    EXPECT_TRUE(button->IsOn());
    EXPECT_TRUE(player->requests.empty());

    Click(kLeftDown);  // acts when the press begins
    ASSERT_EQ(player->requests.size(), 1u);
    EXPECT_EQ(player->requests[0].first, "autoplay_end");
    Frame();
    EXPECT_TRUE(button->IsOn());  // auto-play still runs until the request is served

    player->system->SetLong("avg/auto_play/state", 0);
    Frame();
    EXPECT_TRUE(button->IsOff());
    Frame();
    EXPECT_EQ(player->requests.size(), 1u);
}

}  // namespace picture_button_input_test
