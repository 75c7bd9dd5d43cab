// The focus-out filter: its tone curve, the disc average against the direct
// definition on random pictures of every small size and level, and the
// cases the curve and the disc make plain.
#include <gtest/gtest.h>

#include <random>

#include "director/blur/bg_filter.h"
#include "tests/director/transition_test_support.h"

namespace {

using namespace transition_test;

// Every disc offset inside the picture, tone-mapped, summed, divided.
ref_ptr<IKBg> DirectDefinition(IKBg& source, std::int32_t level) {
    // The level must be 1 or more. With 0 or a negative level no offset passes the tests below,
    // count stays 0 and the division fails.
    const KLibSize extent = *source.GetExtent();
    ref_ptr<IKBg> out = Blank(extent.width, extent.height);
    for (std::int32_t y = 0; y < extent.height; ++y)
        for (std::int32_t x = 0; x < extent.width; ++x) {
            std::uint32_t sums[3] = {0, 0, 0};
            std::uint32_t count = 0;
            for (std::int32_t dy = -level; dy <= level; ++dy)
                for (std::int32_t dx = -level; dx <= level; ++dx) {
                    // The edge is left out: level 1 keeps the centre alone, level 2 keeps the 3 x
                    // 3 block of 9 pixels, level 7 keeps 145.
                    if (dx * dx + dy * dy >= level * level) continue;
                    const std::int32_t sx = x + dx;
                    const std::int32_t sy = y + dy;
                    // Offsets outside are skipped and not counted, so the divisor shrinks at the
                    // border: at level 2 a corner of a large picture averages 4 pixels, not 9.
                    if (sx < 0 || sy < 0 || sx >= extent.width || sy >= extent.height) continue;
                    ++count;
                    for (int c = 0; c < 3; ++c)
                        sums[c] += BgFocusOutFilter::Tone(static_cast<std::uint8_t>(At(source, sx, sy) >> (16 - 8 * c)));
                }
            std::uint32_t pixel = 0;
            // The limit of 255 comes after the division, because toned values go up to 366 and
            // must weigh in the average with their full size. The top byte stays zero.
            for (int c = 0; c < 3; ++c) pixel |= std::min(sums[c] / count, 255u) << (16 - 8 * c);
            At(*out, x, y) = pixel;
        }
    return out;
}

// The destination is a fresh KLibBg, so Apply has to give it its size.
ref_ptr<IKBg> Filtered(IKBg* source, std::int32_t level) {
    ref_ptr<IKBg> destination = ref_ptr<KLibBg>::New();
    BgFocusOutFilter(source, level).Apply(destination.Get());
    return destination;
}

TEST(FocusOutFilterTest, TheToneCurveSinksShadowsAndLiftsHighlights) {
    for (int i = 0; i <= 27; ++i) EXPECT_EQ(BgFocusOutFilter::Tone(static_cast<std::uint8_t>(i)), 0) << i;
    // From 213 on the curve leaves the byte range, so Tone's result must not be narrowed to eight
    // bits.
    const std::pair<int, int> telling[] = {{28, 2},   {60, 59},   {79, 82},   {80, 84},   {128, 135}, {159, 168},
                                           {160, 170}, {200, 230}, {212, 254}, {213, 256}, {255, 366}};
    for (auto [i, value] : telling) EXPECT_EQ(BgFocusOutFilter::Tone(static_cast<std::uint8_t>(i)), value) << i;
    // Strictly rising from 28 on, which together with the zeros up to 27 leaves no flat stretch
    // between the values listed above.
    for (int i = 28; i < 256; ++i)
        EXPECT_GT(BgFocusOutFilter::Tone(static_cast<std::uint8_t>(i)), BgFocusOutFilter::Tone(static_cast<std::uint8_t>(i - 1)));
}

TEST(FocusOutFilterTest, EqualsTheDirectDefinitionOnRandomPictures) {
    // The fixed seed gives the same pictures on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (std::int32_t level = 1; level <= 8; ++level) {
        for (int round = 0; round < 12; ++round) {
            // Widths run from 1 to 40 and heights from 1 to 30, so some pictures are smaller than
            // the disc, which reaches 7 pixels from its centre at level 8.
            const std::int32_t width = 1 + static_cast<std::int32_t>(random() % 40);
            const std::int32_t height = 1 + static_cast<std::int32_t>(random() % 30);
            ref_ptr<IKBg> source = Blank(width, height, round % 3 == 0);
            // All 32 bits are random, so the source's top byte holds noise too; the result must
            // still have zero there in every pixel.
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x) At(*source, x, y) = static_cast<std::uint32_t>(random());
            ref_ptr<IKBg> blurred = Filtered(source.Get(), level);
            ASSERT_TRUE(SameColours(*DirectDefinition(*source, level), *blurred))
                << width << " x " << height << " level " << level;
            EXPECT_FALSE(blurred->HasAlpha());
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x) ASSERT_EQ(At(*blurred, x, y) >> 24, 0u);
        }
    }
}

TEST(FocusOutFilterTest, ALargeDiscAndANegativeLevelStillMatchTheDefinition) {
    ref_ptr<IKBg> source = Gradient(60, 50, 4);
    EXPECT_TRUE(SameColours(*DirectDefinition(*source, 20), *Filtered(source.Get(), 20)));
    // The filter takes -3 as 3. The definition is given the positive level because its loops would
    // not run with a negative one.
    EXPECT_TRUE(SameColours(*DirectDefinition(*source, 3), *Filtered(source.Get(), -3)));
    // Past the picture's diagonal every pixel averages the whole picture.
    EXPECT_TRUE(SameColours(*Filtered(source.Get(), 200), *Filtered(source.Get(), 1 << 30)));
}

TEST(FocusOutFilterTest, LevelZeroCopiesAndLevelOneIsTheToneCurveAlone) {
    ref_ptr<IKBg> source = Gradient(64, 36, 2);
    // Level 0 skips the tone curve too, otherwise the colours would change.
    EXPECT_TRUE(SameColours(*source, *Filtered(source.Get(), 0)));
    ref_ptr<IKBg> grey = Solid(8, 8, 0x28DC80);  // red 40, green 220, blue 128
    // At level 1 the disc is the pixel itself, so each channel is just its toned value: 40 gives
    // 26, 128 gives 135, and 220 goes past 255 and is cut to it.
    ref_ptr<IKBg> toned = Filtered(grey.Get(), 1);
    EXPECT_EQ(At(*toned, 3, 3), 0x1AFF87u);  // 26, 255, 135
}

TEST(FocusOutFilterTest, FlatPicturesStayFlatToTheCorners) {
    // White tones to 366 and is cut back to 255; 0x80 is 128 and tones to 135, which is 0x87.
    // Dividing by the full disc at the border would darken the corners.
    for (auto [colour, expected] : {std::pair{0x000000u, 0x000000u}, {0xFFFFFFu, 0xFFFFFFu}, {0x808080u, 0x878787u}}) {
        ref_ptr<IKBg> blurred = Filtered(Solid(40, 30, colour).Get(), 7);
        for (std::int32_t y = 0; y < 30; ++y)
            for (std::int32_t x = 0; x < 40; ++x) ASSERT_EQ(At(*blurred, x, y), expected) << x << "," << y;
    }
}

TEST(FocusOutFilterTest, AWhitePixelBloomsIntoTheDisc) {
    ref_ptr<IKBg> source = Solid(40, 40, 0);
    At(*source, 20, 20) = 0xFFFFFF;
    ref_ptr<IKBg> blurred = Filtered(source.Get(), 7);
    for (std::int32_t y = 0; y < 40; ++y)
        for (std::int32_t x = 0; x < 40; ++x) {
            const std::int32_t dx = x - 20;
            const std::int32_t dy = y - 20;
            // One white pixel adds 366 to a sum over 145 pixels, and the integer division leaves
            // 2. Discs that reach (20, 20) lie wholly inside the picture, so the divisor is 145
            // for all of them.
            const std::uint32_t expected = dx * dx + dy * dy < 49 ? 0x020202u : 0u;  // 366 / 145
            ASSERT_EQ(At(*blurred, x, y), expected) << x << "," << y;
        }
    // A white area larger than the disc stays white inside.
    ref_ptr<IKBg> area = Solid(40, 40, 0);
    // The disc around (20, 20) spans 14 to 26 and so meets only white.
    const KLibRect square{5, 5, 35, 35};
    area->Fill(0xFFFFFF, &square);
    EXPECT_EQ(At(*Filtered(area.Get(), 7), 20, 20), 0xFFFFFFu);
}

TEST(FocusOutFilterTest, NothingHappensWithoutADestinationOrSource) {
    ref_ptr<IKBg> source = Gradient(8, 8, 1);
    // Passes by returning at all; there is nothing to compare.
    BgFocusOutFilter(source.Get(), 7).Apply(nullptr);
    ref_ptr<IKBg> destination = Solid(4, 4, 0x123456);
    BgFocusOutFilter(nullptr, 7).Apply(destination.Get());
    ref_ptr<IKBg> empty = ref_ptr<KLibBg>::New();
    BgFocusOutFilter(empty.Get(), 7).Apply(destination.Get());
    // Neither a null source nor one without a picture may resize or clear the destination.
    EXPECT_EQ(destination->GetExtent()->width, 4);
    EXPECT_EQ(At(*destination, 1, 1), 0x123456u);
    // The base filter writes nothing.
    BgFilter(source.Get()).Apply(destination.Get());
    EXPECT_EQ(At(*destination, 1, 1), 0x123456u);
}

TEST(FocusOutFilterTest, APictureCanBeBlurredIntoItself) {
    ref_ptr<IKBg> source = Gradient(30, 20, 5);
    // Worked out first, because Apply overwrites the source. The filter in turn must not read
    // neighbours it has already replaced.
    ref_ptr<IKBg> expected = DirectDefinition(*source, 4);
    BgFocusOutFilter(source.Get(), 4).Apply(source.Get());
    EXPECT_TRUE(SameColours(*expected, *source));
}

}  // namespace
