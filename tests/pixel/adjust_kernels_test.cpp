// Picture adjustments: the row kernels, the PixelView operations that drive
// them through the kernel table, and the 16.16 helpers.
#include "pixel/adjust_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "pixel/fixed_point.h"
#include "pixel/pixel_helpers.h"
#include "pixel/pixel_library.h"
#include "pixel/pixel_view.h"
#include "tests/fixtures/scoped_pixel_kernels.h"

namespace adjust_kernels_test {

// A small picture whose pixel (x, y) starts as its own number.
struct Picture {
    Picture(int w, int h) : pixels(static_cast<std::size_t>(w * h)) {
        std::iota(pixels.begin(), pixels.end(), 0u);
        view = {pixels.data(), w * 4, w, h};
    }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * view.width + x)]; }
    std::vector<std::uint32_t> pixels;
    PixelView view;
};

std::uint32_t Number(int w, int x, int y) { return static_cast<std::uint32_t>(y * w + x); }

TEST(PictureAdjust, FlipSwapsTheRectanglesRows) {
    ScopedPixelKernels kernels(0);
    struct Case {
        PixelRect rect;
        std::vector<int> sourceRow;  // for rows 0..4 of columns 1..2, the row each ends up with
    };
    const Case cases[] = {
        {{1, 2, 3, 3}, {0, 1, 2, 3, 4}},  // one row: unchanged
        {{1, 1, 3, 4}, {0, 3, 2, 1, 4}},  // three rows: the outer two swapped
        {{1, 0, 3, 4}, {3, 2, 1, 0, 4}},
        {{1, -2, 3, 9}, {4, 3, 2, 1, 0}},  // cut to the picture first
    };
    for (const Case& c : cases) {
        Picture picture(4, 5);
        picture.view.FlipVertical(&c.rect);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool inside = x >= 1 && x < 3;
                EXPECT_EQ(picture.at(x, y), Number(4, x, inside ? c.sourceRow[y] : y)) << x << ", " << y;
            }
    }
}

TEST(PictureAdjust, MirrorReversesColumnsInsideTheRectangle) {
    ScopedPixelKernels kernels(0);
    Picture picture(5, 3);
    const PixelRect rect{1, 1, 5, 3};
    picture.view.Mirror(&rect);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const int from = (y >= 1 && x >= 1) ? 5 - x : x;
            EXPECT_EQ(picture.at(x, y), Number(5, from, y)) << x << ", " << y;
        }
    std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
    portable::MirrorLine8(bytes, 5);
    EXPECT_EQ((std::vector<int>(bytes, bytes + 5)), (std::vector<int>{5, 4, 3, 2, 1}));
    portable::MirrorLine8(bytes, 0);
    EXPECT_EQ(bytes[0], 5);
}

TEST(PictureAdjust, SwapsBeyondTheBuffersChunk) {
    std::vector<std::uint8_t> a(600), b(600);
    std::iota(a.begin(), a.end(), 0);
    std::iota(b.begin(), b.end(), 100);
    const auto oldA = a, oldB = b;
    portable::SwapBytes(a.data(), b.data(), 600);
    EXPECT_EQ(a, oldB);
    EXPECT_EQ(b, oldA);
    std::uint32_t rowA[3] = {1, 2, 3}, rowB[3] = {7, 8, 9};
    portable::SwapLine(rowA, rowB, 2);
    EXPECT_EQ((std::vector<std::uint32_t>{rowA[0], rowA[1], rowA[2], rowB[0], rowB[1], rowB[2]}),
              (std::vector<std::uint32_t>{7, 8, 3, 1, 2, 9}));
}

TEST(PictureAdjust, GreyKeepsAlphaAndClips) {
    ScopedPixelKernels kernels(0);
    std::vector<std::uint32_t> pixels = {0xffffffffu, 0xff00ff00u, 0x40102030u, 0x12345678u};
    PixelView view{pixels.data(), 8, 2, 2};
    view.Grey(-5, -5, 2, 1);  // the top row only
    EXPECT_EQ(pixels[0], 0xffffffffu);
    EXPECT_EQ(pixels[1], 0xffb6b6b6u) << "182 from pure green";
    EXPECT_EQ(pixels[2], 0x40102030u);
    EXPECT_EQ(pixels[3], 0x12345678u);
    view.Grey(0, 1, 2, 2);
    EXPECT_EQ(pixels[2], 0x40000000u | ((54 * 0x10 + 183 * 0x20 + 19 * 0x30) / 256) * 0x010101u);
    EXPECT_EQ(pixels[3], 0x12000000u | ((54 * 0x34 + 183 * 0x56 + 19 * 0x78) / 256) * 0x010101u);
    const auto before = pixels;
    view.Grey(3, 0, 9, 9);  // misses the picture
    view.Grey(1, 1, 1, 2);  // empty
    EXPECT_EQ(pixels, before);
}

std::vector<std::uint8_t> Table(const LevelsParams& params) {
    std::vector<std::uint8_t> table(768);
    portable::BuildLevelsTable(table.data(), &params);
    return table;
}

TEST(Levels, TablesFromTheirRecords) {
    const std::vector<std::uint8_t> identity = Table({{1.0f, 0, 255}, {1.0f, 0, 255}, {1.0f, 0, 255}});
    for (int i = 0; i < 768; ++i) EXPECT_EQ(identity[i], i % 256) << i;

    // Red inverted, green lifted, blue with gamma 2; maps in the order blue, green, red.
    const std::vector<std::uint8_t> mixed = Table({{1.0f, 255, 0}, {1.0f, 100, 255}, {2.0f, 0, 255}});
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(mixed[512 + i], 255 - i);
        EXPECT_EQ(mixed[256 + i], static_cast<int>(i / 255.0 * 155 + 100.5));
        EXPECT_EQ(mixed[i], static_cast<int>(std::pow(i / 255.0, 0.5) * 255 + 0.5));
    }

    // Gammas of 0 and below give a table and no undefined conversion.
    const std::vector<std::uint8_t> zero = Table({{0.0f, 0, 255}, {-1.0f, 0, 255}, {-1.0f, 0, 0}});
    EXPECT_EQ(zero[512 + 0], 0);
    EXPECT_EQ(zero[512 + 200], 0);
    EXPECT_EQ(zero[512 + 255], 255);
    EXPECT_EQ(zero[256 + 0], 255) << "an infinite value clamps";
    EXPECT_EQ(zero[256 + 7], 255);
    EXPECT_EQ(zero[0], 0) << "infinity times 0 is NaN, taken as 0";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::uint8_t> nans = Table({{nan, 0, 255}, {1.0f, INT32_MIN, INT32_MAX}, {1.0f, 0, 255}});
    EXPECT_EQ(nans[512 + 100], 0);
    EXPECT_EQ(nans[256 + 0], 0);
    EXPECT_EQ(nans[256 + 255], 255);
}

TEST(Levels, StraightAndPremultipliedRows) {
    InitPixelLibrary();  // the premultiplied form reads the unpremultiply table
    std::vector<std::uint8_t> table(768);
    for (int i = 0; i < 256; ++i) {
        table[i] = static_cast<std::uint8_t>(255 - i);           // blue inverted
        table[256 + i] = static_cast<std::uint8_t>(i / 2);       // green halved
        table[512 + i] = static_cast<std::uint8_t>(i == 255 ? 200 : 0);  // red: only the top entry
    }
    std::uint32_t straight[3] = {0x00123456u, 0x80ff4010u, 0xff000000u};
    portable::LevelsLine(straight, 3, table.data());
    EXPECT_EQ(straight[0], 0x00123456u) << "alpha 0 stays whatever its colour";
    EXPECT_EQ(straight[1], 0x80c820efu);
    EXPECT_EQ(straight[2], 0xff0000ffu);

    std::uint32_t premultiplied[5] = {0x04040404u, 0xff804020u, 0x00000000u, 0x80ff4010u, 0x00000005u};
    portable::LevelsPmLine(premultiplied, 5, table.data());
    // Alpha 4, colour 4: the straight value clamps to 255, the red map's
    // top entry 200 scaled back by 4 / 256.
    EXPECT_EQ(premultiplied[0] >> 16 & 0xff, 200u * 4 / 256);
    EXPECT_EQ(premultiplied[1], 0xff0020dfu) << "opaque pixels are mapped directly";
    EXPECT_EQ(premultiplied[2], 0u);
    for (int shift : {0, 8, 16}) {
        const std::uint32_t c = 0x80ff4010u >> shift & 0xff;
        EXPECT_EQ(premultiplied[3] >> shift & 0xff, LevelsPmByte(c, 0x80, table.data() + shift * 32)) << shift;
    }
    // Red 0xff over alpha 0x80: the top entry scaled by 129 / 256, plus the 0x7f excess.
    EXPECT_EQ(premultiplied[3] >> 16 & 0xff, 200u * 129 / 256 + 0x7f);
    EXPECT_EQ(premultiplied[4], 0x00000005u) << "alpha 0 keeps its colour as excess";
}

// The identity record builds no table and touches nothing; any other does
// through the table's builder and releaser.
TEST(Levels, PictureOperationsBuildAndReleaseTheirTable) {
    ScopedPixelKernels kernels(0);
    static int builds, releases;
    builds = releases = 0;
    g_pixelKernels.BuildLevelsTable = [](std::uint8_t* table, const LevelsParams* params) {
        ++builds;
        portable::BuildLevelsTable(table, params);
    };
    g_pixelKernels.ReleaseLevelsTable = [](std::uint8_t*) { ++releases; };

    std::vector<std::uint32_t> pixels = {0xff102030u, 0x00102030u, 0x80402010u, 0xff000000u};
    const auto original = pixels;
    PixelView view{pixels.data(), 8, 2, 2};
    view.ApplyLevels(0, 0, 2, 2, &kIdentityLevels);
    view.ApplyLevelsPm(0, 0, 2, 2, &kIdentityLevels);
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(pixels, original);

    const LevelsParams invert{{1.0f, 255, 0}, {1.0f, 255, 0}, {1.0f, 255, 0}};
    view.ApplyLevels(0, 0, 2, 1, &invert);
    EXPECT_EQ(pixels[0], 0xffefdfcfu);
    EXPECT_EQ(pixels[1], 0x00102030u);
    EXPECT_EQ(pixels[2], original[2]) << "outside the rectangle";
    view.ApplyLevelsPm(0, 1, 9, 9, &invert);
    EXPECT_EQ(pixels[3], 0xffffffffu);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(releases, 2);
    view.ApplyLevels(2, 0, 2, 2, &invert);
    EXPECT_EQ(builds, 2) << "an empty rectangle builds nothing";
}

// The whole picture, row by row through the table's kernels; the bytes
// between the rows stay.
TEST(PictureAdjust, PremultiplyAndUnpremultiplyTheWholePicture) {
    ScopedPixelKernels kernels(0);
    std::vector<std::uint32_t> pixels = {0x80ff4020u, 0x00ffffffu, 0xdeadbeefu, 0xff102030u, 0x40804020u, 0xdeadbeefu};
    PixelView view{pixels.data(), 12, 2, 2};  // a pitch of three pixels
    view.Premultiply();
    EXPECT_EQ(pixels[0], PremultiplyPixel(0x80ff4020u));
    EXPECT_EQ(pixels[1], 0x00000000u);
    EXPECT_EQ(pixels[3], PremultiplyPixel(0xff102030u));
    EXPECT_EQ(pixels[4], PremultiplyPixel(0x40804020u));
    EXPECT_EQ(pixels[2], 0xdeadbeefu);
    EXPECT_EQ(pixels[5], 0xdeadbeefu);
    std::vector<std::uint32_t> rows = pixels;
    g_pixelKernels.UnpremultiplyLine(rows.data(), 2);
    g_pixelKernels.UnpremultiplyLine(rows.data() + 3, 2);
    view.Unpremultiply();
    EXPECT_EQ(pixels, rows);
}

TEST(FixedPoint, Conversions) {
    struct Case {
        const char* what;
        std::int32_t got, want;
    };
    const Case cases[] = {
        {"FixToInt(-65536)", FixToInt(-65536), -2},
        {"FixToInt(-1)", FixToInt(-1), -2},
        {"FixToInt(65535)", FixToInt(65535), 0},
        {"FixToInt(0x28000)", FixToInt(0x28000), 2},
        {"FixMul(-1, 1)", FixMul(-1, 1), 0},
        {"FixMul(3.0, 2.0)", FixMul(3 << 16, 2 << 16), 6 << 16},
        {"FixMul(-1.5, 1.5)", FixMul(-0x18000, 0x18000), -0x24000},
        {"FixMul(-3, 0x5555)", FixMul(-3, 0x5555), 0},
        {"FixDiv(1.0, 2.0)", FixDiv(1 << 16, 2 << 16), 0x8000},
        {"FixDiv(-1, 3)", FixDiv(-1, 3), -21845},
        {"FixDiv(1, 0)", FixDiv(1, 0), INT32_MAX},
        {"FixDiv(0, 0)", FixDiv(0, 0), INT32_MAX},
        {"FixDiv(-1, 0)", FixDiv(-1, 0), INT32_MIN},
        {"FixDiv(max, 1)", FixDiv(INT32_MAX, 1), INT32_MAX},
        {"FixDiv(min, 1)", FixDiv(INT32_MIN, 1), INT32_MIN},
        {"FixDiv(min, -1)", FixDiv(INT32_MIN, -1), INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace adjust_kernels_test
