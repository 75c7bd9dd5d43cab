// The raster transition against a model of its row shifts: the old rows'
// growing wave with its black gaps, the new scene's settling wave and
// opacity, and the white flash.
#include <gtest/gtest.h>

#include <cmath>

#include "director/transitions/sf_raster_fade.h"
#include "tests/director/transition_test_support.h"

namespace raster_fade_test {

using namespace transition_test;

constexpr float kPi = 3.141592f;

// The old rows' amplitude at a level: rising as 1 - cos, whole at the end.
std::int32_t ModelOldAmplitude(std::int32_t amplitude, float level) {
    // Progress counts in thousandths of a level, so level 127.5 becomes 127500. The clamp holds
    // levels outside 0 to 255 at the ends of the curve.
    const std::int32_t progress = std::min(std::max(static_cast<std::int32_t>(level * 1000.0f), 0), 255000);
    const float c = static_cast<float>(progress) / 255000.0f;
    // An amplitude of 40 at level 204 has c = 0.8 and gives 40 x (1 - 0.309) = 27.6, cut to 27.
    // The last level needs its own case: kPi is a little short of pi, so the cosine there stays
    // just above zero and the cut would turn 40 into 39.
    return progress >= 255000 ? amplitude : static_cast<std::int32_t>(amplitude * (1.0f - std::cos(c * kPi * 0.5f)));
}

// Row k's shift (k from the bottom, of h rows) for a row amplitude:
// amplitude x wave x row factor.
std::int32_t ModelShift(std::int32_t amplitude, std::uint32_t elapsed, float period, float wavelength, std::int32_t k,
                        std::int32_t h) {
    // The wave makes one full turn every `period` milliseconds. Period and wavelength are both
    // divisors in this model, so callers must not pass zero for either.
    const float phase = static_cast<float>(elapsed) / period * kPi * 2.0f;
    // Odd rows get an extra half turn, which flips the sign of the sine and sends neighbouring
    // rows opposite ways.
    const float wave = std::sin(static_cast<float>(k) / wavelength * kPi * 2.0f + phase + ((k % 2) ? kPi : 0.0f));
    const float share = static_cast<float>(k) / static_cast<float>(h);
    // The row factor rises from 0.1 at the bottom row to about 0.975 at k = 35 of 36. The cast
    // cuts towards zero, so an offset of less than one pixel moves nothing in either direction.
    return static_cast<std::int32_t>(static_cast<float>(amplitude) * wave * ((1.0f - share) * 0.1f + share));
}

// Row r of the old picture moved by `shift`, the uncovered part black.
void ExpectShiftedRow(IKBg& old, IKBg& target, std::int32_t r, std::int32_t shift) {
    const std::int32_t w = old.GetExtent()->width;
    for (std::int32_t x = 0; x < w; ++x) {
        const std::int32_t from = x - shift;
        // A positive shift moves the row right: with shift 3, columns 0 to 2 would read from -3 to
        // -1 and must be black, and column 3 shows old column 0. The top byte is masked off
        // because just the colour is compared.
        const std::uint32_t expected = from >= 0 && from < w ? At(old, from, r) & 0xFFFFFF : 0;
        // A failed ASSERT leaves this helper but not the calling test, so a caller's loop goes on
        // and a wrong row reports its first bad pixel.
        ASSERT_EQ(At(target, x, r) & 0xFFFFFF, expected) << "row " << r << " x " << x << " shift " << shift;
    }
}

ref_ptr<IKBg> EmptyPicture() {
    // The picture gets no size or pixels here. Passed as the new scene, it leaves nothing to cover
    // the old rows.
    ref_ptr<IKBg> picture = ref_ptr<KLibBg>::New();
    return picture;
}

TEST(RasterFadeTest, AtTheStartTheOldPictureStandsStillAndTheNewSceneIsInvisible) {
    // The arguments are the wave's period in milliseconds, its wavelength in rows, the old rows'
    // amplitude and the new rows' amplitude, as the model comparisons below use them.
    auto fade = ref_ptr<SfRasterFade>::New(1500, 150, 500, 64);
    ref_ptr<IKBg> old = Gradient(64, 36, 1);
    ref_ptr<IKBg> current = Gradient(64, 36, 2);
    ref_ptr<IKBg> target = Blank(64, 36);
    StartByHand(*fade, 1000, old.Get(), current.Get());
    DrawAt(*fade, 1000, 0, *target, current.Get());
    EXPECT_EQ(fade->GetLevel(), 0.0f);
    EXPECT_EQ(fade->Flash(), 0);
    EXPECT_TRUE(SameColours(*old, *target));
}

TEST(RasterFadeTest, AtTheEndTheNewSceneIsOpaqueAndUnshifted) {
    auto fade = ref_ptr<SfRasterFade>::New(1500, 150, 500, 64);
    ref_ptr<IKBg> old = Gradient(64, 36, 1);
    ref_ptr<IKBg> current = Gradient(64, 36, 2);
    ref_ptr<IKBg> target = Blank(64, 36);
    StartByHand(*fade, 1000, old.Get(), current.Get());
    // The old rows are at their full amplitude of 500 here, so an exact match also shows that none
    // of them comes through the new scene.
    DrawAt(*fade, 1000, 1000, *target, current.Get());
    EXPECT_EQ(fade->GetLevel(), 255.0f);
    EXPECT_TRUE(SameColours(*current, *target));
}

// Without a new scene the old rows show alone, shifted as the model says,
// the gap on the side each row's own shift opens.
struct WaveCase {
    const char* name;
    std::int32_t amplitude;
    std::uint32_t elapsed;  // of 1000
};

class RasterWaveTest : public ::testing::TestWithParam<WaveCase> {};

TEST_P(RasterWaveTest, OldRowsFollowTheModel) {
    const WaveCase& row = GetParam();
    auto fade = ref_ptr<SfRasterFade>::New(700, 20, row.amplitude, 30);
    ref_ptr<IKBg> old = Gradient(64, 36, 1);
    ref_ptr<IKBg> empty = EmptyPicture();
    // The grey start makes an unpainted gap visible: the model expects black there, so a pixel the
    // transition leaves alone fails the comparison.
    ref_ptr<IKBg> target = Solid(64, 36, 0x808080);
    StartByHand(*fade, 1000, old.Get(), empty.Get());
    DrawAt(*fade, 1000, row.elapsed, *target, empty.Get());
    // Added white would spoil the colour comparison. The cases use elapsed times of 800 and later,
    // levels of 204 and up, which lie past the flash's end at 192.
    ASSERT_EQ(fade->Flash(), 0);
    bool moved = false;
    for (std::int32_t k = 0; k < 36; ++k) {
        const std::int32_t shift =
            ModelShift(ModelOldAmplitude(row.amplitude, fade->GetLevel()), row.elapsed, 700, 20, k, 36);
        // Remembers whether the model moved any row, so that a wave of nothing but zero shifts
        // cannot pass for a moving case.
        moved |= shift != 0;
        // The model counts rows from the bottom and the picture from the top, hence 35 - k.
        ExpectShiftedRow(*old, *target, 35 - k, shift);
    }
    EXPECT_EQ(moved, row.amplitude != 0);
}

INSTANTIATE_TEST_SUITE_P(Amplitudes, RasterWaveTest,
                         ::testing::Values(WaveCase{"full", 40, 1000}, WaveCase{"reversed", -40, 1000},
                                           WaveCase{"lateRising", 40, 800}, WaveCase{"reversedLate", -40, 850},
                                           WaveCase{"still", 0, 900}),
                         [](const ::testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

// The new rows' shift by the model: a white column on black, over a still
// black old picture, shows where each row went.
TEST(RasterFadeTest, NewRowsSettleFromTheirFullAmplitudeEitherWay) {
    for (std::int32_t amplitude : {100, -100}) {
        auto fade = ref_ptr<SfRasterFade>::New(700, 20, 0, amplitude);
        ref_ptr<IKBg> old = Solid(64, 36, 0);
        ref_ptr<IKBg> current = Solid(64, 36, 0);
        // The column stands in the middle, so it has room to move either way without leaving the
        // picture.
        for (std::int32_t y = 0; y < 36; ++y) At(*current, 32, y) = 0xFFFFFF;
        ref_ptr<IKBg> target = Blank(64, 36);
        StartByHand(*fade, 1000, old.Get(), current.Get());
        DrawAt(*fade, 1000, 760, *target, current.Get());  // level 193.8: no flash
        ASSERT_EQ(fade->Flash(), 0);
        const std::int32_t progress = static_cast<std::int32_t>(fade->GetLevel() * 1000.0f);
        const float c = static_cast<float>(progress) / 255000.0f;
        // The new rows' curve runs the other way, from the whole amplitude at level 0 down to
        // nothing. Here c = 0.76, so 100 x (1 - 0.93) is cut to 7 and -100 to -7.
        const std::int32_t full = static_cast<std::int32_t>(amplitude * (1.0f - std::sin(c * kPi * 0.5f)));
        ASSERT_NE(full, 0);
        for (std::int32_t k = 0; k < 36; ++k) {
            const std::int32_t shift = ModelShift(full, 760, 700, 20, k, 36);
            const std::int32_t r = 35 - k;
            // The check asks for any brightness instead of full white, so it holds whatever
            // opacity the new scene has at this level.
            for (std::int32_t x = 0; x < 64; ++x)
                ASSERT_EQ((At(*target, x, r) & 0xFF) != 0, x == 32 + shift) << "row " << r << " x " << x;
        }
    }
}

TEST(RasterFadeTest, NeighbouringRowsMoveInOppositeDirections) {
    auto fade = ref_ptr<SfRasterFade>::New(1500, 150, 500, 64);
    fade->Step(1000, 300, nullptr);
    int checked = 0;
    for (std::int32_t k = 0; k + 1 < 200; ++k) {
        const float a = fade->WaveOf(k);
        const float b = fade->WaveOf(k + 1);
        // Near a zero crossing two neighbours may share a sign. One row advances the wave by 2 pi
        // / 150, about 0.042, while a value of 0.1 is about 0.1 away from the crossing, so the
        // rows that remain cannot straddle it.
        if (std::fabs(a) < 0.1f) continue;
        EXPECT_LT(a * b, 0.0f) << k;
        ++checked;
    }
    // Keeps the loop from passing by skipping nearly everything.
    EXPECT_GT(checked, 100);
}

TEST(RasterFadeTest, AZeroPeriodOrWavelengthGivesNoWave) {
    for (auto [period, wavelength] : {std::pair{0, 150}, {1500, 0}, {0, 0}}) {
        auto fade = ref_ptr<SfRasterFade>::New(period, wavelength, 500, 64);
        ref_ptr<IKBg> old = Gradient(64, 36, 1);
        ref_ptr<IKBg> empty = EmptyPicture();
        ref_ptr<IKBg> target = Blank(64, 36);
        StartByHand(*fade, 1000, old.Get(), empty.Get());
        DrawAt(*fade, 1000, 1000, *target, empty.Get());
        // The old amplitude is at its full 500 by now, so just a wave of exactly zero can keep the
        // old picture in place.
        for (std::int32_t k = 0; k < 36; ++k) EXPECT_EQ(fade->WaveOf(k), 0.0f);
        EXPECT_TRUE(SameColours(*old, *target)) << period << "," << wavelength;
    }
}

TEST(RasterFadeTest, TheFlashPeaksAtHalfTimeAndIsGoneFromLevel192) {
    auto fade = ref_ptr<SfRasterFade>::New(1500, 150, 500, 64);
    fade->Step(1000, 500, nullptr);
    EXPECT_EQ(fade->GetLevel(), 127.5f);
    EXPECT_EQ(fade->Flash(), 79);  // 80 x (1 - cos(127500 / 128000 x pi / 2))
    fade->Step(1000, 0, nullptr);
    EXPECT_EQ(fade->Flash(), 0);
    // With a total of 255 the level equals the elapsed time.
    fade->Step(255, 130, nullptr);  // level 130
    // The falling half counts from 0 at level 128 to 128000 at level 192. Level 130 gives 4000,
    // and 80 x cos(4000 / 128000 x pi / 2) = 79.9, cut to 79.
    const float h = static_cast<float>(static_cast<std::int32_t>((fade->GetLevel() - 128.0f) * 2000.0f));
    EXPECT_EQ(fade->Flash(), static_cast<std::uint8_t>(80.0f * std::cos(h / 128000.0f * kPi * 0.5f)));
    EXPECT_GT(fade->Flash(), 75);
    for (std::uint32_t elapsed : {192u, 200u, 255u}) {
        fade->Step(255, elapsed, nullptr);
        EXPECT_EQ(fade->Flash(), 0) << elapsed;
    }

    // Drawn: white added over the whole target.
    ref_ptr<IKBg> black = Solid(16, 8, 0);
    ref_ptr<IKBg> target = Blank(16, 8);
    StartByHand(*fade, 1000, black.Get(), black.Get());
    DrawAt(*fade, 1000, 500, *target, black.Get());
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 16; ++x) {
            const std::uint32_t pixel = At(*target, x, y) & 0xFFFFFF;
            EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 79, 1);
            // Multiplying by 0x010101 repeats the low byte in the three channels, so 0x4F must
            // give 0x4F4F4F: the flash may not tint the picture.
            EXPECT_EQ(pixel, (pixel & 0xFF) * 0x010101u);
        }
}

TEST(RasterFadeTest, ANewSceneShorterThanTheOldDrawsOnlyTheRowsItHas) {
    auto fade = ref_ptr<SfRasterFade>::New(700, 20, 40, 30);
    ref_ptr<IKBg> old = Gradient(64, 100, 1);
    ref_ptr<IKBg> current = Gradient(64, 40, 2);
    ref_ptr<IKBg> target = Blank(64, 100);
    StartByHand(*fade, 1000, old.Get(), current.Get());
    DrawAt(*fade, 1000, 1000, *target, current.Get());
    ASSERT_TRUE(SameColourRows(*current, *target, 0, 40));
    // Below the new scene's 40 rows the old ones stay visible at full amplitude. Their row factor
    // still counts over the old picture's 100 rows, so row 40 is k = 59 and row 99 is k = 0.
    for (std::int32_t r = 40; r < 100; ++r)
        ExpectShiftedRow(*old, *target, r, ModelShift(40, 1000, 700, 20, 99 - r, 100));
}

}  // namespace raster_fade_test
