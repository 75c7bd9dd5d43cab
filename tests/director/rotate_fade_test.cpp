// The rotating transition: the angles, scales and opacity over its
// progress, the flag word's choice of spinning, zooming and still pictures,
// and the end state.
#include <gtest/gtest.h>

#include <cmath>

#include "director/transitions/sf_rotate_fade.h"
#include "tests/director/transition_test_support.h"

namespace rotate_fade_test {

using namespace transition_test;

constexpr float kPi = 3.141592f;

// Progress just over 0.5 (L = 500): 1 - ((2929 - 10000) / 10000)^2.
constexpr std::uint32_t kHalfTotal = 10000;
constexpr std::uint32_t kHalfElapsed = 2929;

TEST(RotateFadeTest, ProgressIsAQuadraticEaseOut) {
    auto fade = ref_ptr<SfRotateFade>::New(0x11, 0.5f);
    for (auto [elapsed, expected] : {std::pair{0u, 0.0f}, {250u, 1.0f - 0.75f * 0.75f}, {1000u, 1.0f}}) {
        fade->Step(1000, elapsed, nullptr);
        EXPECT_FLOAT_EQ(fade->GetProgress(), expected) << elapsed;
    }
    fade->Step(kHalfTotal, kHalfElapsed, nullptr);
    EXPECT_EQ(static_cast<std::int32_t>(fade->GetProgress() * 1000.0f), 500);
}

TEST(RotateFadeTest, HalfWayTheAnglesScalesAndOpacityFollowTheirCurves) {
    auto fade = ref_ptr<SfRotateFade>::New(0x33, 1.0f);
    fade->Step(kHalfTotal, kHalfElapsed, nullptr);
    const SfRotateFade::Pose pose = fade->PoseOf(fade->GetProgress());
    const float largest = 1.0f * kPi * 2.0f;
    EXPECT_FLOAT_EQ(pose.oldAngle, largest * (1.0f - std::cos(500.0f / 1200.0f * kPi * 0.5f)));
    EXPECT_FLOAT_EQ(pose.newAngle, largest * 0.25f);
    EXPECT_FLOAT_EQ(pose.oldScale, 2.0f - std::cos(kPi / 4.0f));
    EXPECT_FLOAT_EQ(pose.newScale, 1.25f);
    EXPECT_EQ(pose.newOpacity, 127);

    // Bit 4 turns both the other way; no turns, no angles.
    const SfRotateFade::Pose reversed = SfRotateFade(0x37, 1.0f).PoseOf(fade->GetProgress());
    EXPECT_EQ(reversed.oldAngle, -pose.oldAngle);
    EXPECT_EQ(reversed.newAngle, -pose.newAngle);
    const SfRotateFade::Pose still = SfRotateFade(0x33, 0.0f).PoseOf(fade->GetProgress());
    EXPECT_EQ(still.oldAngle, 0.0f);
    EXPECT_EQ(still.newAngle, 0.0f);
    EXPECT_EQ(still.oldScale, pose.oldScale);

    const SfRotateFade::Pose start = SfRotateFade(0x11, 0.5f).PoseOf(0.0f);
    EXPECT_FLOAT_EQ(start.newAngle, kPi);
    EXPECT_EQ(start.newScale, 2.0f);
    EXPECT_EQ(start.oldScale, 1.0f);
    EXPECT_EQ(start.newOpacity, 0);
    const SfRotateFade::Pose end = SfRotateFade(0x11, 0.5f).PoseOf(1.0f);
    EXPECT_EQ(end.newAngle, 0.0f);
    EXPECT_EQ(end.newScale, 1.0f);
    EXPECT_EQ(end.oldScale, 2.0f);
    EXPECT_EQ(end.newOpacity, 255);
}

ref_ptr<IKBg> DrawnAt(std::int32_t flags, float turns, std::uint32_t total, std::uint32_t elapsed, IKBg& old,
                      IKBg& current) {
    auto fade = ref_ptr<SfRotateFade>::New(flags, turns);
    const KLibSize extent = *old.GetExtent();
    ref_ptr<IKBg> target = Solid(extent.width, extent.height, 0x0000FF);
    StartByHand(*fade, total, &old, &current);
    DrawAt(*fade, total, elapsed, *target, &current);
    return target;
}

TEST(RotateFadeTest, AtTheEndTheNewPictureCoversTheTargetWhateverTheFlags) {
    ref_ptr<IKBg> old = Gradient(64, 36, 1);
    ref_ptr<IKBg> current = Gradient(64, 36, 2);
    for (std::int32_t flags : {0x00, 0x11, 0x12, 0x33, 0x37, 0x20, 0x41})
        EXPECT_TRUE(SameColours(*current, *DrawnAt(flags, 0.5f, 1000, 1000, *old, *current))) << flags;
}

TEST(RotateFadeTest, AtTheStartTheOldPictureShowsUnlessItSpins) {
    ref_ptr<IKBg> old = Gradient(64, 36, 1);
    ref_ptr<IKBg> current = Gradient(64, 36, 2);
    // The new picture is transparent at the start; a still or zooming old
    // picture is at its normal size.
    for (std::int32_t flags : {0x11, 0x10, 0x01, 0x21})
        EXPECT_TRUE(SameColours(*old, *DrawnAt(flags, 0.5f, 1000, 0, *old, *current))) << flags;
}

// Half way with flags 0x12: the old picture turned and grown (no plain copy
// of it), the new one zoomed without turning: the zoomed new picture's
// centre row runs left to right as its own does.
TEST(RotateFadeTest, ThePictureThatOnlyZoomsKeepsItsOrientation) {
    ref_ptr<IKBg> old = Solid(64, 36, 0x000000);
    ref_ptr<IKBg> current = Gradient(64, 36, 2);
    ref_ptr<IKBg> target = DrawnAt(0x12, 0.5f, kHalfTotal, kHalfElapsed, *old, *current);
    // The new picture at scale 1.25 and opacity 127 over black: its red
    // channel still rises from left to right along a row.
    std::uint32_t previous = 0;
    for (std::int32_t x = 4; x < 60; x += 4) {
        const std::uint32_t red = (At(*target, x, 10) >> 16) & 0xFF;
        EXPECT_GE(red, previous) << x;
        previous = red;
    }
}

}  // namespace rotate_fade_test
