// KLibBg::ColorBlt, KLibBg::ColorQuadBlt, KLibBg::FillAlpha through a mask
// without alpha, and KLibBg::BoxBlur.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pixel/pixel_view.h"
#include "platform/system/memory_pages.h"
#include "tests/image/picture_test_support.h"

namespace {

// Pins down the exact pixels that filling with a colour and blurring leave in a picture. The tests
// paint a small picture with a known value, call one drawing method, and compare with values
// worked out by hand, by a second picture drawn another way, or by the pixel library called
// directly. What happens to byte 3 is checked throughout, since it depends on the method, on the
// opacity and on whether the picture has alpha. This sentinel marks pixels that a call must leave
// alone; its byte 3 is not 0, so even a fill in the same colour would show.
constexpr std::uint32_t kSentinel = 0x5A123456u;

// Scales one byte by another and drops the fraction. The expected values below divide each product
// on its own, as the kernels do, so merging two products under one division can be off by one.
std::uint32_t Mul(std::uint32_t a, std::uint32_t b) { return a * b / 255; }

TEST(ColorBltTest, FullOpacityWithoutAlphaZeroesByteThreeWhereTheQuadKeepsIt) {
    // The picture's byte 3 is 0x7F and the colour's is 0xAA. The rectangle fill ends with neither
    // of them but 0; the quad fill keeps 0x7F.
    ref_ptr<IKBg> rect = PictureOf(6, 6, false, 0x7F000000u);
    ASSERT_EQ(rect->ColorBlt(0xAA336699u, 255, nullptr, nullptr, kBltNormal), S_OK);
    EXPECT_EQ(HexPixel(PixelAt(*rect, 3, 3)), "00336699");

    ref_ptr<IKBg> quad = PictureOf(6, 6, false, 0x7F000000u);
    // The corners go top left, top right, bottom left, bottom right, not round the outline.
    const KLibPoint corners[4] = {{0, 0}, {6, 0}, {0, 6}, {6, 6}};
    ASSERT_EQ(quad->ColorQuadBlt(corners, 0xAA336699u, 255, nullptr, kBltFiltered), S_OK);
    EXPECT_EQ(HexPixel(PixelAt(*quad, 3, 3)), "7F336699");
}

TEST(ColorBltTest, ABlackClearOfALargePictureClearsWrittenRowsAndLeavesUnbackedPagesUnbacked) {
    constexpr std::int32_t kSide = 1024;
    // As the program does: frame-sized pictures on pages of their own.
    platform::KeepLargeBlocksApart();
    const struct {
        bool written;
        const char* what;
    } cases[] = {{false, "fresh"}, {true, "one pixel written"}};
    for (const auto& c : cases) {
        ref_ptr<IKBg> picture = NewPicture(kSide, kSide, false);
        std::uint32_t* const* rows = picture->GetLines();
        if (c.written) rows[700][300] = 0x00123456u;
        // Four bytes a pixel and no gap between rows: 4,194,304 bytes counted from the first row's
        // start.
        const std::size_t bytes = std::size_t{kSide} * kSide * 4;
        // This has to be asked before the fill, because writing zeros would back the pages just as
        // other values do.
        const bool unbacked = platform::PagesStillZero(rows[0], bytes);
        // Rows 512 to 1023, so the pixel written at row 700 lies inside the rectangle and must be
        // cleared.
        const KLibRect lower{0, 512, kSide, kSide};
        // Without alpha an opaque black pixel is stored as 0, the value an unbacked page already
        // reads as. That is why the fill may leave such pages out.
        ASSERT_EQ(picture->ColorBlt(0xFF000000u, 255, &lower, nullptr, kBltNormal), S_OK);
        // An unbacked block stays so (looked at before any read backs a
        // page).
        EXPECT_EQ(unbacked, !c.written) << c.what;
        if (unbacked) {
            EXPECT_TRUE(platform::PagesStillZero(rows[0], bytes)) << c.what;
        }
        EXPECT_EQ(rows[700][300], 0u) << c.what;
        // The last pixel shows that the clear reaches the end of the rectangle.
        EXPECT_EQ(rows[kSide - 1][kSide - 1], 0u) << c.what;
    }
}

TEST(ColorBltTest, AdditiveWhiteRaisesEachColourByteByTheOpacity) {
    for (const std::uint32_t op : {1u, 100u, 200u, 255u}) {
        ref_ptr<IKBg> picture = PictureOf(3, 3, false, 0x11208040u);
        ASSERT_EQ(picture->ColorBlt(0xFFFFFF, static_cast<std::uint8_t>(op), nullptr, nullptr, kBltAdditive), S_OK);
        // White scaled by the opacity is the opacity itself, 255 * op / 255, so each colour byte
        // rises by op and stops at 255. With op = 200, 0x20 becomes 232, while 0x80 and 0x40 would
        // pass 255 and are capped. Byte 3 stays 0x11.
        const auto up = [op](std::uint32_t c) { return std::min(255u, c + op); };
        EXPECT_EQ(PixelAt(*picture, 1, 1), 0x11000000u | up(0x20) << 16 | up(0x80) << 8 | up(0x40)) << op;
    }
}

TEST(ColorBltTest, TheAreaIsThePictureCutByClipAndRectangle) {
    struct Case {
        const char* what;
        bool hasRect;
        KLibRect rect;
        bool hasClip;
        KLibRect clip;
        KLibRect filled;  // empty: nothing
    };
    // Right and bottom edges are exclusive: {0, 0, 12, 6} would cover columns 0 to 11. In the last
    // case the left edge is max(1, 3) = 3, the top max(1, -2) = 1, the right min(6, 30) = 6 and
    // the bottom min(5, 4) = 4.
    const Case cases[] = {
        {"whole picture", false, {}, false, {}, {0, 0, 8, 6}},
        {"rectangle reaching out", true, {-3, 4, 20, 9}, false, {}, {0, 4, 8, 6}},
        {"rectangle outside", true, {8, 0, 12, 6}, false, {}, {}},
        {"rectangle off the clip", true, {0, 0, 3, 3}, true, {4, 4, 8, 6}, {}},
        {"rectangle and clip", true, {1, 1, 6, 5}, true, {3, -2, 30, 4}, {3, 1, 6, 4}},
    };
    for (const Case& c : cases) {
        ref_ptr<IKBg> picture = PictureOf(8, 6, false, kSentinel);
        // An area cut down to nothing is still S_OK.
        EXPECT_EQ(picture->ColorBlt(0x0000FF, 255, c.hasRect ? &c.rect : nullptr, c.hasClip ? &c.clip : nullptr,
                                    kBltNormal),
                  S_OK)
            << c.what;
        for (std::int32_t y = 0; y < 6; ++y) {
            for (std::int32_t x = 0; x < 8; ++x) {
                // An empty rectangle holds no pixel under these comparisons, so the cases that
                // fill nothing expect the sentinel everywhere.
                const bool in = x >= c.filled.left && x < c.filled.right && y >= c.filled.top && y < c.filled.bottom;
                EXPECT_EQ(PixelAt(*picture, x, y), in ? 0x000000FFu : kSentinel) << c.what << " " << x << ", " << y;
            }
        }
    }
}

TEST(ColorBltTest, DispatchByAlphaOpacityAndMode) {
    struct Case {
        const char* what;
        bool hasAlpha;
        std::uint8_t opacity;
        std::int32_t mode;
        std::uint32_t before;
        HRESULT result;
        std::uint32_t after;
    };
    const std::uint32_t d = 0x40804020u;
    // The blend for pictures without alpha: byte 3 is kept and the colour bytes are mixed, with c
    // listing 0x906030 from blue up. At opacity 77 the green byte is 77 * 96 / 255 = 28 plus 64 *
    // 178 / 255 = 44, so 72; dividing the sum once would give 73.
    const auto mix = [d](std::uint32_t op) {
        std::uint32_t out = d & 0xFF000000u;
        const std::uint32_t c[3] = {0x30, 0x60, 0x90};
        for (int i = 0; i < 3; ++i) out |= (Mul(op, c[i]) + ((d >> (8 * i)) & 255) * (255 - op) / 255) << (8 * i);
        return out;
    };
    // The order of the decisions shows here. Opacity 0 returns S_OK before the mode is looked at,
    // and a picture with alpha accepts an unknown mode that one without alpha refuses with E_FAIL,
    // leaving its pixels alone.
    const Case cases[] = {
        {"opacity 0 with an unknown mode", false, 0, 9, d, S_OK, d},
        {"unknown mode", false, 10, 9, d, E_FAIL, d},
        {"unknown mode onto alpha", true, 255, 9, 0x00000000u, S_OK, 0xFF906030u},
        {"FillRectOpa", false, 77, kBltNormal, d, S_OK, mix(77)},
        {"filtered drawn as normal", false, 77, kBltFiltered, d, S_OK, mix(77)},
        {"FillRectDaOpa over transparent", true, 128, kBltAdditive, 0x00000000u, S_OK, 0x80906030u},
    };
    for (const Case& c : cases) {
        ref_ptr<IKBg> picture = PictureOf(2, 2, c.hasAlpha, c.before);
        EXPECT_EQ(picture->ColorBlt(0x906030, c.opacity, nullptr, nullptr, c.mode), c.result) << c.what;
        EXPECT_EQ(HexPixel(PixelAt(*picture, 1, 0)), HexPixel(c.after)) << c.what;
    }
}

TEST(ColorQuadBltTest, OntoAlphaTheOverRuleWeightsByTheOpacity) {
    const KLibPoint corners[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    // The colour's own byte 3 is 0, so the resulting alpha comes from the opacity: 255 gives FF
    // whatever was there before, and 128 over a transparent pixel gives 80 with the colour
    // undimmed.
    ref_ptr<IKBg> opaque = PictureOf(4, 4, true, 0x80000000u);
    ASSERT_EQ(opaque->ColorQuadBlt(corners, 0x123456, 255, nullptr, kBltNormal), S_OK);
    EXPECT_EQ(HexPixel(PixelAt(*opaque, 2, 2)), "FF123456");
    ref_ptr<IKBg> half = PictureOf(4, 4, true, 0x00000000u);
    ASSERT_EQ(half->ColorQuadBlt(corners, 0x123456, 128, nullptr, kBltNormal), S_OK);
    EXPECT_EQ(HexPixel(PixelAt(*half, 2, 2)), "80123456");
}

TEST(ColorQuadBltTest, KernelsWithoutAlpha) {
    const KLibPoint corners[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    const std::uint32_t d = 0x33F08010u;
    struct Case {
        const char* what;
        std::uint8_t opacity;
        std::int32_t mode;
        std::uint32_t expected;
    };
    // At opacity 100 the old bytes of a mix keep 155 parts of 255: red is 12 + 145 = 157. Adding
    // at full opacity caps red and blue at FF (0xF0 + 0x20 is 272). Adding at 100 stays under the
    // cap, red being 240 + 12 = 252, so that formula needs no limit.
    const Case cases[] = {
        {"FillQuadMix", 100, kBltNormal,
         0x33000000u | (Mul(100, 0x20) + 0xF0 * 155 / 255) << 16 | (Mul(100, 0x40) + 0x80 * 155 / 255) << 8 |
             (Mul(100, 0xFF) + 0x10 * 155 / 255)},
        {"AddQuad", 255, kBltAdditive, 0x33FFC0FFu},
        {"AddQuadOpa", 100, kBltAdditive, 0x33000000u | (0xF0 + Mul(100, 0x20)) << 16 | (0x80 + Mul(100, 0x40)) << 8 |
                                              (0x10 + Mul(100, 0xFF))},
    };
    for (const Case& c : cases) {
        ref_ptr<IKBg> picture = PictureOf(4, 4, false, d);
        ASSERT_EQ(picture->ColorQuadBlt(corners, 0xFF2040FFu, c.opacity, nullptr, c.mode), S_OK) << c.what;
        EXPECT_EQ(HexPixel(PixelAt(*picture, 1, 2)), HexPixel(c.expected)) << c.what;
    }
}

TEST(FillAlphaTest, AMaskWithoutAlphaFillsItsRectangleThroughColorBlt) {
    ref_ptr<IKBg> mask = PictureOf(3, 2, false, 0);
    // The comparison with ColorBlt is made for a mask with this tag.
    ASSERT_EQ(mask->GetTag(), -1);
    ref_ptr<IKBg> filled = PictureOf(8, 8, false, kSentinel);
    ref_ptr<IKBg> expected = PictureOf(8, 8, false, kSentinel);
    ASSERT_EQ(filled->FillAlpha(mask.Get(), 2, 5, 0xFF445566u, 99, nullptr, nullptr, nullptr), S_OK);
    // The 3 by 2 mask placed at (2, 5) covers columns 2 to 4 and rows 5 and 6.
    const KLibRect rect{2, 5, 5, 7};
    ASSERT_EQ(expected->ColorBlt(0xFF445566u, 99, &rect, nullptr, kBltNormal), S_OK);
    EXPECT_EQ(FirstDifference(*filled, PixelsOf(*expected)), "");
    // Two untouched pictures would be equal as well; the rectangle's last pixel proves that
    // something was drawn.
    EXPECT_NE(PixelAt(*filled, 4, 6), kSentinel);
}

TEST(BoxBlurTest, HandsThePictureAndTheWindowToThePixelLibrary) {
    std::mt19937 random(3);
    for (const bool alpha : {false, true}) {
        ref_ptr<IKBg> picture = NewPicture(23, 17, alpha);
        Paint(*picture, [&](std::int32_t, std::int32_t) { return static_cast<std::uint32_t>(random()); });
        const std::vector<std::uint32_t> original = PixelsOf(*picture);

        // With no reach to any side the window is the pixel itself, so the picture stays as
        // painted and can serve as the start of the next blur.
        EXPECT_EQ(picture->BoxBlur(0, 0, 0, 0, nullptr), S_OK);
        EXPECT_EQ(FirstDifference(*picture, original), "");

        EXPECT_EQ(picture->BoxBlur(1, 1, 1, 1, nullptr), S_OK);
        std::vector<std::uint32_t> expected = original;
        // The view works in place on the copied pixels; its pitch is in bytes, 23 * 4 = 92.
        const PixelView view{expected.data(), 23 * 4, 23, 17};
        // The library takes the window as offsets from the pixel, so a reach of 1 to the left and
        // up becomes -1, and the box is 3 by 3.
        const PixelRect whole{0, 0, 23, 17}, box{-1, -1, 1, 1};
        alpha ? view.BoxBlurDa(&whole, &box) : view.BoxBlur(&whole, &box);
        EXPECT_EQ(FirstDifference(*picture, expected), "") << alpha;
    }
}

// left, up, right, down are the window's reach from the pixel: a window
// reaching two pixels to the left spreads a bright column to the right.
TEST(BoxBlurTest, TheWindowReachesLeftAndUpByTheFirstTwoArguments) {
    ref_ptr<IKBg> picture = PictureOf(10, 10, false, 0);
    const KLibRect column{5, 0, 6, 10};
    picture->Fill(0x00FFFFFFu, &column);
    const KLibRect rows{0, 2, 10, 8};
    // The window spans x - 2 to x, so columns 5, 6 and 7 see the bright one. Rows 0, 1, 8 and 9
    // lie outside the rectangle and keep their pixels.
    ASSERT_EQ(picture->BoxBlur(2, 0, 0, 0, &rows), S_OK);
    for (std::int32_t x = 0; x < 10; ++x) {
        EXPECT_EQ(PixelAt(*picture, x, 4) != 0, x >= 5 && x <= 7) << x;
        EXPECT_EQ(PixelAt(*picture, x, 0), x == 5 ? 0x00FFFFFFu : 0u) << x;
    }
    // Reaches at both ends of the 32-bit range must be accepted too; INT32_MIN cannot be negated
    // in 32 bits.
    EXPECT_EQ(picture->BoxBlur(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, nullptr), S_OK);
}

}  // namespace
