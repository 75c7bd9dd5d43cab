// BlendByMask: the source blended into the destination through a mask, over
// the part the three places share.
#include <gtest/gtest.h>

#include <cmath>

#include "image/alpha_map.h"
#include "sprite/picture/stx_file.h"
#include "tests/sprite/layered_picture_support.h"

namespace {

// The rule with floating-point floors, as a model.
std::uint32_t Model(std::uint32_t d, std::uint32_t s, int m) {
    std::uint32_t out = 0;
    // The four bytes are blended separately with the same mask value, and the byte for alpha gets
    // no special treatment.
    for (int shift = 0; shift < 32; shift += 8) {
        const double db = (d >> shift) & 0xFF;
        const double sb = (s >> shift) & 0xFF;
        // The floor goes toward minus infinity, which matters when the source is darker. From 255
        // toward 0 with mask 255 the inner value is about -127.002, so the floor is -128 and the
        // byte becomes 255 - 256 = -1, limited to 0. Cutting toward zero would leave 1 instead.
        const double value = db + 2.0 * std::floor((sb - db) * m * 128.0 / 65536.0);
        out |= static_cast<std::uint32_t>(std::fmin(255.0, std::fmax(0.0, value))) << shift;
    }
    return out;
}

TEST(BlendByMaskTest, BlendsEachByteOverTheSharedPart) {
    ref_ptr<IKBg> destination = NewPicture(8, 6, true);
    // The factor reaches at most 7 * 20 + 5 * 7 = 175, and the largest starting byte is 0x40, so
    // no byte passes 239 and nothing carries into its neighbour. Each pixel thus has four known,
    // different bytes.
    Paint(*destination, [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(0x10203040u + 0x01010101u * static_cast<std::uint32_t>(x * 20 + y * 7));
    });
    // The blend writes into the destination itself, so its old pixels must be copied before the
    // call for the model to work from.
    const std::vector<std::uint32_t> before = PixelsOf(*destination);
    ref_ptr<IKBg> source = NewPicture(6, 6, false);
    // The value is at most 5 * 40 + 5 = 205, so only the lowest byte varies with the position and
    // the others stay at 0xFF, 0x00 and 0xFF.
    Paint(*source, [](std::int32_t x, std::int32_t y) { return 0xFF00FF00u ^ static_cast<std::uint32_t>(x * 40 + y); });
    auto mask = ref_ptr<KLibAlphaMap>::New();
    ASSERT_EQ(mask->Create(4, 3), S_OK);
    // Three rows of four. The last column, 64, 255 and 30, would fall on x = 5, where the source
    // has already ended, so these values must have no effect.
    const std::uint8_t bytes[12] = {0, 255, 128, 64, 1, 2, 200, 255, 255, 0, 100, 30};
    for (int i = 0; i < 12; ++i) mask->GetPixels()[i] = bytes[i];

    // Places: destination at (0, 0); the mask at (2, 1) (its place larger
    // than the map: only the map's 4 x 3 counts); the source at (-1, 0).
    const KLibRect destinationPlace{0, 0, 8, 6};
    const KLibRect maskPlace{2, 1, 20, 20};
    const KLibRect sourcePlace{-1, 0, 5, 6};
    EXPECT_EQ(BlendByMask(destination.Get(), &destinationPlace, mask.Get(), &maskPlace, source.Get(), &sourcePlace),
              S_OK);
    for (std::int32_t y = 0; y < 6; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
            const std::uint32_t was = before[std::size_t(y * 8 + x)];
            // The shared part is x 2 to 4 and y 1 to 3. There the source is read one column
            // further right, since its place starts at -1, and the mask at (x - 2, y - 1).
            // Destination pixel (2, 1) therefore takes source pixel (3, 1) and mask byte 0.
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;  // the source ends at x = 5
            const std::uint32_t expected =
                inside ? Model(was, PixelAt(*source, x + 1, y), bytes[(y - 1) * 4 + (x - 2)]) : was;
            ASSERT_EQ(HexPixel(PixelAt(*destination, x, y)), HexPixel(expected)) << x << "," << y;
        }
    }
}

TEST(BlendByMaskTest, ExtremesAndEmptyAreas) {
    struct Case {
        std::uint32_t d;
        std::uint32_t s;
        std::uint8_t m;
        std::uint32_t expected;
    };
    // A mask of 255 is not a plain copy: from 0 toward 255 the result stops at 254, because the
    // halved step is rounded down before it is doubled. A mask of 0 leaves the destination exactly
    // as it was.
    const Case cases[] = {
        {0x00000000u, 0xFFFFFFFFu, 255, 0xFEFEFEFEu},  // 2 x floor(127.5)
        {0xFFFFFFFFu, 0x00000000u, 255, 0x00000000u},  // 255 - 256, limited
        {0x64646464u, 0xC8C8C8C8u, 128, 0x96969696u},  // 100 + 2 x 25
        {0x12345678u, 0x9ABCDEF0u, 0, 0x12345678u},
    };
    for (const Case& c : cases) {
        ref_ptr<IKBg> destination = PictureOf(1, 1, true, c.d);
        ref_ptr<IKBg> source = PictureOf(1, 1, true, c.s);
        auto mask = ref_ptr<KLibAlphaMap>::New();
        mask->Create(1, 1);
        mask->GetPixels()[0] = c.m;
        const KLibRect place{0, 0, 1, 1};
        BlendByMask(destination.Get(), &place, mask.Get(), &place, source.Get(), &place);
        EXPECT_EQ(HexPixel(PixelAt(*destination, 0, 0)), HexPixel(c.expected)) << HexPixel(c.d);
    }
    // Places that do not meet, and an empty mask, change nothing.
    ref_ptr<IKBg> destination = PictureOf(2, 2, true, 0x11111111u);
    ref_ptr<IKBg> source = PictureOf(2, 2, true, 0xEEEEEEEEu);
    auto mask = ref_ptr<KLibAlphaMap>::New();
    mask->Create(2, 2);
    // A nonzero mask value and a source unlike the destination make a wrongly placed blend visible
    // in the pixels.
    mask->GetPixels()[0] = 255;
    const KLibRect here{0, 0, 2, 2};
    const KLibRect there{5, 5, 7, 7};
    EXPECT_EQ(BlendByMask(destination.Get(), &here, mask.Get(), &there, source.Get(), &here), S_OK);
    // This map has not been given a size, so there is no area to blend. Like places that do not
    // meet, that counts as success and not as an error.
    auto empty = ref_ptr<KLibAlphaMap>::New();
    EXPECT_EQ(BlendByMask(destination.Get(), &here, empty.Get(), &here, source.Get(), &here), S_OK);
    EXPECT_EQ(PixelsOf(*destination), std::vector<std::uint32_t>(4, 0x11111111u));
}

// Rows long enough for the vector path and its tail, every mask value, and
// bytes from the extremes and from noise, against the model.
TEST(BlendByMaskTest, EveryMaskValueOnLongRows) {
    // 67 leaves a rest of 3 when divided by 4, 8 or 16, so a row ends in single pixels for each of
    // these group sizes. The 67 * 40 = 2680 pixels are enough for the mask to run through its 256
    // values ten times.
    constexpr std::int32_t kWidth = 67;
    constexpr std::int32_t kHeight = 40;
    std::uint32_t state = 12345;
    // The fixed start value gives the same noise in every run, so a failing pixel can be
    // reproduced.
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    ref_ptr<IKBg> destination = NewPicture(kWidth, kHeight, true);
    ref_ptr<IKBg> source = NewPicture(kWidth, kHeight, true);
    auto mask = ref_ptr<KLibAlphaMap>::New();
    ASSERT_EQ(mask->Create(kWidth, kHeight), S_OK);
    const std::uint32_t extremes[] = {0x00000000u, 0xFFFFFFFFu, 0x00FF00FFu, 0xFF00FF00u};
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x) {
            // Every fourth row uses the extremes. The source is shifted by 1 + y / 4 places
            // against the destination, so four such rows bring each of the four values together
            // with each other one and, at y = 12, with itself.
            const bool extreme = y % 4 == 0;
            PixelAt(*destination, x, y) = extreme ? extremes[x % 4] : next();
            PixelAt(*source, x, y) = extreme ? extremes[(x + 1 + y / 4) % 4] : next();
            // The row start uses the map's pitch, which need not equal the width, while the value
            // counts pixels by the width. The model below repeats that count, so the two formulas
            // must be changed together.
            mask->GetPixels()[y * mask->GetPitch() + x] = static_cast<std::uint8_t>(y * kWidth + x);
        }
    const std::vector<std::uint32_t> before = PixelsOf(*destination);
    const KLibRect place{0, 0, kWidth, kHeight};
    BlendByMask(destination.Get(), &place, mask.Get(), &place, source.Get(), &place);
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t expected = Model(before[std::size_t(y * kWidth + x)], PixelAt(*source, x, y),
                                                 static_cast<std::uint8_t>(y * kWidth + x));
            ASSERT_EQ(HexPixel(PixelAt(*destination, x, y)), HexPixel(expected)) << x << "," << y;
        }
}

}  // namespace
