// The image effector's layout and layers, its outline mask, and the three
// gradient kernels the font maker shares.
#include "image/image_effector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "image/effect_mask.h"
#include "image/gradient_kernels.h"
#include "pixel/pixel_library.h"
#include "tests/fixtures/scoped_feature_word.h"
#include "tests/image/picture_test_support.h"

namespace {

EffectColor Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }

const EffectColor kShadow = Colour(0, 0, 255, 255);
const EffectColor kEdge = Colour(0, 255, 0, 255);

// The effector comes from the process-wide interface manager, so a manager holding this class must
// be in place before any test here runs. The checks are EXPECT, not ASSERT, because a function
// that returns a value cannot use ASSERT; after a failed Apply the caller still gets whatever the
// result pointer holds.
ref_ptr<IKBg> Applied(const ImageEffectParam& p, IKBg* source) {
    ref_ptr<IKImageEffector> effector;
    EXPECT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibImageEffector, effector.GetOutAddress()), S_OK);
    ref_ptr<IKBg> result;
    EXPECT_EQ(effector->Apply(&p, source, reinterpret_cast<IKBg**>(result.GetOutAddress())), S_OK);
    return result;
}

// An opaque source whose every pixel names its own position.
ref_ptr<IKBg> Labelled(std::int32_t w, std::int32_t h) {
    // The label packs x into the green byte and y into the blue byte, so source pixel (9, 9) reads
    // 0xFF800909. Coordinates must stay below 256, or x would run into the red byte and y into the
    // green one.
    ref_ptr<IKBg> source = NewPicture(w, h, true);
    Paint(*source, [](std::int32_t x, std::int32_t y) { return 0xFF800000u | std::uint32_t(x) << 8 | std::uint32_t(y); });
    return source;
}

struct Expected {
    std::int32_t x, y;
    std::uint32_t pixel;
};

// Takes a few hand-picked points instead of a whole picture, so each test lists just the corners
// and gaps that pin down where a layer starts and ends.
void ExpectPixels(IKBg& result, std::initializer_list<Expected> pixels, const char* what) {
    for (const Expected& e : pixels)
        EXPECT_EQ(HexPixel(PixelAt(result, e.x, e.y)), HexPixel(e.pixel)) << what << " at " << e.x << ", " << e.y;
}

// The canvas grows by the size of the offset: 10 + 3 wide and 10 + 2 high. A negative y puts the
// shadow at the top, so the shadow covers x 3 to 12 and y 0 to 9 while the source moves down to y
// 2 to 11. Pixels (2, 0), (12, 10) and (0, 1) lie just outside both squares and must stay 0.
TEST(ImageEffectorTest, ShadowOnlyMovesTheSourceAwayFromTheShadow) {
    ImageEffectParam p;
    p.ShadowMode = 1;
    p.ShadowX = 3;
    p.ShadowY = -2;
    p.ShadowColor1 = kShadow;
    ref_ptr<IKBg> result = Applied(p, Labelled(10, 10).Get());
    ASSERT_EQ(result->GetExtent()->width, 13);
    ASSERT_EQ(result->GetExtent()->height, 12);
    EXPECT_TRUE(result->HasAlpha());
    ExpectPixels(*result,
                 {{0, 2, 0xFF800000u}, {9, 11, 0xFF800909u}, {12, 0, 0xFF0000FFu}, {3, 0, 0xFF0000FFu},
                  {2, 0, 0}, {12, 10, 0}, {0, 1, 0}},
                 "shadow (3, -2)");
}

// An outline of 2 turns the 6 x 6 source into a 10 x 10 shape, and the shadow offset of 1 adds one
// more row and column, hence 11. The shadow starts at (0, 0), the outline at (1, 1) and the source
// at (3, 3). Blue at (9, 0) shows that the shadow takes the outlined shape, not the bare source,
// which would reach only six columns.
TEST(ImageEffectorTest, OutlineAndShadowUpAndLeft) {
    ImageEffectParam p;
    p.EdgeMode = 1;
    p.EdgeWidth = 2;
    p.EdgeColor1 = kEdge;
    p.ShadowMode = 1;
    p.ShadowX = -1;
    p.ShadowY = -1;
    p.ShadowColor1 = kShadow;
    ref_ptr<IKBg> result = Applied(p, Labelled(6, 6).Get());
    ASSERT_EQ(result->GetExtent()->width, 11);
    ASSERT_EQ(result->GetExtent()->height, 11);
    ExpectPixels(*result,
                 {{3, 3, 0xFF800000u}, {8, 8, 0xFF800505u}, {0, 0, 0xFF0000FFu}, {9, 0, 0xFF0000FFu},
                  {1, 1, 0xFF00FF00u}, {10, 10, 0xFF00FF00u}, {2, 9, 0xFF00FF00u}, {0, 10, 0}, {10, 0, 0}},
                 "outline 2, shadow (-1, -1)");
}

// A source with a transparent hole and a half-transparent column.
ref_ptr<IKBg> Holed() {
    // Column 0 is transparent black, column 1 has alpha 128 and columns 2 to 4 are opaque, so one
    // row shows what a layer does under no, partial and full coverage. The rows are all alike, and
    // the tests may sample any of them.
    ref_ptr<IKBg> source = NewPicture(5, 4, true);
    Paint(*source, [](std::int32_t x, std::int32_t) {
        return x == 0 ? 0u : (x == 1 ? 0x80102030u : 0xFF405060u);
    });
    return source;
}

// The result for default parameters serves as the baseline. Setting only a width and a colour must
// reproduce it exactly, since EdgeMode alone decides whether an outline is drawn.
TEST(ImageEffectorTest, OutlineWidthZeroIsTheBareSilhouetteAndModeZeroIgnoresTheWidth) {
    ImageEffectParam plain;
    const std::vector<std::uint32_t> unchanged = PixelsOf(*Applied(plain, Holed().Get()));

    ImageEffectParam widthOnly;
    widthOnly.EdgeWidth = 3;
    widthOnly.EdgeColor1 = kEdge;
    ref_ptr<IKBg> same = Applied(widthOnly, Holed().Get());
    EXPECT_EQ(same->GetExtent()->width, 5);
    EXPECT_EQ(FirstDifference(*same, unchanged), "");

    // A negative width has to act like 0: the canvas keeps its five columns instead of shrinking
    // by six. Column 0 stays 0 because the silhouette has no coverage where the source is
    // transparent, and the opaque column 3 hides the outline completely.
    for (const std::int32_t width : {0, -3}) {
        ImageEffectParam silhouette;
        silhouette.EdgeMode = 1;
        silhouette.EdgeWidth = width;
        silhouette.EdgeColor1 = kEdge;
        ref_ptr<IKBg> result = Applied(silhouette, Holed().Get());
        ASSERT_EQ(result->GetExtent()->width, 5) << width;
        EXPECT_EQ(PixelAt(*result, 0, 1), 0u) << width;
        EXPECT_EQ(PixelAt(*result, 3, 1), 0xFF405060u) << width;
        // Under the half-transparent column the outline shows through:
        // alpha 128 over the outline's 128 is 128 + mul(128, 127) = 191.
        EXPECT_NE(PixelAt(*result, 1, 1), unchanged[5 + 1]) << width;
        EXPECT_EQ(PixelAt(*result, 1, 1) >> 24, 191u) << width;
    }
}

// With an outline of 1 the source lands at (1, 1) of the result, which is why source pixel (3, 1)
// is looked up at (1 + 3, 1 + 1). The opaque tint 200, 10, 20 packs to 0xFFC80A14 there, with
// nothing left of the source's own 0x405060.
TEST(ImageEffectorTest, AnOpaqueTintReplacesTheColoursAndLiesOverTheOutlineByAlpha) {
    const EffectColor tint = Colour(200, 10, 20, 255);
    ImageEffectParam p;
    p.FillMode = 1;
    p.FillColor1 = tint;
    p.EdgeMode = 1;
    p.EdgeWidth = 1;
    p.EdgeColor1 = kEdge;
    ref_ptr<IKBg> source = Holed();
    ref_ptr<IKBg> result = Applied(p, source.Get());
    EXPECT_EQ(PixelAt(*result, 1 + 3, 1 + 1), 0xFFC80A14u);

    // An unknown fill mode draws neither tint nor source: the outline alone.
    // The tint over it through the source's alpha gives the result.
    ImageEffectParam outlineOnly = p;
    outlineOnly.FillMode = 3;
    ref_ptr<IKBg> expected = Applied(outlineOnly, source.Get());
    // Starting at pixel (1, 1) applies the outline's offset by hand, and passing the result's own
    // pitch lets the 5 x 4 block step through the wider 7-pixel rows. The kernel takes no pitch
    // for the source, so the source rows have to lie packed at 5 pixels each.
    BlendMaskGradient32(&PixelAt(*expected, 1, 1), expected->GetPitch(), source->GetPixels(), 5, 4, tint.Argb(),
                        tint.Argb());
    EXPECT_EQ(FirstDifference(*result, PixelsOf(*expected)), "");

    // The pixels of this picture carry a top byte of 0, yet the whole 4 x 3 rectangle must come
    // back in the tint. For a picture made without alpha that byte is no coverage. Fill mode 2
    // gets the same colour twice, so its direction cannot matter.
    ImageEffectParam onPlain;
    onPlain.FillMode = 2;
    onPlain.FillColor1 = tint;
    onPlain.FillColor2 = tint;
    ref_ptr<IKBg> rectangle = Applied(onPlain, PictureOf(4, 3, false, 0x00123456u).Get());
    EXPECT_EQ(FirstDifference(*rectangle, std::vector<std::uint32_t>(12, 0xFFC80A14u)), "");
}

TEST(ImageEffectorTest, RefusalsAndSizes) {
    ref_ptr<IKImageEffector> effector;
    ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_KLibImageEffector, effector.GetOutAddress()), S_OK);
    ImageEffectParam p;
    // A marker value that is only compared, never dereferenced. It must survive all four refused
    // calls, which proves that a failing Apply does not write to the caller's pointer.
    IKBg* untouched = reinterpret_cast<IKBg*>(0x1);
    ref_ptr<IKBg> empty = NewPicture();
    EXPECT_EQ(effector->Apply(&p, empty.Get(), &untouched), E_FAIL);
    EXPECT_EQ(effector->Apply(nullptr, empty.Get(), &untouched), E_FAIL);
    EXPECT_EQ(effector->Apply(&p, nullptr, &untouched), E_FAIL);
    p.EdgeMode = 1;
    // The canvas would need 2 + 2 x INT32_MAX columns, which does not fit in 32 bits, so the
    // effector has to refuse it before sizing any buffer from a wrapped number.
    p.EdgeWidth = INT32_MAX;
    EXPECT_EQ(effector->Apply(&p, Labelled(2, 2).Get(), &untouched), E_FAIL);
    EXPECT_EQ(untouched, reinterpret_cast<IKBg*>(0x1));

    // A width far above 255 is still valid: 10 + 2 x 300 = 610. The outline is a square box around
    // each source pixel, so the far corner (0, 0) is reached by the source's corner pixel alone,
    // whose alpha 255 already gives full coverage.
    p.EdgeWidth = 300;
    p.EdgeColor1 = kEdge;
    ref_ptr<IKBg> wide = Applied(p, Labelled(10, 10).Get());
    EXPECT_EQ(wide->GetExtent()->width, 610);
    EXPECT_EQ(wide->GetExtent()->height, 610);
    EXPECT_EQ(PixelAt(*wide, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(*wide, 609, 609), 0xFF00FF00u);
}

// Compares BuildOutlineMask with a slow sum written straight from the definition. The generator
// has a fixed seed, so a failing cell comes back on the next run, and the sizes include a 1 x 1
// source that is smaller than most of the boxes laid over it.
TEST(OutlineMaskTest, RunningSumsMatchTheDirectBoxSum) {
    std::mt19937 random(17);
    for (std::int32_t e = 0; e <= 4; ++e) {
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{12, 19}}) {
            std::vector<std::uint32_t> source(std::size_t(w) * h);
            for (auto& pixel : source) {
                const std::uint32_t pick = random() % 4;
                // A quarter of the alphas are 0, a quarter 255 and the rest below 40, so box sums
                // fall on both sides of 255 and exercise both the plain sum and the saturated one.
                pixel = (pick == 0 ? 0u : (pick == 1 ? 255u : random() % 40)) << 24 | (random() & 0xFFFFFF);
            }
            const std::int32_t mw = w + 2 * e, mh = h + 2 * e;
            // The mask is e cells larger than the source on every side. Filling it with 0xEE first
            // makes a cell that the builder fails to write stand out, where a zero fill could pass
            // for an empty one.
            std::vector<std::uint8_t> mask(std::size_t(mw) * mh, 0xEE);
            BuildOutlineMask(source.data(), w, h, e, mask.data());
            for (std::int32_t y = 0; y < mh; ++y) {
                for (std::int32_t x = 0; x < mw; ++x) {
                    std::uint32_t sum = 0;
                    // Mask cell (x, y) sits over source pixel (x - e, y - e), so a box reaching e
                    // to each side covers source columns x - 2e to x. With e = 1, cell (0, 0) sees
                    // only source pixel (0, 0); with e = 0 the mask is the source's alpha itself.
                    for (std::int32_t v = y - 2 * e; v <= y; ++v)
                        for (std::int32_t u = x - 2 * e; u <= x; ++u)
                            if (u >= 0 && u < w && v >= 0 && v < h) sum += source[std::size_t(v) * w + u] >> 24;
                    // The sum is capped at 255 and not averaged, so a single opaque pixel anywhere
                    // in the box gives full coverage, while faint pixels add up.
                    ASSERT_EQ(mask[std::size_t(y) * mw + x], std::min(sum, 255u))
                        << "e " << e << " size " << w << " x " << h << " at " << x << ", " << y;
                }
            }
        }
    }
}

// One column of pixels through a kernel; returns the pixels.
std::vector<std::uint32_t> Column(std::vector<std::uint32_t> pixels, const std::vector<std::uint8_t>& coverage,
                                  std::uint32_t top, std::uint32_t bottom) {
    // A pitch of 4 bytes with width 1 makes each element a row of its own, so the coverage needs
    // one byte per pixel. The pixels are taken by value, which leaves the caller's list untouched.
    BlendMaskGradient8(pixels.data(), 4, coverage.data(), 1, static_cast<std::int32_t>(pixels.size()), top, bottom);
    return pixels;
}

// Red falls from 255 to 0 in steps of -255 x 256 / 3 = -21760, giving 65280, 43520 and 21760, or
// 0xFF, 0xAA and 0x55 after the shift. Green rises by 100 x 256 / 3 = 8533 to 133 (0x85) and 166
// (0xA6). The step divides by the number of rows, so the last row stops short of the bottom
// colour.
TEST(GradientKernelTest, RowColoursStepInEightPointEightFixedPoint) {
    std::vector<std::uint32_t> rows(3, 0);
    BlendGradient(rows.data(), 4, 1, 3, 0xFFFF6400u, 0xFF00C800u);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{0xFFFF6400u, 0xFFAA8500u, 0xFF55A600u}));
}

TEST(GradientKernelTest, TheOverRuleInEightBitFixedPoint) {
    const std::uint32_t colour = 0xFFC86432u;  // red 200, green 100, blue 50
    // Over a transparent pixel, coverage 128 keeps the colour and sets alpha to 128. Over opaque
    // black, red becomes 129 x 200 / 256 = 100 (0x64) and alpha stays 255 + 128 - 128 = 255.
    EXPECT_EQ(Column({0, 0, 0xFF000000u}, {255, 128, 128}, colour, colour),
              (std::vector<std::uint32_t>{0xFFC86432u, 0x80C86432u, 0xFF643219u}));
    // Alpha 1 under coverage 100 weighs nothing over a transparent pixel.
    EXPECT_EQ(Column({0x00ABCDEFu}, {100}, 0x01FFFFFFu, 0x01FFFFFFu), std::vector<std::uint32_t>{0x00ABCDEFu});
    std::uint32_t pixel = 0x00ABCDEFu;
    // The 32-bit kernel takes its coverage from the source's alpha byte, here 0x64 = 100, so this
    // repeats the case above: (1 + 1) x 100 / 256 rounds down to 0, the resulting alpha is 0 and
    // the hidden colour 0xABCDEF has to survive.
    const std::uint32_t source = 0x64000000u;
    BlendMaskGradient32(&pixel, 4, &source, 1, 1, 0x01FFFFFFu, 0x01FFFFFFu);
    EXPECT_EQ(pixel, 0x00ABCDEFu);
    // Coverage 0 is skipped.
    EXPECT_EQ(Column({0x7F102030u}, {0}, colour, colour), std::vector<std::uint32_t>{0x7F102030u});
}

// The tint's rule with its division, as the kernel first computed it.
std::uint32_t DividedTint(std::uint32_t d, std::uint32_t colour, std::uint32_t m) {
    // Stretches 1 to 255 into 2 to 256, so that multiplying and shifting by 8 leaves a value
    // unchanged at full weight: 256 x 200 >> 8 is 200, where 255 x 200 >> 8 would be 199. Zero
    // stays 0, so no weight adds nothing.
    auto up = [](std::uint32_t x) { return x > 0 ? x + 1 : 0; };
    const std::uint32_t da = d >> 24;
    const std::uint32_t sa = up(colour >> 24) * m >> 8;
    // t is the part of the destination's alpha that the tint covers. It cannot exceed da, since
    // up(sa) is at most 256, and that keeps the unsigned subtractions here and in the colour sum
    // from wrapping.
    const std::uint32_t t = up(sa) * da >> 8;
    const std::uint32_t alpha = da + sa - t;
    // Keeps the destination, colour included, when both weights are 0, and guards the division by
    // alpha below.
    if (alpha == 0) return d;
    std::uint32_t out = alpha << 24;
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t dc = (d >> (8 * k)) & 255u;
        const std::uint32_t sc = (colour >> (8 * k)) & 255u;
        // The destination's colour, plus the tint's, minus the destination's share under the tint.
        // Each product is rounded down on its own, so merging the terms algebraically would change
        // some pixels by one.
        const std::uint32_t premultiplied = (up(da) * dc >> 8) + (up(sa) * sc >> 8) - (up(t) * dc >> 8);
        const std::uint32_t c = premultiplied * (65536u / alpha) >> 8;
        // The cap is needed because small alphas overshoot. A destination of alpha 1 and channel
        // 255 under a tint of weight 0 gives 2 x 255 >> 8 = 1, then 1 x 65536 >> 8 = 256, which
        // would spill into the next channel.
        out |= (c > 255 ? 255 : c) << (8 * k);
    }
    return out;
}

// Every colour alpha and every coverage over destinations of many alphas
// give what the divided rule gives.
TEST(GradientKernelTest, EveryWeightGivesTheDividedRulesPixel) {
    const std::uint32_t destinationAlphas[] = {0, 1, 2, 17, 64, 127, 128, 200, 253, 254, 255};
    std::vector<std::uint8_t> coverage(256);
    // Column m has coverage m, so a single row of 256 pixels runs through every coverage at once.
    for (int m = 0; m < 256; ++m) coverage[std::size_t(m)] = static_cast<std::uint8_t>(m);
    std::uint32_t state = 77;
    for (std::uint32_t colourAlpha = 0; colourAlpha < 256; ++colourAlpha) {
        // A simple recurrence from a fixed start keeps the data the same on each run. Shifting by
        // 8 leaves 24 bits, which fill the three colour bytes and leave the top byte free for the
        // alpha under test.
        state = state * 1664525u + 1013904223u;
        const std::uint32_t colour = colourAlpha << 24 | (state >> 8);
        for (std::uint32_t da : destinationAlphas) {
            std::vector<std::uint32_t> row(256);
            for (std::uint32_t& pixel : row) {
                state = state * 1664525u + 1013904223u;
                pixel = da << 24 | (state >> 8);
            }
            const std::vector<std::uint32_t> before = row;
            BlendMaskGradient8(row.data(), 1024, coverage.data(), 256, 1, colour, colour);
            for (std::uint32_t m = 0; m < 256; ++m) {
                // Coverage 0 is compared with the untouched pixel, not with DividedTint, because
                // the formula would still send a translucent destination through its rounding and
                // could alter the colour.
                const std::uint32_t expected = m == 0 ? before[m] : DividedTint(before[m], colour, m);
                ASSERT_EQ(row[m], expected) << "colour " << std::hex << colour << " destination " << before[m]
                                            << std::dec << " coverage " << m;
            }
        }
    }
}

// Each kernel, over rows of every length the four-pixel steps and the
// pixel-by-pixel tail share out, with rows padded past their width: every
// pixel is the divided rule's, and the padding stays as it was.
TEST(GradientKernelTest, EveryKernelAndRowLengthGivesTheDividedRulesPixels) {
    enum Kind { kMask8, kMask32, kFull };
    std::uint32_t state = 91;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // Alphas and coverages at the ends of their range come often.
    auto level = [&next] {
        const std::uint32_t pick = next() % 4;
        return pick == 0 ? 0u : pick == 1 ? 255u : next() & 255u;
    };
    for (const Kind kind : {kMask8, kMask32, kFull}) {
        for (std::int32_t width = 1; width <= 19; ++width) {
            for (int trial = 0; trial < 40; ++trial) {
                const std::int32_t height = 3;
                // Two spare pixels end each row. A kernel that writes a full four-pixel step where
                // only a tail is left would change them, and the comparison below runs over the
                // whole stride to notice it.
                const std::int32_t stride = width + 2;  // pixels per row, padding included
                const std::uint32_t colour = level() << 24 | (next() & 0xFFFFFF);
                std::vector<std::uint32_t> pixels(std::size_t(stride) * height);
                for (std::uint32_t& pixel : pixels) pixel = level() << 24 | (next() & 0xFFFFFF);
                std::vector<std::uint8_t> mask(std::size_t(width) * height);
                std::vector<std::uint32_t> source(std::size_t(width) * height);
                for (std::size_t i = 0; i < mask.size(); ++i) {
                    mask[i] = static_cast<std::uint8_t>(level());
                    // Mask and source carry the same coverage, so one expected value serves both
                    // mask kernels. The source's colour bytes are random because they must have no
                    // influence on the result.
                    source[i] = std::uint32_t(mask[i]) << 24 | (next() & 0xFFFFFF);
                }
                const std::vector<std::uint32_t> before = pixels;
                if (kind == kMask8) BlendMaskGradient8(pixels.data(), stride * 4, mask.data(), width, height, colour, colour);
                if (kind == kMask32)
                    BlendMaskGradient32(pixels.data(), stride * 4, source.data(), width, height, colour, colour);
                if (kind == kFull) BlendGradient(pixels.data(), stride * 4, width, height, colour, colour);
                for (std::int32_t y = 0; y < height; ++y)
                    for (std::int32_t x = 0; x < stride; ++x) {
                        const std::size_t at = std::size_t(y) * stride + x;
                        std::uint32_t expected = before[at];
                        // Taking x modulo width only keeps the index inside the mask in the
                        // padding columns; the value read there appears in the failure message but
                        // does not enter the expected pixel.
                        const std::uint32_t m = kind == kFull ? 255u : mask[std::size_t(y) * width + x % width];
                        // The 32-bit mask kernel skips a row whose colour has alpha 0, while the
                        // other two still put their pixels through the formula, so the expectation
                        // has to differ by kind.
                        const bool skipped = kind == kMask32 && (colour >> 24) == 0;
                        if (x < width && m != 0 && !skipped) expected = DividedTint(before[at], colour, m);
                        ASSERT_EQ(pixels[at], expected) << "kind " << kind << " width " << width << " colour "
                                                        << std::hex << colour << " destination " << before[at]
                                                        << std::dec << " coverage " << m << " at " << x << ", " << y;
                    }
            }
        }
    }
}

// The colour of row y of a gradient over `height` rows, as the kernels step
// it: per channel 256 x top + y x ((bottom - top) x 256 / height), over 256.
std::uint32_t RowColour(std::uint32_t top, std::uint32_t bottom, std::int32_t height, std::int32_t y) {
    std::uint32_t colour = 0;
    for (int k = 0; k < 4; ++k) {
        // Signed values are needed because a falling channel has a negative step. From 255 to 0
        // over 4 rows the step is -16320, and row 3 gives 65280 - 48960 = 16320, or 63. As y stays
        // below height, the total never goes below 0 before the shift.
        const auto t = static_cast<std::int32_t>((top >> (8 * k)) & 255u);
        const auto b = static_cast<std::int32_t>((bottom >> (8 * k)) & 255u);
        colour |= static_cast<std::uint32_t>((t * 256 + y * ((b - t) * 256 / height)) >> 8) << (8 * k);
    }
    return colour;
}

// The eight-pixel steps (where the processor runs them) and the steps
// without them: every kernel over rows of every length around the vector
// widths, with long runs of coverage 0 and 255 beside scattered levels,
// opaque, translucent and transparent colours and gradients down the rows,
// give the divided rule's pixels (rows of a transparent colour skipped where
// the kernel skips them) and leave the padding alone.
TEST(GradientKernelTest, EveryStepWidthGivesTheDividedRulesPixelsWithAndWithoutAvx2) {
    enum Kind { kMask8, kMask32, kFull, kCoverage8 };
    std::uint32_t state = 1234;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    InitPixelLibrary();  // the processor's feature word
    // The feature word is read after InitPixelLibrary has filled it and is copied before the loop
    // overrides it. The second pass runs with word 0, where the kernels find no processor feature
    // set and must give the same pixels.
    const std::uint32_t words[] = {CpuFeatureFlags, 0u};
    for (const std::uint32_t word : words) {
        const ScopedFeatureWord scoped(word);
        for (const Kind kind : {kMask8, kMask32, kFull, kCoverage8}) {
            for (std::int32_t width = 1; width <= 35; ++width) {
                for (int trial = 0; trial < 12; ++trial) {
                    const std::int32_t height = 4;
                    const std::int32_t stride = width + 3;
                    const bool opaque = trial % 3 != 2;
                    // Of the twelve trials, 2 and 8 draw a random alpha, 5 and 11 use alpha 0 and
                    // the other eight are opaque. The bottom colour keeps the top's alpha, so a
                    // transparent trial is transparent in all of its rows.
                    const std::uint32_t topAlpha = opaque ? 255u : trial % 2 ? 0u : next() & 0xFF;
                    const std::uint32_t top = topAlpha << 24 | (next() & 0xFFFFFF);
                    const std::uint32_t bottom = trial % 4 == 0 ? top : (top & 0xFF000000u) | (next() & 0xFFFFFF);
                    std::vector<std::uint32_t> pixels(std::size_t(stride) * height);
                    for (std::uint32_t& pixel : pixels) {
                        const std::uint32_t pick = next() % 3;
                        pixel = (pick == 0 ? 0u : pick == 1 ? 255u : next() & 255u) << 24 | (next() & 0xFFFFFF);
                    }
                    // Runs of one coverage, 0 and 255 most often, of lengths
                    // up to 17.
                    std::vector<std::uint8_t> mask(std::size_t(width) * height);
                    for (std::size_t i = 0; i < mask.size();) {
                        const std::uint32_t pick = next() % 4;
                        const std::uint8_t level = pick == 0 ? 0 : pick <= 2 ? 255 : static_cast<std::uint8_t>(next());
                        // A run of 15 or more within a row fills at least one whole eight-pixel
                        // step wherever it starts, so blocks of uniform coverage occur as well as
                        // mixed ones. The check on i stops the last run at the end of the mask.
                        for (std::size_t run = 1 + next() % 17; run > 0 && i < mask.size(); --run) mask[i++] = level;
                    }
                    std::vector<std::uint32_t> source(mask.size());
                    for (std::size_t i = 0; i < mask.size(); ++i)
                        source[i] = std::uint32_t(mask[i]) << 24 | (next() & 0xFFFFFF);
                    const std::vector<std::uint32_t> before = pixels;
                    if (kind == kMask8)
                        BlendMaskGradient8(pixels.data(), stride * 4, mask.data(), width, height, top, bottom);
                    if (kind == kMask32)
                        BlendMaskGradient32(pixels.data(), stride * 4, source.data(), width, height, top, bottom);
                    if (kind == kFull) BlendGradient(pixels.data(), stride * 4, width, height, top, bottom);
                    if (kind == kCoverage8)
                        BlendCoverageGradient8(pixels.data(), stride * 4, mask.data(), width, height, top, bottom);
                    for (std::int32_t y = 0; y < height; ++y) {
                        const std::uint32_t colour = RowColour(top, bottom, height, y);
                        // BlendCoverageGradient8 takes the same arguments as BlendMaskGradient8
                        // but differs in this one case: it leaves a row alone when the colour's
                        // alpha is 0, as the 32-bit mask kernel does.
                        const bool skipped = (kind == kMask32 || kind == kCoverage8) && (colour >> 24) == 0;
                        for (std::int32_t x = 0; x < stride; ++x) {
                            const std::size_t at = std::size_t(y) * stride + x;
                            const std::uint32_t m = kind == kFull ? 255u : mask[std::size_t(y) * width + x % width];
                            std::uint32_t expected = before[at];
                            if (x < width && m != 0 && !skipped) expected = DividedTint(before[at], colour, m);
                            ASSERT_EQ(pixels[at], expected)
                                << "word " << word << " kind " << kind << " width " << width << " colour " << std::hex
                                << colour << " destination " << before[at] << std::dec << " coverage " << m << " at "
                                << x << ", " << y;
                        }
                    }
                }
            }
        }
    }
}

// A row whose colour has alpha 0 is left alone by BlendMaskGradient32;
// BlendGradient still sends every pixel with alpha through the formula (a
// translucent pixel's colour takes the fixed-point round trip) and keeps the
// transparent ones.
TEST(GradientKernelTest, ColourAlphaZero) {
    const std::uint32_t translucent = 0x03889900u, transparent = 0x00112233u;
    std::vector<std::uint32_t> viaMask{translucent, translucent};
    const std::uint32_t coverage[2] = {0xFF000000u, 0xFF000000u};
    // The skip is decided row by row. Over two rows the alpha steps from 0 to 255 x 256 / 2 >> 8 =
    // 127, so the first row stays as it was and the second is blended.
    BlendMaskGradient32(viaMask.data(), 4, coverage, 1, 2, 0x00FFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(viaMask[0], translucent);
    EXPECT_NE(viaMask[1], translucent);

    std::vector<std::uint32_t> full{translucent, transparent};
    BlendGradient(full.data(), 4, 2, 1, 0x00FFFFFFu, 0x00FFFFFFu);
    // 0x88 and 0x99 both become floor(4 x c / 256) = 2 premultiplied, then
    // floor(2 x floor(65536 / 3) / 256) = 170.
    EXPECT_EQ(full[0], 0x03AAAA00u);
    EXPECT_EQ(full[1], transparent);
}

}  // namespace
