// The slider: snapping and the thumb's place as plain arithmetic, then
// presses by keyboard and pointer under the real root job with scripted
// input, their flags and the parts the thumb shows.
#include "ui/basic_slider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/input.h"
#include "tests/ui/ui_frame_fixture.h"

namespace basic_slider_test {

ref_ptr<KLibSpriteParts> Parts(std::int32_t width, std::int32_t height) {
    auto parts = ref_ptr<KLibSpriteParts>::New();
    parts->SetSize(width, height);
    return parts;
}

// 200 x 20 without a track, a thumb of 20 x 20, range 0 to 100 by 10.
ref_ptr<KLibBasicSlider> MakeSlider(bool pageStep = false, float minimum = 0, float maximum = 100) {
    ref_ptr<KLibSpriteParts> thumb = Parts(20, 20);
    auto slider = ref_ptr<KLibBasicSlider>::New(nullptr, thumb.Get(), pageStep);
    slider->SetSize(200, 20);
    slider->SetRangeX(minimum, maximum, 10.0f);
    return slider;
}

struct SnapCase {
    float minimum, maximum, value, expected;
};

TEST(BasicSliderValues, SnapToTheStepGridWithinTheRange) {
    const SnapCase cases[] = {{0, 100, 44, 40},  {0, 100, 45, 50},  {0, 100, -3, 0},  {0, 100, 250, 100},
                              {100, 0, 44, 40},  {100, 0, 45, 50},  {100, 0, 250, 100}, {5, 5, 7, 5}};
    for (const SnapCase& c : cases) {
        ref_ptr<KLibBasicSlider> slider = MakeSlider(false, c.minimum, c.maximum);
        slider->SetValueX(c.value);
        EXPECT_FLOAT_EQ(slider->GetValueXf(), c.expected) << c.minimum << ".." << c.maximum << " " << c.value;
    }
}

TEST(BasicSliderValues, TheThumbTravelsInTheTrackAndAnInactiveAxisStaysAtZero) {
    ref_ptr<KLibBasicSlider> slider = MakeSlider();
    slider->SetValueX(50.0f);
    EXPECT_EQ(slider->GetThumbRect().left, 90);
    EXPECT_EQ(slider->GetThumbRect().right, 110);
    EXPECT_EQ(slider->GetThumbRect().top, 0);  // no vertical range
    EXPECT_FLOAT_EQ(slider->NormToPixelX(0.5f), 90.0f);
    // A track without room for the thumb: every offset is the start.
    const KLibRect narrow{0, 0, 20, 20};
    slider->SetTrackRect(&narrow);
    EXPECT_FLOAT_EQ(slider->PixelToNormX(35.0f), 0.0f);
    // The integer range turns a step of 0 into 1.
    slider->SetRangeY(0, 10, 0);
    std::int32_t step = 0;
    slider->GetRangeY(nullptr, nullptr, &step);
    EXPECT_EQ(step, 1);
}

TEST(BasicSliderValues, ATrackGivesItsSizeAndSetSizeThenChangesNothing) {
    ref_ptr<KLibSpriteParts> track = Parts(300, 30);
    auto slider = ref_ptr<KLibBasicSlider>::New(track.Get(), nullptr, false);
    slider->SetSize(10, 10);
    EXPECT_EQ(slider->GetSizePtr()->width, 300);
    EXPECT_EQ(slider->GetTrackRect().right, 300);
    EXPECT_EQ(slider->GetTrackRect().bottom, 30);
}

constexpr std::uint32_t kDown = 0x111;
constexpr std::uint32_t kHeld = 0x100;

// One frame of input for the slider at (100, 100).
struct Input {
    std::int32_t pointerX = 110;  // screen x; y stays over the slider
    std::uint32_t left = 0;
    std::uint32_t enter = 0;
    std::uint32_t escape = 0;
    std::uint32_t right = 0;
    std::uint32_t shift = 0;
};

struct Script {
    const char* name;
    bool pageStep;
    float minimum, maximum;
    std::vector<Input> frames;
    std::vector<std::uint32_t> flags;  // each frame's state flags
    float value;                       // after the last frame
};

void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

class BasicSliderTest : public UiFrameFixture, public ::testing::WithParamInterface<Script> {
protected:
    ref_ptr<KLibBasicSlider> Place(const Script& script) {
        ref_ptr<KLibBasicSlider> slider = MakeSlider(script.pageStep, script.minimum, script.maximum);
        slider->SetPageX(30.0f);
        slider->SetValueX(script.minimum < script.maximum ? 20.0f : 80.0f);
        slider->SetPositionXYZ(100, 100, 0);
        const KLibJob::NavigationRecord record;
        slider->SetNavigation(&record);
        root->AddChild(slider.Get(), 0);
        return slider;
    }
    void Play(const Input& input) {
        if (input.pointerX != mouse->position.x) MovePointer(input.pointerX, 110);
        mouse->leftBits = input.left;
        keyboard->actions[kActionEnter] = input.enter;
        keyboard->actions[kActionEscape] = input.escape;
        keyboard->actions[kActionRight] = input.right;
        keyboard->actions[0x10] = input.shift;
        Frame();
    }
};

TEST_P(BasicSliderTest, PressesMoveAndRestoreTheValue) {
    const Script& script = GetParam();
    ref_ptr<KLibBasicSlider> slider = Place(script);
    std::vector<std::uint32_t> flags;
    for (const Input& input : script.frames) {
        Play(input);
        flags.push_back(slider->GetStateFlags());
    }
    EXPECT_EQ(flags, script.flags);
    EXPECT_FLOAT_EQ(slider->GetValueXf(), script.value);
}

const Input kHover{};
const Input kReturn{110, 0, kDown};

INSTANTIATE_TEST_SUITE_P(
    Scripts, BasicSliderTest,
    ::testing::Values(
        Script{"ReturnArrowsReturn", false, 0, 100,
               {kHover, kReturn, {110, 0, 0, 0, 0x110}, {110, 0, kDown}},
               {0x1100, 0x110, 0x10120, 0x160}, 30},
        Script{"ShiftMovesFiveSteps", false, 0, 100,
               {kHover, kReturn, {110, 0, 0, 0, 0x110, kHeld}},
               {0x1100, 0x110, 0x10120}, 70},
        Script{"ShiftMovesAPageWithTheSwitch", true, 0, 100,
               {kHover, kReturn, {110, 0, 0, 0, 0x110, kHeld}},
               {0x1100, 0x110, 0x10120}, 50},
        Script{"RightLowersAnInvertedRange", false, 100, 0,
               {kHover, kReturn, {110, 0, 0, 0, 0x110}},
               {0x1100, 0x110, 0x10120}, 70},
        Script{"EscHeldCancels", false, 0, 100,
               {kHover, kReturn, {110, 0, 0, 0, 0x110}, {110, 0, 0, kHeld}},
               {0x1100, 0x110, 0x10120, 0x101E0}, 20},
        // The press point does not move the thumb; the next frame's pointer
        // does: (250 - 100 - 10) / 180 of the range, snapped to 80.
        Script{"ADragFollowsThePointerSnapped", false, 0, 100,
               {kHover, {110, 0x1}, {250}, {250, 0x2}},
               {0x1100, 0x111, 0x10121, 0x161}, 80},
        Script{"ALostCaptureRestoresTheValue", false, 0, 100,
               {kHover, {110, 0x1}, {250}, {250, 0x10}},
               {0x1100, 0x111, 0x10121, 0x101E1}, 20}),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

TEST_F(BasicSliderTest, TheThumbShowsThePressAndTheTrackTheFocus) {
    ref_ptr<KLibSpriteParts> track = Parts(200, 20);
    ref_ptr<KLibSpriteParts> thumb = Parts(20, 20);
    auto slider = ref_ptr<KLibBasicSlider>::New(track.Get(), thumb.Get(), false);
    slider->SetRangeX(0, 100, 10);
    slider->SetPositionXYZ(100, 100, 0);
    root->AddChild(slider.Get(), 0);
    Frame();
    EXPECT_TRUE(thumb->HasPart("off"));
    EXPECT_FALSE(thumb->HasPart("focus"));
    MovePointer(110, 110);
    Frame();
    Frame();
    EXPECT_TRUE(thumb->HasPart("focus") && thumb->HasPart("off"));
    EXPECT_TRUE(track->HasPart("focus") && track->HasPart("off"));
    mouse->leftBits = 0x1;
    Frame();
    // The press runs from the next frame on; the thumb shows it after that.
    Frame();
    Frame();
    EXPECT_TRUE(thumb->HasPart("focus") && thumb->HasPart("on"));
    // Leaving the tree during the press gives the lock back silently.
    slider->Detach();
    Frame();
    EXPECT_EQ(root->GetFocusLock(), nullptr);
}

}  // namespace basic_slider_test
