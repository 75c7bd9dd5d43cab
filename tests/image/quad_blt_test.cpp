// KLibBg::QuadBlt and KLibBg::ParallelogramBlt: the rasterizer's geometry,
// the pixel rules of the ten kernels and the dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "image/blend_tables.h"
#include "image/quad_batch.h"
#include "image/quad_pixels.h"
#include "image/quad_raster.h"
#include "image/quad_rows.h"
#include "tests/image/picture_test_support.h"

namespace quad_blt_test {

constexpr std::uint32_t kSentinel = 0x5A123456u;

std::uint32_t RowCoded(std::int32_t, std::int32_t y) { return 0x00010101u * std::uint32_t(10 + y); }

void PaintRandom(IKBg& picture, std::uint32_t seed) {
    std::mt19937 random(seed);
    Paint(picture, [&](std::int32_t, std::int32_t) { return static_cast<std::uint32_t>(random()); });
}

// Destination corners of the w x h rectangle at (x, y), in vertex order
// top-left, top-right, bottom-left, bottom-right.
std::vector<KLibPoint> RectCorners(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
}

TEST(QuadBltTest, SourcePointsOneRowUpCopyThePicturePixelForPixel) {
    for (std::int32_t w : {2, 3, 17}) {
        const std::int32_t h = 9;
        ref_ptr<IKBg> source = NewPicture(w, h, false);
        PaintRandom(*source, 5 + w);
        ref_ptr<IKBg> target = PictureOf(w, h, false, kSentinel);
        const KLibPoint from[4] = {{0, -1}, {w - 1, -1}, {0, h - 1}, {w - 1, h - 1}};
        EXPECT_EQ(target->QuadBlt(source.Get(), from, RectCorners(0, 0, w, h).data(), 255, nullptr, false,
                                  kBltNormal),
                  S_OK);
        EXPECT_EQ(FirstDifference(*target, PixelsOf(*source)), "") << w;
    }
}

// Each row is drawn with the edges one step on, so source points at the
// corners themselves read one row further down, and the last row's v reaches
// the source's height: nothing is drawn there.
TEST(QuadBltTest, SourcePointsAtTheCornersReadOneRowFurtherDown) {
    const std::int32_t w = 6, h = 5;
    ref_ptr<IKBg> source = NewPicture(w, h, false);
    Paint(*source, RowCoded);
    ref_ptr<IKBg> target = PictureOf(w, h, false, kSentinel);
    const std::vector<KLibPoint> corners = RectCorners(0, 0, w, h);
    ASSERT_EQ(target->QuadBlt(source.Get(), corners.data(), corners.data(), 255, nullptr, false, kBltNormal), S_OK);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            EXPECT_EQ(HexPixel(PixelAt(*target, x, y)), HexPixel(y + 1 < h ? RowCoded(x, y + 1) : kSentinel))
                << x << ", " << y;
        }
    }
}

// Rows y1 .. y4 - 1 and columns floor(xL) .. floor(xR) - 1 are drawn: never
// the bottom row, never the column of the right edge.
TEST(QuadBltTest, TheBottomRowAndTheRightEdgeColumnAreNeverDrawn) {
    ref_ptr<IKBg> source = PictureOf(4, 3, false, 0x00FF00FFu);
    ref_ptr<IKBg> target = PictureOf(10, 9, false, kSentinel);
    const KLibPoint from[4] = {{0, -1}, {3, -1}, {0, 2}, {3, 2}};
    ASSERT_EQ(target->QuadBlt(source.Get(), from, RectCorners(2, 2, 4, 3).data(), 255, nullptr, false, kBltNormal),
              S_OK);
    for (std::int32_t y = 0; y < 9; ++y) {
        for (std::int32_t x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
            EXPECT_EQ(PixelAt(*target, x, y), inside ? 0x00FF00FFu : kSentinel) << x << ", " << y;
        }
    }
}

TEST(QuadBltTest, ACrossedOrderDrawsNothing) {
    ref_ptr<IKBg> source = PictureOf(8, 8, false, 0x00FFFFFFu);
    ref_ptr<IKBg> target = PictureOf(12, 12, false, kSentinel);
    // The vertex opposite the top one (3) comes second by row.
    const KLibPoint bowTie[4] = {{0, 0}, {10, 10}, {0, 10}, {5, 1}};
    const std::vector<std::uint32_t> before = PixelsOf(*target);
    EXPECT_EQ(target->QuadBlt(source.Get(), RectCorners(0, 0, 8, 8).data(), bowTie, 255, nullptr, false, kBltNormal),
              S_OK);
    EXPECT_EQ(target->ColorQuadBlt(bowTie, 0x00FF0000u, 255, nullptr, kBltNormal), S_OK);
    EXPECT_EQ(FirstDifference(*target, before), "");
}

struct KernelCase {
    const char* kernel;
    bool destinationAlpha;
    bool sourceAlpha;
    std::uint8_t opacity;
    std::int32_t mode;
    std::uint32_t destination;
    std::uint32_t source;
    std::uint32_t expected;
};

std::uint32_t Mul(std::uint32_t a, std::uint32_t b) { return a * b / 255; }
std::uint32_t Inv(std::uint32_t a, std::uint32_t b) { return b * (255 - a) / 255; }

// The over rule, written out for one channel byte c of d and s.
std::uint32_t Over(std::uint32_t d, std::uint32_t s, std::uint32_t a) {
    const std::uint32_t t = Mul(d >> 24, 255 - a);
    const std::uint32_t total = a + t;
    if (total == 0) return d & 0x00FFFFFFu;
    std::uint32_t out = total << 24;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t sc = (s >> (8 * i)) & 255, dc = (d >> (8 * i)) & 255;
        out |= (Mul(255 * a / total, sc) + Mul(255 * t / total, dc)) << (8 * i);
    }
    return out;
}

std::uint32_t PerColour(std::uint32_t d, std::uint32_t s, std::uint32_t (*rule)(std::uint32_t, std::uint32_t)) {
    std::uint32_t out = d & 0xFF000000u;
    for (int i = 0; i < 3; ++i) out |= rule((d >> (8 * i)) & 255, (s >> (8 * i)) & 255) << (8 * i);
    return out;
}

const std::uint32_t kD = 0x80405060u;  // alpha 0x80
const std::uint32_t kS = 0xC0F01020u;  // alpha 0xC0

// Each kernel once, its expected pixel from the formulas of its rule.
const KernelCase kKernelCases[] = {
    {"MapQuadArgbDa", true, true, 255, 0, kD, kS, Over(kD, kS, 0xC0)},
    {"MapQuadArgbDaOpa", true, true, 100, 5, kD, kS, Over(kD, kS, Mul(100, 0xC0))},
    {"MapQuadXrgbDa", true, false, 255, 0, kD, kS, 0xFFF01020u},
    {"MapQuadXrgbDaOpa", true, false, 100, 1, kD, kS, Over(kD, kS, 100)},
    {"MapQuadXrgb", false, false, 255, 0, kD, kS, kS},
    {"MapQuadXrgbOpa", false, false, 100, 2, kD, kS,
     PerColour(kD, kS, [](std::uint32_t d, std::uint32_t s) { return Mul(100, s) + Inv(100, d); })},
    {"MapQuadArgb white over black", false, true, 255, 0, 0x00000000u, 0xFFFFFFFFu, 0xFEFEFEFEu},
    {"MapQuadArgbOpa", false, true, 100, 0, kD, kS,
     PerColour(kD, kS, [](std::uint32_t d, std::uint32_t s) { return Mul(Mul(0xC0, 100), s) + Inv(Mul(0xC0, 100), d); })},
    {"MapQuadArgbAdd", false, true, 200, 1, kD, kS,
     PerColour(kD, kS, [](std::uint32_t d, std::uint32_t s) { return std::min(255u, d + Mul(Mul(0xC0, 200), s)); })},
    {"MapQuadXrgbAdd saturating", false, false, 255, 1, 0x7FF0F0F0u, 0x00202020u, 0x7FFFFFFFu},
    {"over rule, weight 0 over alpha 0", true, true, 255, 0, 0x00123456u, 0x00FFFFFFu, 0x00123456u},
};

TEST(QuadBltTest, EachKernelFollowsItsRule) {
    for (const KernelCase& c : kKernelCases) {
        ref_ptr<IKBg> source = PictureOf(4, 4, c.sourceAlpha, c.source);
        ref_ptr<IKBg> target = PictureOf(4, 4, c.destinationAlpha, c.destination);
        const KLibPoint from[4] = {{0, -1}, {3, -1}, {0, 3}, {3, 3}};
        ASSERT_EQ(target->QuadBlt(source.Get(), from, RectCorners(0, 0, 4, 4).data(), c.opacity, nullptr, false,
                                  c.mode),
                  S_OK)
            << c.kernel;
        EXPECT_EQ(HexPixel(PixelAt(*target, 2, 1)), HexPixel(c.expected)) << c.kernel;
    }
}

TEST(QuadBltTest, OpacityZeroComesBeforeTheModeCheck) {
    ref_ptr<IKBg> source = PictureOf(4, 4, false, 0x00FFFFFFu);
    const std::vector<KLibPoint> corners = RectCorners(0, 0, 4, 4);
    ref_ptr<IKBg> plain = PictureOf(4, 4, false, kSentinel);
    EXPECT_EQ(plain->QuadBlt(source.Get(), corners.data(), corners.data(), 0, nullptr, false, 7), S_OK);
    EXPECT_EQ(plain->QuadBlt(source.Get(), corners.data(), corners.data(), 1, nullptr, false, 7), E_FAIL);
    EXPECT_EQ(plain->ParallelogramBlt(source.Get(), nullptr, corners.data(), 1, nullptr, 7), E_FAIL);
    EXPECT_EQ(FirstDifference(*plain, std::vector<std::uint32_t>(16, kSentinel)), "");
    // A destination with alpha takes any mode, through the over rule.
    ref_ptr<IKBg> withAlpha = PictureOf(4, 4, true, 0);
    EXPECT_EQ(withAlpha->QuadBlt(source.Get(), corners.data(), corners.data(), 255, nullptr, false, 7), S_OK);
    EXPECT_EQ(PixelAt(*withAlpha, 1, 1), 0xFFFFFFFFu);
}

TEST(QuadBltTest, AParallelogramIsTheQuadrilateralWithTheFourthCornerAdded) {
    ref_ptr<IKBg> source = NewPicture(13, 7, true);
    PaintRandom(*source, 11);
    const KLibPoint points[3] = {{3, 2}, {20, 6}, {1, 15}};
    const KLibPoint corners[4] = {points[0], points[1], points[2], {20 + 1 - 3, 6 + 15 - 2}};
    const KLibPoint whole[4] = {{0, 0}, {13, 0}, {0, 7}, {13, 7}};
    for (const bool sourceRect : {false, true}) {
        ref_ptr<IKBg> byParallelogram = PictureOf(24, 24, false, 0x00102030u);
        ref_ptr<IKBg> byQuad = PictureOf(24, 24, false, 0x00102030u);
        const KLibRect rect{0, 0, 13, 7};
        ASSERT_EQ(byParallelogram->ParallelogramBlt(source.Get(), sourceRect ? &rect : nullptr, points, 200, nullptr,
                                                    kBltNormal),
                  S_OK);
        ASSERT_EQ(byQuad->QuadBlt(source.Get(), whole, corners, 200, nullptr, false, kBltNormal), S_OK);
        EXPECT_EQ(FirstDifference(*byParallelogram, PixelsOf(*byQuad)), "");
        EXPECT_NE(PixelAt(*byQuad, 10, 8), 0x00102030u);
    }
}

// Corners far outside the picture, and clips reaching past it: every write
// stays inside the picture (rows outside the band the quadrilateral covers
// keep their pixels, so nothing spilled over a row end).
TEST(QuadBltTest, FarCornersAndWideClipsWriteOnlyInsideThePicture) {
    ref_ptr<IKBg> source = PictureOf(8, 8, false, 0x00FFFFFFu);
    const KLibPoint whole[4] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
    const KLibRect wideClip{-50000, 2, 50000, 50000};
    const KLibPoint band[4] = {{-10000, 2}, {10000, 2}, {-10000, 4}, {10000, 4}};
    const KLibPoint huge[4] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX},
                               {INT32_MAX, INT32_MAX}};
    for (const bool alpha : {false, true}) {
        ref_ptr<IKBg> target = PictureOf(16, 16, alpha, kSentinel);
        ASSERT_EQ(target->QuadBlt(source.Get(), whole, band, 255, &wideClip, false, kBltNormal), S_OK);
        ASSERT_EQ(target->ColorQuadBlt(band, 0x00FFFFFFu, 255, &wideClip, kBltNormal), S_OK);
        for (std::int32_t y = 0; y < 16; ++y) {
            const bool drawn = y == 2 || y == 3;
            for (std::int32_t x = 0; x < 16; ++x)
                ASSERT_EQ(PixelAt(*target, x, y) == kSentinel, !drawn) << alpha << " " << x << ", " << y;
        }
        ref_ptr<IKBg> covered = PictureOf(16, 16, alpha, kSentinel);
        EXPECT_EQ(covered->QuadBlt(source.Get(), whole, huge, 255, &wideClip, false, kBltAdditive), S_OK);
        EXPECT_EQ(covered->ColorQuadBlt(huge, 0x00FFFFFFu, 255, &wideClip, kBltNormal), S_OK);
        const KLibPoint parallelogram[3] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}};
        EXPECT_EQ(covered->ParallelogramBlt(source.Get(), nullptr, parallelogram, 128, nullptr, kBltNormal), S_OK);
    }
}


// Which destination pixels take which source pixel, walked the plain way:
// every span pixel tested against the source's bounds on its own.
std::vector<std::int64_t> SourceIndexByPixel(const quad::Corners& corners, std::int32_t width, std::int32_t height,
                                             std::int32_t sourceWidth, std::int32_t sourceHeight, bool openEnd) {
    std::vector<std::int64_t> index(static_cast<std::size_t>(width * height), -1);
    quad::Rasterize(corners, KLibRect{0, 0, width, height}, openEnd, [&](const quad::Span& span) {
        std::int64_t u = span.u;
        std::int64_t v = span.v;
        for (std::int64_t k = 0; k < span.count; ++k, u -= span.su, v -= span.sv) {
            const std::int64_t sx = u >> quad::kFractionBits;
            const std::int64_t sy = v >> quad::kFractionBits;
            if (sx >= 0 && sx < sourceWidth && sy >= 0 && sy < sourceHeight)
                index[static_cast<std::size_t>(span.y * width + span.x + k)] = sy * sourceWidth + sx;
        }
    });
    return index;
}

// Turned, scaled and shifted quads whose spans enter and leave the source
// part way, both ways along each axis, tiny ones, and ones whose corners all
// lie inside the source (read without a test per span): the pixels
// drawn and the source pixel each takes are those of the plain walk.
// Random quads, tiny ones among them, with texture corners inside, across
// and outside the source: every pixel is the model's texel. The larger
// pictures give quads whose source box is read from a copy (boxes of 64 x 64
// pixels and more), partly outside the source too.
TEST(QuadBltTest, SpansPartlyOutsideTheSourceDrawExactlyThePixelsInside) {
    struct Sizes {
        std::int32_t target;
        std::int32_t source;
        int rounds;
    };
    for (const Sizes sizes : {Sizes{48, 23, 400}, Sizes{160, 131, 60}}) {
        const std::int32_t kSize = sizes.target;
        const std::int32_t kSource = sizes.source;
        ref_ptr<IKBg> source = PictureOf(kSource, kSource - 4, false, 0);
        Paint(*source, [](std::int32_t x, std::int32_t y) { return static_cast<std::uint32_t>(y * 1000 + x + 1); });
        std::mt19937 random(99);
        std::uniform_int_distribution<std::int32_t> place(-30, kSize + 30);
        std::uniform_int_distribution<std::int32_t> texel(-15, kSource + 15);
        std::uniform_int_distribution<std::int32_t> texelInside(0, kSource - 5);  // every corner inside the source
        for (int round = 0; round < sizes.rounds; ++round) {
            SCOPED_TRACE(testing::Message() << "target " << kSize << ", round " << round);
            KLibPoint destination[4];
            KLibPoint texture[4];
            const bool tiny = round % 4 == 0;
            const std::int32_t cx = place(random);
            const std::int32_t cy = place(random);
            for (int i = 0; i < 4; ++i) {
                destination[i] = tiny ? KLibPoint{cx % kSize + (i & 1) * 3 + static_cast<std::int32_t>(random() % 2),
                                                  cy % kSize + (i >> 1) * 3}
                                      : KLibPoint{place(random), place(random)};
                texture[i] = round % 4 == 1 ? KLibPoint{texelInside(random), texelInside(random)}
                                            : KLibPoint{texel(random), texel(random)};
            }
            quad::Corners corners;
            for (int i = 0; i < 4; ++i) {
                corners.destination[i] = {destination[i].x, destination[i].y};
                corners.texture[i] = {texture[i].x, texture[i].y};
            }
            for (const bool openEnd : {false, true})
                for (const std::uint8_t opacity : {std::uint8_t{255}, std::uint8_t{128}}) {  // copied, mixed in runs
                    ref_ptr<IKBg> target = PictureOf(kSize, kSize, false, 0);
                    ASSERT_EQ(
                        target->QuadBlt(source.Get(), texture, destination, opacity, nullptr, openEnd, kBltNormal),
                        S_OK);
                    const std::vector<std::int64_t> index =
                        SourceIndexByPixel(corners, kSize, kSize, kSource, kSource - 4, openEnd);
                    for (std::int32_t y = 0; y < kSize; ++y)
                        for (std::int32_t x = 0; x < kSize; ++x) {
                            const std::int64_t at = index[static_cast<std::size_t>(y * kSize + x)];
                            const auto texelValue =
                                static_cast<std::uint32_t>((at / kSource) * 1000 + at % kSource + 1);
                            const std::uint32_t expected = at < 0 ? 0u : quad::MixColour(0, texelValue, opacity);
                            ASSERT_EQ(PixelAt(*target, x, y) & 0xFFFFFFu, expected) << openEnd << " " << x << ", " << y;
                        }
                }
        }
    }
}

// A square piece of `size` texels from (place, place - 1) in the source (its
// corners one row up, as a block transition takes them), turned by `angle`
// about the centre (cx, cy), its corners truncated to whole pixels.
struct TurnedSquare {
    KLibPoint drawn[4];
    KLibPoint texture[4];
    quad::Corners corners;

    TurnedSquare(std::int32_t size, std::int32_t place, double angle, double cx, double cy) {
        const double half = size / 2.0;
        const double offsets[4][2] = {{-half, -half}, {half, -half}, {-half, half}, {half, half}};
        for (int i = 0; i < 4; ++i) {
            const double px = offsets[i][0];
            const double py = offsets[i][1];
            drawn[i] = {static_cast<std::int32_t>(px * std::cos(angle) - py * std::sin(angle) + cx),
                        static_cast<std::int32_t>(px * std::sin(angle) + py * std::cos(angle) + cy)};
            texture[i] = {place + (i % 2) * size, place + (i / 2) * size - 1};
            corners.destination[i] = {drawn[i].x, drawn[i].y};
            corners.texture[i] = {texture[i].x, texture[i].y};
        }
    }
};

// Square pieces of the source turned about their centres as a block
// transition turns them (source corners one row up): sizes whose texels a
// tile holds (up to 11) and one whose texels it does not, through a whole
// turn in steps of five degrees, centres at quarter pixels, pieces at the
// source's top left, just inside its right and bottom edges and reaching
// past them (the last texture corners one past the source), clipped or not,
// with the rows' last pixels on the edge or one step short of it, at several
// opacities. Every pixel is the plain walk's texel mixed by the
// rule, and nothing outside the clip is written.
TEST(QuadBltTest, TurnedPiecesDrawThePlainWalksTexels) {
    constexpr std::int32_t kTarget = 40;
    constexpr std::int32_t kSource = 37;
    constexpr std::uint32_t kBackground = 0x80402010u;
    ref_ptr<IKBg> source = PictureOf(kSource, kSource, false, 0);
    PaintRandom(*source, 12);
    const KLibRect clips[] = {{0, 0, kTarget, kTarget}, {5, 7, 33, 29}};
    const std::uint8_t opacities[] = {255, 200, 1, 128, 77};
    int round = 0;
    for (const std::int32_t size : {1, 4, 10, 11, 12}) {
        for (const std::int32_t place : {1, kSource - size - 1, kSource - size}) {
            for (int degrees = 0; degrees < 360; degrees += 5) {
                for (int quarter = 0; quarter < 4; ++quarter, ++round) {
                    const TurnedSquare piece(size, place, degrees * 3.141592653589793 / 180.0, 20 + quarter * 0.25,
                                             19 + (3 - quarter) * 0.25);
                    const KLibRect& clip = clips[round % 2];
                    const std::uint8_t opacity = opacities[round % 5];
                    const bool openEnd = round % 3 == 0;
                    SCOPED_TRACE(testing::Message() << "size " << size << " at " << place << ", " << degrees
                                                    << " degrees, quarter " << quarter << ", opacity "
                                                    << int{opacity} << ", clip " << round % 2 << ", open end "
                                                    << openEnd);
                    ref_ptr<IKBg> target = PictureOf(kTarget, kTarget, false, kBackground);
                    ASSERT_EQ(target->QuadBlt(source.Get(), piece.texture, piece.drawn, opacity, &clip, openEnd,
                                              kBltNormal),
                              S_OK);
                    const std::vector<std::int64_t> index =
                        SourceIndexByPixel(piece.corners, kTarget, kTarget, kSource, kSource, openEnd);
                    for (std::int32_t y = 0; y < kTarget; ++y)
                        for (std::int32_t x = 0; x < kTarget; ++x) {
                            const std::int64_t at = index[static_cast<std::size_t>(y * kTarget + x)];
                            const bool inClip = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                            const std::uint32_t expected =
                                at < 0 || !inClip
                                    ? kBackground
                                    : quad::MixColour(kBackground,
                                                      PixelAt(*source, static_cast<std::int32_t>(at % kSource),
                                                              static_cast<std::int32_t>(at / kSource)),
                                                      opacity);
                            ASSERT_EQ(PixelAt(*target, x, y) & 0xFFFFFFu, expected & 0xFFFFFFu) << x << ", " << y;
                        }
                }
            }
        }
    }
}

// A turned piece drawn at every opacity (turned a little further at each),
// from a source and over a background of random bytes with whole-white and
// black pixels among them: every pixel the piece covers is the pixel rule's
// mix of the background and the plain walk's texel, byte 3 the
// background's (at 255, the texel copied whole); every other pixel is
// untouched.
TEST(QuadBltTest, TurnedPiecesMixEveryOpacityAsThePixelRuleDoes) {
    constexpr std::int32_t kMixTarget = 24;
    constexpr std::int32_t kMixSource = 20;
    constexpr std::int32_t kPiece = 10;
    const auto randomBytes = [](std::uint32_t seed) {
        return [random = std::mt19937(seed)](std::int32_t x, std::int32_t y) mutable {
            const std::uint32_t pixel = static_cast<std::uint32_t>(random());
            if ((x + 3 * y) % 7 == 0) return 0xFFFFFFFFu;
            if ((2 * x + y) % 11 == 0) return 0u;
            return pixel;
        };
    };
    ref_ptr<IKBg> source = PictureOf(kMixSource, kMixSource, false, 0);
    Paint(*source, randomBytes(41));
    for (std::uint32_t opacity = 1; opacity < 256; ++opacity) {
        SCOPED_TRACE(testing::Message() << "opacity " << opacity);
        const TurnedSquare piece(kPiece, 4, opacity * 0.37, 12.3, 11.6);
        ref_ptr<IKBg> target = PictureOf(kMixTarget, kMixTarget, false, 0);
        Paint(*target, randomBytes(opacity));
        ref_ptr<IKBg> background = PictureOf(kMixTarget, kMixTarget, false, 0);
        Paint(*background, randomBytes(opacity));
        ASSERT_EQ(target->QuadBlt(source.Get(), piece.texture, piece.drawn, static_cast<std::uint8_t>(opacity), nullptr,
                                  false, kBltNormal),
                  S_OK);
        const std::vector<std::int64_t> index =
            SourceIndexByPixel(piece.corners, kMixTarget, kMixTarget, kMixSource, kMixSource, false);
        for (std::int32_t y = 0; y < kMixTarget; ++y)
            for (std::int32_t x = 0; x < kMixTarget; ++x) {
                const std::int64_t at = index[static_cast<std::size_t>(y * kMixTarget + x)];
                const std::uint32_t under = PixelAt(*background, x, y);
                const std::uint32_t texel =
                    at < 0 ? 0
                           : PixelAt(*source, static_cast<std::int32_t>(at % kMixSource),
                                     static_cast<std::int32_t>(at / kMixSource));
                const std::uint32_t expected =
                    at < 0 ? under : opacity == 255 ? texel : quad::MixColour(under, texel, opacity);
                ASSERT_EQ(PixelAt(*target, x, y), expected) << x << ", " << y;
            }
    }
}

// The set-up's divisions by edge heights and span widths: the reciprocal
// form gives C++'s truncated quotient for every small divisor, at the ends of
// its numerator range and past them, on both signs.
TEST(QuadBltTest, ReciprocalDivisionTruncatesAsDivisionDoes) {
    std::mt19937_64 random(11);
    constexpr std::int64_t kTop = quad::kReciprocalNumerators;
    for (std::int64_t d = 1; d <= quad::kReciprocalDivisors + 3; ++d) {
        std::vector<std::int64_t> numerators = {0, 1, d - 1, d, d + 1, 2 * d - 1, kTop - 1, kTop - d, kTop, kTop + 7,
                                                (kTop / d) * d, (kTop / d) * d - 1, std::int64_t{1} << 60};
        for (int i = 0; i < 8; ++i) numerators.push_back(static_cast<std::int64_t>(random() % kTop));
        for (const std::int64_t n : std::vector<std::int64_t>(numerators)) numerators.push_back(-n);
        for (const std::int64_t n : numerators) ASSERT_EQ(quad::DivideTruncated(n, d), n / d) << n << " / " << d;
    }
}

}  // namespace quad_blt_test

namespace quad_blt_test {

// The small quads' rasterizer hands out exactly the spans of the general
// one: random quads that fit it (points, lines, crossed and turned ones,
// corners far from the origin and texture boxes up to its limit), through
// clips that cut them on every side, with either end rule. Their pieces are
// the same too with the sides' steps worked out beforehand in vector lanes.
TEST(QuadRasterTest, TheSmallQuadsRasterizerGivesTheGeneralOnesSpans) {
    const auto spansOf = [](const quad::Corners& c, const KLibRect& clip, bool openEnd, bool small) {
        std::vector<quad::Span> spans;
        const auto keep = [&spans](const quad::Span& s) { spans.push_back(s); };
        if (small)
            quad::RasterizeSmall(c, clip, openEnd, keep);
        else
            quad::Rasterize(c, clip, openEnd, keep);
        return spans;
    };
    const auto same = [](const quad::Span& a, const quad::Span& b) {
        return a.y == b.y && a.x == b.x && a.count == b.count && a.u == b.u && a.v == b.v && a.su == b.su &&
               a.sv == b.sv;
    };
    std::mt19937 random(5);
    constexpr std::int64_t kFar = (std::int64_t{1} << 24) - 5000;
    std::uniform_int_distribution<std::int32_t> reach(0, 64);
    std::uniform_int_distribution<std::int32_t> textureReach(0, 4096);
    int drawn = 0;
    for (int round = 0; round < 20000; ++round) {
        SCOPED_TRACE(round);
        // Origins near 0, or far out (the clip then follows the quad).
        const bool far = round % 5 == 0;
        const std::int64_t ox = far ? kFar - 200 : 40;
        const std::int64_t oy = far ? -kFar + 200 : 30;
        const std::int64_t tx = round % 7 == 0 ? kFar - 5000 : 100;
        const std::int64_t ty = round % 3 == 0 ? -kFar + 5000 : 50;
        const std::int32_t size = reach(random);
        const std::int32_t textureSize = round % 4 == 0 ? textureReach(random) : reach(random);
        quad::Corners c;
        for (int i = 0; i < 4; ++i) {
            c.destination[i] = {ox + static_cast<std::int64_t>(random() % (size + 1)),
                                oy + static_cast<std::int64_t>(random() % (size + 1))};
            c.texture[i] = {tx + static_cast<std::int64_t>(random() % (textureSize + 1)),
                            ty + static_cast<std::int64_t>(random() % (textureSize + 1))};
        }
        ASSERT_TRUE(quad::FitsSmallRaster(c));
        // A clip around the quad, cutting into it now and then.
        const auto cut = [&random] { return static_cast<std::int32_t>(random() % 3 == 0 ? random() % 40 : 0); };
        const KLibRect clip{static_cast<std::int32_t>(ox) + cut() - 1, static_cast<std::int32_t>(oy) + cut() - 1,
                            static_cast<std::int32_t>(ox) + 66 - cut(), static_cast<std::int32_t>(oy) + 66 - cut()};
        quad::SideSteps sides;
        if (quad::SideStepsAvx512(c, sides)) {
            quad::BandRows divided[3];
            quad::BandRows given[3];
            const int found = quad::BandsOfQuad<true>(c, clip, divided);
            ASSERT_EQ(quad::BandsOfQuad<true>(c, clip, given, sides), found);
            for (int band = 0; band < found; ++band) {
                const auto fields = [](const quad::BandRows& b) {
                    return std::vector<std::int64_t>{b.left.x,  b.left.u,  b.left.v,  b.left.dx,  b.left.du,
                                                     b.left.dv, b.right.x, b.right.u, b.right.v, b.right.dx,
                                                     b.right.du, b.right.dv, b.y,      b.count};
                };
                ASSERT_EQ(fields(given[band]), fields(divided[band])) << "piece " << band;
            }
        }
        for (const bool openEnd : {false, true}) {
            const std::vector<quad::Span> general = spansOf(c, clip, openEnd, false);
            const std::vector<quad::Span> small = spansOf(c, clip, openEnd, true);
            ASSERT_EQ(small.size(), general.size()) << openEnd;
            for (std::size_t i = 0; i < small.size(); ++i) ASSERT_TRUE(same(small[i], general[i])) << openEnd << " " << i;
            drawn += !general.empty();
        }
    }
    EXPECT_GT(drawn, 15000);  // many quads draw something: spans were compared, not only their absence
    // What does not fit: a destination or texture box too wide, a corner too far.
    quad::Corners wide;
    wide.destination = {quad::Point{0, 0}, quad::Point{65, 0}, quad::Point{0, 10}, quad::Point{65, 10}};
    EXPECT_FALSE(quad::FitsSmallRaster(wide));
    quad::Corners wideTexture;
    wideTexture.texture = {quad::Point{0, 0}, quad::Point{4097, 0}, quad::Point{0, 1}, quad::Point{1, 1}};
    EXPECT_FALSE(quad::FitsSmallRaster(wideTexture));
    quad::Corners distant;
    distant.destination = {quad::Point{std::int64_t{1} << 24, 0}, quad::Point{(std::int64_t{1} << 24) + 1, 0},
                           quad::Point{std::int64_t{1} << 24, 1}, quad::Point{(std::int64_t{1} << 24) + 1, 1}};
    EXPECT_FALSE(quad::FitsSmallRaster(distant));
}

}  // namespace quad_blt_test

namespace quad_blt_test {

// A run of quads drawn in one call leaves exactly the pixels of the same
// quads drawn one QuadBlt each, in order: overlapping turned quads (later
// over earlier), opacity 0 among them, quads partly outside the source and
// the clip, on every kind of picture pair and mode, and the same refusal of
// a mode the picture does not take.
TEST(QuadBatchTest, ARunOfQuadsDrawsWhatOneCallPerQuadDraws) {
    struct PairCase {
        bool destinationAlpha;
        bool sourceAlpha;
        std::int32_t mode;
        bool clipped;
    };
    const PairCase cases[] = {
        {false, false, kBltNormal, false}, {false, false, kBltNormal, true}, {false, false, kBltAdditive, false},
        {false, true, kBltNormal, true},   {true, false, kBltNormal, false}, {true, true, 7, true},
        {false, false, 7, false},
    };
    std::mt19937 random(11);
    std::vector<quad::QuadDraw> quads;
    for (int i = 0; i < 150; ++i) {
        // Blocks of the source turned about their centres and moved a
        // little, some reaching past the source's edges.
        const std::int32_t size = 4 + static_cast<std::int32_t>(random() % 20);
        const std::int32_t sx = static_cast<std::int32_t>(random() % 90) - 5;
        const std::int32_t sy = static_cast<std::int32_t>(random() % 70) - 5;
        const double angle = static_cast<double>(random() % 628) / 100.0;
        const double cx = sx + size / 2.0 + static_cast<double>(random() % 21) - 10;
        const double cy = sy + size / 2.0 + static_cast<double>(random() % 21) - 10;
        quad::QuadDraw q{};
        const double corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int k = 0; k < 4; ++k) {
            const double px = corners[k][0] * size / 2, py = corners[k][1] * size / 2;
            q.drawn[k] = {static_cast<std::int32_t>(px * std::cos(angle) - py * std::sin(angle) + cx),
                          static_cast<std::int32_t>(px * std::sin(angle) + py * std::cos(angle) + cy)};
            q.source[k] = {sx + (k % 2) * size, sy + (k / 2) * size - 1};
        }
        q.opacity = i % 9 == 0 ? 0 : static_cast<std::uint8_t>(random() % 2 ? 255 : random() % 256);
        quads.push_back(q);
    }
    const KLibRect clip{7, 5, 83, 61};
    for (const PairCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.destinationAlpha << c.sourceAlpha << " mode " << c.mode << " clip "
                                          << c.clipped);
        ref_ptr<IKBg> source = NewPicture(96, 72, c.sourceAlpha);
        PaintRandom(*source, 3);
        ref_ptr<IKBg> each = NewPicture(96, 72, c.destinationAlpha);
        PaintRandom(*each, 4);
        ref_ptr<IKBg> batched = NewPicture(96, 72, c.destinationAlpha);
        PaintRandom(*batched, 4);
        const KLibRect* area = c.clipped ? &clip : nullptr;
        HRESULT expected = S_OK;
        for (const quad::QuadDraw& q : quads) {
            const HRESULT r = each->QuadBlt(source.Get(), q.source, q.drawn, q.opacity, area, false, c.mode);
            if (FAILED(r)) expected = r;
        }
        EXPECT_EQ(quad::DrawQuads(*batched, *source, quads.data(), quads.size(), area, false, c.mode), expected);
        EXPECT_EQ(FirstDifference(*batched, PixelsOf(*each)), "");
    }
}

}  // namespace quad_blt_test
