// The zooming transition: the camera's interpolated placement on the
// logical screen, the cross-fade of two plane pictures, the pure zoom of one,
// and the clear.
#include <gtest/gtest.h>

#include "director/transitions/sf_zoom_fade.h"
#include "kernel/logical_screen.h"
#include "tests/director/transition_test_support.h"

namespace {

using namespace transition_test;

// The logical screen is set to 64 x 36, the size of the test pictures, so a picture at scale 1 and
// offset 0 covers it exactly. The size is global state, so it is set back to an empty one after
// each test.
class ZoomFadeTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogicalScreenSizeForTesting(KLibSize{64, 36}); }
    void TearDown() override { SetLogicalScreenSizeForTesting(KLibSize{}); }

    // Uses one scale for both axes. An empty picture describes a side of the transition that has
    // nothing to draw.
    static SfZoomFade::PlaneView View(std::int32_t x, std::int32_t y, float scale, const ref_ptr<IKBg>& picture) {
        SfZoomFade::PlaneView view;
        view.x = x;
        view.y = y;
        view.scaleX = scale;
        view.scaleY = scale;
        view.picture = picture;
        return view;
    }
};

TEST_F(ZoomFadeTest, ProgressIsACosineEaseInOut) {
    auto fade = ref_ptr<SfZoomFade>::New(SfZoomFade::PlaneView{}, SfZoomFade::PlaneView{});
    fade->Step(1000, 0, nullptr);
    EXPECT_EQ(fade->GetProgress(), 0.0f);
    fade->Step(1000, 500, nullptr);
    // Half of the 1000 ms gives a progress of one half. Scaling and cutting to an integer drops
    // whatever the float holds beyond the fourth decimal.
    EXPECT_EQ(static_cast<std::int32_t>(fade->GetProgress() * 10000.0f), 5000);
    fade->Step(1000, 1000, nullptr);
    EXPECT_EQ(fade->GetProgress(), 1.0f);
}

TEST_F(ZoomFadeTest, PositionsAndScalesAreInterpolated) {
    ref_ptr<IKBg> picture = Gradient(64, 36, 1);
    auto fade = ref_ptr<SfZoomFade>::New(View(0, 0, 1.0f, picture), View(100, -50, 2.0f, picture));
    const KLibSize current{64, 36};
    const KLibSize screen{1920, 1080};
    // PlacementOf works from the sizes passed in, so the fixture's small screen plays no part
    // here. Halfway between the scales 1 and 2 is 1.5, which makes 64 x 36 into 96 x 54.
    const SfZoomFade::Placement half = fade->PlacementOf(0.5f, current, screen);
    EXPECT_EQ(half.size.width, 96);
    EXPECT_EQ(half.size.height, 54);
    // Screen centre, less half the drawn size, plus the interpolated offset: 960 - 48 + 50 = 962
    // across and 540 - 27 - 25 = 488 down.
    EXPECT_EQ(half.x, 960 - 48 + 50);
    EXPECT_EQ(half.y, 540 - 27 - 25);
    // Half of 255 is 127.5, cut to 127.
    EXPECT_EQ(half.toOpacity, 127);
    const SfZoomFade::Placement start = fade->PlacementOf(0.0f, current, screen);
    EXPECT_EQ(start.x, 960 - 32);
    EXPECT_EQ(start.size.width, 64);
    EXPECT_EQ(start.toOpacity, 0);
    const SfZoomFade::Placement end = fade->PlacementOf(1.0f, current, screen);
    // At scale 2 the picture is 128 x 72, so 64 and 36 are taken off the centre before the full
    // offset of 100 and -50 is added.
    EXPECT_EQ(end.x, 960 - 64 + 100);
    EXPECT_EQ(end.y, 540 - 36 - 50);
    EXPECT_EQ(end.toOpacity, 255);
    // Without a from picture the to picture is opaque throughout.
    auto alone = ref_ptr<SfZoomFade>::New(View(0, 0, 1.0f, {}), View(0, 0, 2.0f, picture));
    EXPECT_EQ(alone->PlacementOf(0.0f, current, screen).toOpacity, 255);
    EXPECT_EQ(alone->PlacementOf(0.5f, current, screen).toOpacity, 255);
}

// Target and old picture get colours that no test draws, so a pixel the fade leaves untouched
// stands out. The fade is started anew on each call, which lets one object be drawn at several
// times of its 1000 ms.
ref_ptr<IKBg> DrawnAt(SfZoomFade& fade, std::uint32_t elapsed, IKBg& current) {
    ref_ptr<IKBg> target = Solid(64, 36, 0x445566);
    ref_ptr<IKBg> old = Solid(64, 36, 0x778899);
    StartByHand(fade, 1000, old.Get(), &current);
    DrawAt(fade, 1000, elapsed, *target, &current);
    return target;
}

TEST_F(ZoomFadeTest, TwoPicturesInPlaceCrossFadeOverTheScreen) {
    ref_ptr<IKBg> from = Solid(64, 36, 0x000000);
    ref_ptr<IKBg> to = Solid(64, 36, 0xFEFEFE);
    auto fade = ref_ptr<SfZoomFade>::New(View(0, 0, 1.0f, from), View(0, 0, 1.0f, to));
    EXPECT_TRUE(SameColours(*from, *DrawnAt(*fade, 0, *to)));
    ref_ptr<IKBg> half = DrawnAt(*fade, 500, *to);
    // A sparse grid is enough for plain colours. All three channels are equal, so the low byte
    // speaks for them: 0xFE is 254, and half of that is 127, with 2 allowed for rounding in the
    // blend.
    for (std::int32_t y = 0; y < 36; y += 5)
        for (std::int32_t x = 0; x < 64; x += 7) EXPECT_NEAR(static_cast<int>(At(*half, x, y) & 0xFF), 127, 2);
    EXPECT_TRUE(SameColours(*to, *DrawnAt(*fade, 1000, *to)));
}

TEST_F(ZoomFadeTest, OnePictureZoomsAboutTheScreenCentreOpaque) {
    // Smooth ramps, so that filtering changes little.
    ref_ptr<IKBg> picture = Blank(64, 36);
    // Red rises by 3 a column to 189 and green by 5 a row to 175, so neither overflows its byte.
    // Blue stays 0.
    for (std::int32_t y = 0; y < 36; ++y)
        for (std::int32_t x = 0; x < 64; ++x) At(*picture, x, y) = static_cast<std::uint32_t>(x * 3 << 16 | y * 5 << 8);
    auto fade = ref_ptr<SfZoomFade>::New(View(0, 0, 1.0f, {}), View(0, 0, 2.0f, picture));
    EXPECT_TRUE(SameColours(*picture, *DrawnAt(*fade, 0, *picture)));
    // At the end twice the size: the screen shows the middle half.
    ref_ptr<IKBg> end = DrawnAt(*fade, 1000, *picture);
    // The outermost two pixels are left out of the comparison.
    for (std::int32_t y = 2; y < 34; y += 4)
        for (std::int32_t x = 2; x < 62; x += 4) {
            // The doubled picture is 128 x 72 and centred, so it starts at -32, -18. Screen column
            // x therefore shows source column (x + 32) / 2 = 16 + x / 2; column 10 shows 21. Rows
            // work the same way with 9.
            const std::uint32_t source = At(*picture, 16 + x / 2, 9 + y / 2);
            for (int shift : {16, 8})
                EXPECT_NEAR(static_cast<int>((At(*end, x, y) >> shift) & 0xFF), static_cast<int>((source >> shift) & 0xFF), 6)
                    << x << "," << y;
        }
}

TEST_F(ZoomFadeTest, WhatThePlanesDoNotCoverIsClearedToTransparentBlack) {
    ref_ptr<IKBg> picture = Solid(64, 36, 0xFFFFFF);
    // Half size: a border of a quarter of the screen on each side.
    auto fade = ref_ptr<SfZoomFade>::New(View(0, 0, 0.5f, {}), View(0, 0, 0.5f, picture));
    // At half size the picture is 32 x 18 and covers columns 16 to 47 and rows 9 to 26. The first
    // two points below lie in the border, the third inside the picture.
    ref_ptr<IKBg> target = DrawnAt(*fade, 500, *picture);
    // The border is compared with all four bytes, since the clear must leave the top byte 0 as
    // well. Inside the picture only the colour bytes count.
    EXPECT_EQ(At(*target, 2, 2), 0u);
    EXPECT_EQ(At(*target, 60, 33), 0u);
    EXPECT_EQ(At(*target, 32, 18) & 0xFFFFFF, 0xFFFFFFu);
    // No to picture: nothing but the clear.
    auto empty = ref_ptr<SfZoomFade>::New(View(0, 0, 1.0f, picture), View(0, 0, 1.0f, {}));
    // The from picture is not faded against the emptiness: halfway through, it still shows in full
    // white.
    ref_ptr<IKBg> cleared = DrawnAt(*empty, 500, *picture);
    EXPECT_EQ(At(*cleared, 10, 10) & 0xFFFFFF, 0xFFFFFFu);  // the from picture still shows
    auto nothing = ref_ptr<SfZoomFade>::New(View(0, 0, 1.0f, {}), View(0, 0, 1.0f, {}));
    ref_ptr<IKBg> black = DrawnAt(*nothing, 500, *picture);
    for (std::int32_t y = 0; y < 36; ++y)
        for (std::int32_t x = 0; x < 64; ++x) ASSERT_EQ(At(*black, x, y), 0u);
}

}  // namespace
