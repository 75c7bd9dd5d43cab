// Mode 2 (bilinear scaling, mirroring by negative sizes) and mode 14 (the
// overlay layer mode through the pixel library's drivers) of KLibBg::Blt.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pixel/rect_blt_driver.h"
#include "tests/image/picture_test_support.h"

namespace {

// A picture of random pixels, byte 3 leaning to 0 and 255.
ref_ptr<IKBg> RandomPicture(std::int32_t width, std::int32_t height, bool hasAlpha, std::uint32_t seed) {
    // The seed alone decides the pixels, so two calls with the same arguments give equal pictures.
    // The tests use that for a second destination and for an untouched one to compare with.
    std::mt19937 random(seed);
    ref_ptr<IKBg> picture = NewPicture(width, height, hasAlpha);
    Paint(*picture, [&](std::int32_t, std::int32_t) {
        std::uint32_t pixel = random();
        // About a quarter of the pixels get byte 3 = 0, a quarter 255, and the rest keep a random
        // one, so kernels meet both ends of the alpha range as well as its middle.
        const std::uint32_t alphaKind = random() % 4;
        if (alphaKind == 0) pixel &= 0x00FFFFFF;
        if (alphaKind == 1) pixel |= 0xFF000000;
        return pixel;
    });
    return picture;
}

// A picture of one column (or row) of grey levels, all four bytes equal.
ref_ptr<IKBg> GreyPicture(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& levels) {
    ref_ptr<IKBg> picture = NewPicture(width, height, false);
    // The position along the longer side picks the level, so levels needs an entry for each pixel
    // there. The product copies it to the four bytes: 100 (0x64) becomes 0x64646464.
    Paint(*picture, [&](std::int32_t x, std::int32_t y) { return levels[std::size_t(width > 1 ? x : y)] * 0x01010101u; });
    return picture;
}

// Takes the lowest byte of each pixel. For grey pixels that is the whole colour, and byte 3 stays
// out of the comparison.
std::vector<std::uint32_t> Levels(IKBg& picture) {
    std::vector<std::uint32_t> levels;
    for (std::uint32_t pixel : PixelsOf(picture)) levels.push_back(pixel & 0xFF);
    return levels;
}

TEST(FilteredBltTest, ASizeEqualToTheSourceRectangleDrawsAsModeZero) {
    for (bool sourceHasAlpha : {false, true}) {
        for (std::uint8_t opacity : {std::uint8_t{255}, std::uint8_t{128}}) {
            ref_ptr<IKBg> source = RandomPicture(9, 7, sourceHasAlpha, 5);
            const KLibRect sourceRect{1, 2, 8, 6};
            // The source rectangle is 8 - 1 = 7 wide and 6 - 2 = 4 high, exactly this size, so
            // there is nothing to scale. The clip then cuts off the first drawn column.
            const KLibSize size{7, 4};
            const KLibRect clip{2, 0, 9, 5};
            ref_ptr<IKBg> filtered = RandomPicture(10, 6, false, 6);
            ref_ptr<IKBg> normal = RandomPicture(10, 6, false, 6);
            filtered->Blt(source.Get(), 1, 1, opacity, &sourceRect, &size, &clip, 2);
            normal->Blt(source.Get(), 1, 1, opacity, &sourceRect, &size, &clip, 0);
            EXPECT_EQ(PixelsOf(*filtered), PixelsOf(*normal)) << sourceHasAlpha << " " << int(opacity);
            // Compares with a fresh picture from the same seed, since two calls that drew nothing
            // would also agree.
            EXPECT_NE(PixelsOf(*filtered), PixelsOf(*RandomPicture(10, 6, false, 6)));
        }
    }
}

TEST(FilteredBltTest, WithoutASizeTheSourceIsStretchedToTheDestinationsSize) {
    ref_ptr<IKBg> source = RandomPicture(3, 2, false, 8);
    ref_ptr<IKBg> stretched = NewPicture(7, 5, false);
    ref_ptr<IKBg> sized = NewPicture(7, 5, false);
    const KLibSize destinationSize{7, 5};
    // Without a size the target is 7 by 5, the destination's full size, even though drawing starts
    // at (2, 1) and the part beyond the edges is lost.
    stretched->Blt(source.Get(), 2, 1, 255, nullptr, nullptr, nullptr, 2);
    sized->Blt(source.Get(), 2, 1, 255, nullptr, &destinationSize, nullptr, 2);
    EXPECT_EQ(PixelsOf(*stretched), PixelsOf(*sized));
    EXPECT_NE(PixelAt(*stretched, 6, 4), 0u);
    // Column 1 lies left of the drawing position and keeps the 0 of the new picture.
    EXPECT_EQ(PixelAt(*stretched, 1, 4), 0u);
}

TEST(FilteredBltTest, ANegativeWidthMirrorsColumnForColumn) {
    ref_ptr<IKBg> source = GreyPicture(4, 1, {10, 20, 30, 40});
    ref_ptr<IKBg> mirrored = NewPicture(4, 2, false);
    // With a negative width the position is the right edge: from x = 4 the drawing covers columns
    // 3 down to 0. The single source row fills both rows of the target.
    const KLibSize size{-4, 2};
    mirrored->Blt(source.Get(), 4, 0, 255, nullptr, &size, nullptr, 2);
    EXPECT_EQ(Levels(*mirrored), std::vector<std::uint32_t>({40, 30, 20, 10, 40, 30, 20, 10}));
    // A mirrored source rectangle does the same.
    ref_ptr<IKBg> reversed = NewPicture(4, 2, false);
    // Here the rectangle's left edge is beyond its right one, so the size stays positive and the
    // position is the left edge again.
    const KLibRect backwards{4, 0, 0, 1};
    const KLibSize forwards{4, 2};
    reversed->Blt(source.Get(), 0, 0, 255, &backwards, &forwards, nullptr, 2);
    EXPECT_EQ(PixelsOf(*reversed), PixelsOf(*mirrored));
}

// Rows whose upper source row would be the last one repeat the upper row
// used before them; between rows of 255 and 0 at weight 128 the level is 127.
TEST(FilteredBltTest, TheLastSourceRowIsNeverAnUpperRow) {
    ref_ptr<IKBg> ramp = GreyPicture(1, 3, {0, 100, 200});
    ref_ptr<IKBg> tall = NewPicture(1, 6, false);
    const KLibSize size{1, 6};
    tall->Blt(ramp.Get(), 0, 0, 255, nullptr, &size, nullptr, 2);
    // The levels fit a source position that moves half a row at a time: 0.5, 1, 1.5, 2, 2.5, 3.
    // From 2 on the upper row would be the last, so row 1 is kept while the fraction still
    // alternates, giving 100, 150, 100 and no 200.
    EXPECT_EQ(Levels(*tall), std::vector<std::uint32_t>({50, 100, 150, 100, 150, 100}));

    ref_ptr<IKBg> edge = GreyPicture(1, 2, {255, 0});
    ref_ptr<IKBg> doubled = NewPicture(1, 4, false);
    const KLibSize twice{1, 4};
    doubled->Blt(edge.Get(), 0, 0, 255, nullptr, &twice, nullptr, 2);
    // Half of 255 and half of 0 is 255 * 128 / 256 = 127.5, and the fraction is dropped.
    EXPECT_EQ(Levels(*doubled)[0], 127u);
}

// The pixel blocks end at the pictures' last pixels, so the sanitizers see
// any read beyond the source's last column or row.
TEST(FilteredBltTest, WholePicturesEnlargedOrMirroredReadOnlyTheirOwnPixels) {
    ref_ptr<IKBg> source = NewPicture(3, 3, false);
    // The levels run from 10 to 90 in reading order, so each value names its source pixel: 60 is
    // the last of row 1 and 70 the first of row 2.
    Paint(*source, [](std::int32_t x, std::int32_t y) { return std::uint32_t(10 * (1 + x + 3 * y)) * 0x01010101u; });
    ref_ptr<IKBg> destination = NewPicture(6, 6, false);
    const KLibSize doubled{6, 6};
    destination->Blt(source.Get(), 0, 0, 255, nullptr, &doubled, nullptr, 2);
    EXPECT_EQ(PixelAt(*destination, 5, 1) & 0xFF, 60u);  // the last column, not the next row's first
    const KLibSize mirrored{-3, 3};
    ref_ptr<IKBg> flipped = NewPicture(3, 3, false);
    flipped->Blt(source.Get(), 3, 0, 255, nullptr, &mirrored, nullptr, 2);
    // Its rows step forward, so the last one shows the row before it.
    EXPECT_EQ(Levels(*flipped), std::vector<std::uint32_t>({30, 20, 10, 60, 50, 40, 60, 50, 40}));
    // With a negative height the position is the bottom edge, so y = 3 covers rows 2 up to 0.
    // Stepping backwards, the last source row does appear, unlike in the mirrored picture above.
    const KLibSize upsideDown{3, -3};
    ref_ptr<IKBg> turned = NewPicture(3, 3, false);
    turned->Blt(source.Get(), 0, 3, 255, nullptr, &upsideDown, nullptr, 2);
    EXPECT_EQ(Levels(*turned), std::vector<std::uint32_t>({70, 80, 90, 40, 50, 60, 10, 20, 30}));
}

// The same pixels laid over the destination through the unscaled driver
// with the overlay method.
std::vector<std::uint32_t> OverlayThroughTheDriver(IKBg& source, IKBg& destination, std::int32_t x, std::int32_t y,
                                                   std::uint8_t opacity) {
    // The driver draws into a copy, because the test still needs the destination as it was for its
    // own Blt.
    ref_ptr<IKBg> copy = NewPicture();
    copy->CopyFrom(&destination);
    // The views only point at the pixels of the two pictures, so copy has to outlive the driver's
    // call.
    const PixelView dst{copy->GetPixels(), copy->GetPitch(), copy->GetExtent()->width, copy->GetExtent()->height};
    const PixelView src{source.GetPixels(), source.GetPitch(), source.GetExtent()->width,
                        source.GetExtent()->height};
    // The whole source is drawn unscaled; the last argument selects the kernels for a destination
    // with alpha.
    RectBltDriver(dst, x, y, &src, PixelRect{0, 0, src.width, src.height}, kBlendLayerOverlay, opacity,
                  destination.HasAlpha() ? 1 : 0);
    return PixelsOf(*copy);
}

TEST(OverlayBltTest, DrawsWithTheOverlayKernelsForTheDestinationsKindAndOpacity) {
    for (bool destinationHasAlpha : {false, true}) {
        for (std::uint8_t opacity : {std::uint8_t{255}, std::uint8_t{100}}) {
            ref_ptr<IKBg> source = RandomPicture(6, 5, true, 11);
            ref_ptr<IKBg> destination = RandomPicture(6, 5, destinationHasAlpha, 12);
            // This has to come before the Blt, which changes the destination it reads.
            const std::vector<std::uint32_t> expected = OverlayThroughTheDriver(*source, *destination, 0, 0, opacity);
            EXPECT_EQ(destination->Blt(source.Get(), 0, 0, opacity, nullptr, nullptr, nullptr, 14), S_OK);
            EXPECT_EQ(PixelsOf(*destination), expected) << destinationHasAlpha << " " << int(opacity);
        }
    }
}

TEST(OverlayBltTest, DrawsOnlyAtTheSourceRectanglesOwnSize) {
    ref_ptr<IKBg> source = RandomPicture(4, 3, true, 13);
    const KLibSize ownSize{4, 3};
    const KLibSize otherSize{5, 3};
    // A missing size stands for the destination's size here too, so it draws when the destination
    // is 4 by 3 like the source and not when it is 8 wide.
    struct Case {
        const char* name;
        std::int32_t destinationWidth;
        const KLibSize* size;
        std::uint8_t opacity;
        bool draws;
    } cases[] = {
        {"OwnSize", 8, &ownSize, 255, true},
        {"OtherSize", 8, &otherSize, 255, false},
        {"NoSizeDestinationOfTheSourcesSize", 4, nullptr, 255, true},
        {"NoSizeWiderDestination", 8, nullptr, 255, false},
        {"OpacityZero", 4, &ownSize, 0, false},
    };
    for (const Case& c : cases) {
        ref_ptr<IKBg> destination = RandomPicture(c.destinationWidth, 3, false, 14);
        const std::vector<std::uint32_t> before = PixelsOf(*destination);
        // A size that does not match is no error: the call returns S_OK and leaves the pixels
        // alone.
        EXPECT_EQ(destination->Blt(source.Get(), 0, 0, c.opacity, nullptr, c.size, nullptr, 14), S_OK) << c.name;
        EXPECT_EQ(PixelsOf(*destination) != before, c.draws) << c.name;
    }
}

TEST(OverlayBltTest, FarPositionsAndClipsDrawNothingOutside) {
    ref_ptr<IKBg> source = RandomPicture(4, 3, true, 15);
    ref_ptr<IKBg> destination = RandomPicture(4, 3, false, 16);
    const std::vector<std::uint32_t> before = PixelsOf(*destination);
    const KLibSize size{4, 3};
    // The clip's width, INT32_MAX - INT32_MIN, does not fit in 32 bits.
    const KLibRect clip{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    // The right edge would be INT32_MAX - 1 + 4, past the 32-bit range; wrapped round, it could
    // pass for a position left of the picture.
    EXPECT_EQ(destination->Blt(source.Get(), INT32_MAX - 1, INT32_MIN, 255, nullptr, &size, &clip, 14), S_OK);
    // The destination has the source's size, so the missing size does not stop this call; the
    // position alone keeps it from drawing.
    EXPECT_EQ(destination->Blt(source.Get(), INT32_MAX, 0, 255, nullptr, nullptr, nullptr, 14), S_OK);
    EXPECT_EQ(PixelsOf(*destination), before);
}

}  // namespace
