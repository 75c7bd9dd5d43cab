// The format conversions: the hand-worked values, the dithered converters
// against the dither formula itself at every position, and the exact count
// of elements each kernel writes.
#include "pixel/conversion_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pixel/pixel_library.h"
#include "pixel/pixel_tables.h"

namespace {

// gtest calls SetUpTestSuite once before the first test of the suite, so the library set-up
// precedes each kernel call and each read of DitherMatrix below. The fixture holds no state, and
// every test builds its own buffers.
class ConversionKernels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelLibrary(); }
};

// floor(N v / 255), one higher where the fraction passes m / 16.
int Dithered(int levels, int v, int m) {
    // With levels 31 and v 128, scaled is 15.56: m = 8 (0.5) gives 16 and m = 9 (0.5625) gives 15.
    // The comparison must stay strict: v = 0 and v = 255 land exactly on a whole level, so even m
    // = 0 leaves them at 0 and at levels, never one above.
    const double scaled = levels * (v / 255.0);
    const double whole = std::floor(scaled);
    return static_cast<int>(whole) + (scaled - whole > m / 16.0 ? 1 : 0);
}

// The row comes first, and the masks wrap both phases at four, so callers may pass unreduced
// positions.
int M(int row, int column) { return DitherMatrix[row & 3][column & 3]; }

// The multiplication repeats g in the three colour bytes, so 0x9c gives 0xff9c9c9c. It needs g <=
// 255, or the bytes would carry into each other.
std::uint32_t Grey(std::uint32_t g) { return 0xff000000u | g * 0x010101u; }

TEST_F(ConversionKernels, DitheredConvertersFollowTheFormulaAtEveryPosition) {
    // All sixteen phases are tried. The step of 3 still reaches both ends of the range, since 255
    // = 3 * 85.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int v = 0; v < 256; v += 3) {
                // Green falls while red rises and blue jumps about, so a kernel that swapped
                // channels would not match.
                const std::uint32_t p = 0xff000000u | static_cast<std::uint32_t>(v) << 16 |
                                        static_cast<std::uint32_t>(255 - v) << 8 |
                                        static_cast<std::uint32_t>((v * 7) & 255);
                const int r = v, g = 255 - v, b = (v * 7) & 255;
                std::uint16_t word = 0;
                std::uint8_t index = 0;
                // The column phase x, pixel 0; the row phase y plus 4 (only two bits count).
                portable::Argb32ToRgb565DitherLine(&word, &p, 1, x, y + 4);
                // Red and blue take the full 4 by 4 matrix, while green uses only its first 2 by 2
                // corner, shifted by one each way: at x = y = 0 red reads M(0, 0) and green M(1,
                // 1).
                const int want565 = Dithered(31, r, M(y, x)) << 11 |
                                    Dithered(63, g, M((y + 1) & 1, (x + 1) & 1)) << 5 | Dithered(31, b, M(y, x));
                EXPECT_EQ(word, want565) << "565 at " << x << "," << y << " value " << v;
                portable::Argb32ToRgb555DitherLine(&word, &p, 1, x, y);
                // Here all three channels have 31 levels and share one threshold, unlike the 565
                // form.
                const int want555 = Dithered(31, r, M(y, x)) << 10 | Dithered(31, g, M(y, x)) << 5 |
                                    Dithered(31, b, M(y, x));
                EXPECT_EQ(word, want555) << "555 at " << x << "," << y << " value " << v;
                portable::Argb32ToPalette8DitherLine(&index, &p, 1, x, y);
                // The index counts red 0 to 5, green 0 to 6 in steps of 6, and blue 0 to 5 in
                // steps of 42 (6 * 7). The thresholds are read with x as the matrix row and y as
                // the column, the transpose of the 16-bit forms.
                const int wantIndex = Dithered(5, r, M((x + 1) & 1, (y + 1) & 1)) +
                                      6 * Dithered(6, g, M(x, (y + 1) & 1)) + 42 * Dithered(5, b, M(x, y));
                EXPECT_EQ(index, wantIndex) << "palette at " << x << "," << y << " value " << v;
            }
}

// The x phase advances by one per pixel of the row.
TEST_F(ConversionKernels, ThePixelNumberAdvancesTheColumnPhase) {
    // Nine equal pixels leave the phase as the only thing that can change the result along the
    // row.
    const std::vector<std::uint32_t> row(9, 0xff808080u);
    std::vector<std::uint16_t> whole(9), single(1);
    portable::Argb32ToRgb565DitherLine(whole.data(), row.data(), 9, 3, 1);
    for (int i = 0; i < 9; ++i) {
        // Pixel i converted alone at phase 3 + i must equal pixel i of the long row; the phases 3
        // to 11 cross the wrap at four more than once.
        portable::Argb32ToRgb565DitherLine(single.data(), &row[i], 1, 3 + i, 1);
        EXPECT_EQ(whole[i], single[0]) << i;
    }
}

TEST_F(ConversionKernels, BlackWhiteAndMidGreyThroughTheDither) {
    const std::uint32_t black = 0x00000000u, white = 0xffffffffu, mid = 0xff808080u;
    int lowReds = 0, highReds = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint16_t word = 0;
            std::uint8_t index = 0;
            portable::Argb32ToRgb565DitherLine(&word, &black, 1, x, y);
            EXPECT_EQ(word, 0);
            portable::Argb32ToRgb565DitherLine(&word, &white, 1, x, y);
            EXPECT_EQ(word, 0xffff);
            portable::Argb32ToRgb555DitherLine(&word, &white, 1, x, y);
            EXPECT_EQ(word, 0x7fff);
            portable::Argb32ToPalette8DitherLine(&index, &black, 1, x, y);
            EXPECT_EQ(index, 0);
            portable::Argb32ToPalette8DitherLine(&index, &white, 1, x, y);
            // White takes the top level of each channel: 5 + 6 * 6 + 42 * 5 = 251, the highest
            // index.
            EXPECT_EQ(index, 251);
            portable::Argb32ToRgb565DitherLine(&word, &mid, 1, x, y);
            const int red = word >> 11;
            EXPECT_TRUE(red == 15 || red == 16) << red;
            (red == 15 ? lowReds : highReds)++;
        }
    // 128 / 255 of 31 levels is 15.56: nine of the sixteen thresholds (0 to
    // 8 sixteenths) lie below its fraction.
    EXPECT_EQ(highReds, 9);
    // The seven other thresholds start at 9 / 16 = 0.5625, just above the fraction 0.5608, so a
    // small error in the scaling would shift this split.
    EXPECT_EQ(lowReds, 7);
}

TEST_F(ConversionKernels, PaletteIndicesStayInsideThePalette) {
    // The fixed seed makes the row the same on every run.
    std::mt19937 random(7);
    std::vector<std::uint32_t> row(256);
    for (auto& p : row) p = random();
    std::vector<std::uint8_t> indices(256);
    portable::Argb32ToPalette8DitherLine(indices.data(), row.data(), 256, 1, 2);
    for (std::uint8_t index : indices) EXPECT_LE(index, 251);
}

TEST_F(ConversionKernels, PackedIndexRows) {
    std::uint8_t bytes[4] = {};
    const std::uint8_t bit = 0x80;
    // The highest bit is the first pixel, so 0x80 unpacks to 1, 0, 0.
    portable::Unpack1To8Line(bytes, &bit, 3);
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{1, 0, 0, 0}));
    const std::uint8_t nibbles = 0xab;
    std::uint8_t one[2] = {0, 0x55};
    // The high nibble comes first: 0xa for pixel 0, then 0xb. The 0x55 is a marker that shows
    // whether the second byte was touched.
    portable::Unpack4To8Line(one, &nibbles, 1);
    EXPECT_EQ(one[0], 10);
    EXPECT_EQ(one[1], 0x55) << "an odd count writes one byte";
    portable::Unpack4To8Line(one, &nibbles, 2);
    EXPECT_EQ(one[1], 11);

    // Palettes: entries whole, or their first (low) byte.
    std::uint32_t palette[256];
    // The low byte equals the entry number, so a narrow result names the entry it came from. Odd
    // entries also carry 0x11 in the top byte, which shows that wide results keep all 32 bits:
    // entry 3 is 0x11345603.
    for (std::uint32_t i = 0; i < 256; ++i) palette[i] = 0x11000000u * (i & 1) + 0x00345600u + i;
    const std::uint8_t mixed[2] = {0x5a, 0x3c};  // bits 0101 1010, nibbles 5 a 3 c
    std::uint32_t wide[8];
    std::uint8_t narrow[8];
    portable::Unpack1To32PalLine(wide, mixed, 8, palette);
    portable::Unpack1To8PalLine(narrow, mixed, 8, palette);
    for (int i = 0; i < 8; ++i) {
        // Pixel 0 is bit 7, so 0x5a selects the entries 0, 1, 0, 1, 1, 0, 1, 0.
        const int index = (0x5a >> (7 - i)) & 1;
        EXPECT_EQ(wide[i], palette[index]);
        EXPECT_EQ(narrow[i], palette[index] & 0xff);
    }
    const int nibble[4] = {5, 0xa, 3, 0xc};
    portable::Unpack4To32PalLine(wide, mixed, 4, palette);
    portable::Unpack4To8PalLine(narrow, mixed, 4, palette);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wide[i], palette[nibble[i]]);
        EXPECT_EQ(narrow[i], palette[nibble[i]] & 0xff);
    }
    portable::Unpack8To32PalLine(wide, mixed, 2, palette);
    portable::Unpack8To8PalLine(narrow, mixed, 2, palette);
    EXPECT_EQ(wide[1], palette[0x3c]);
    EXPECT_EQ(narrow[0], palette[0x5a] & 0xff);
}

TEST_F(ConversionKernels, FifteenBitAndGreyForms) {
    // The last word has red 21, green 10 and blue 3, with bit 15 set as well.
    const std::uint16_t words[4] = {0x7fff, 0x0000, 0xffff, 0x8000 | (21 << 10) | (10 << 5) | 3};
    std::uint32_t pixels[4];
    portable::Rgb555ToArgb32Line(pixels, words, 4);
    EXPECT_EQ(pixels[0], 0xffffffffu);
    EXPECT_EQ(pixels[1], 0xff000000u);
    EXPECT_EQ(pixels[2], 0xffffffffu) << "bit 15 makes no difference";
    // Five bits widen to eight by repeating their top three bits below: 21 gives 173, 10 gives 82
    // and 3 gives 24. That way 31 reaches 255 and 0 stays 0.
    EXPECT_EQ(pixels[3], 0xff000000u | (21u << 3 | 21u >> 2) << 16 | (10u << 3 | 10u >> 2) << 8 | (3u << 3 | 0u));

    std::uint8_t greys[4];
    portable::Rgb555ToGrey8Line(greys, words, 4);
    // Full white comes to 255.75 before the division truncates, so it gives 255 and still fits a
    // byte.
    EXPECT_EQ(greys[0], (5984 * (31 << 5) + 56 * ((31 << 10) + 384 * 31)) / 32768);
    EXPECT_EQ(greys[1], 0);
    EXPECT_EQ(greys[2], greys[0]);
    EXPECT_EQ(greys[3], (5984 * (10 << 5) + 56 * ((21 << 10) + 384 * 3)) / 32768);

    // Bytes lie in the order blue, green, red, so the first pixel is red 30, green 200, blue 10.
    const std::uint8_t bgr[6] = {10, 200, 30, 255, 0, 128};
    portable::Rgb24ToArgb32Line(pixels, bgr, 2);
    EXPECT_EQ(pixels[0], 0xff1ec80au);
    EXPECT_EQ(pixels[1], 0xff8000ffu);
    portable::Rgb24ToGrey8Line(greys, bgr, 2);
    // The weights 54, 183 and 19 add up to 256, so white keeps 255. Here 38410 / 256 truncates to
    // 150.
    EXPECT_EQ(greys[0], (54 * 30 + 183 * 200 + 19 * 10) / 256);
    EXPECT_EQ(greys[1], (54 * 128 + 183 * 0 + 19 * 255) / 256);
    // Alpha has no part in the grey: white with alpha 0 still gives 255, and pure green gives 183
    // * 255 / 256 = 182.
    const std::uint32_t argb[2] = {0x00ffffffu, 0x7f00ff00u};
    portable::Argb32ToGrey8Line(greys, argb, 2);
    EXPECT_EQ(greys[0], 255);
    EXPECT_EQ(greys[1], 182);
    const std::uint8_t levels[2] = {0, 0x9c};
    portable::Grey8ToArgb32Line(pixels, levels, 2);
    EXPECT_EQ(pixels[0], Grey(0));
    EXPECT_EQ(pixels[1], Grey(0x9c));
}

TEST_F(ConversionKernels, PixelCopies) {
    const std::uint32_t src[4] = {0x00000000u, 0x00ffffffu, 0x80402010u, 0xff123456u};
    std::uint32_t dst[4];
    portable::CopyPixelsLine(dst, src, 4);
    EXPECT_EQ(std::vector<std::uint32_t>(dst, dst + 4), std::vector<std::uint32_t>(src, src + 4));
    portable::CopyOpaqueLine(dst, src, 4);
    EXPECT_EQ(dst[1], 0xffffffffu);
    EXPECT_EQ(dst[2], 0xff402010u);
    portable::UnpremultiplyCopyLine(dst, src, 4);
    EXPECT_EQ(dst[0], 0u);
    EXPECT_EQ(dst[1], 0u) << "alpha 0 turns every colour to 0";
    // Each colour becomes colour * 255 / alpha, truncated: 0x40 at alpha 0x80 is 127.5 and gives
    // 127. The whole pixel is 0x807f3f1f.
    EXPECT_EQ(dst[2], 0x80000000u | (0x40u * 255 / 0x80) << 16 | (0x20u * 255 / 0x80) << 8 | 0x10u * 255 / 0x80);
    EXPECT_EQ(dst[3], 0xff123456u);
}

// Every kernel writes exactly count elements; 0 and below write nothing.
TEST_F(ConversionKernels, WriteExactlyTheCount) {
    // The zero palette and zero pixels make every written element 0, which differs from the 0xee
    // filler, so counting changed elements counts writes.
    std::uint32_t palette[256] = {};
    const std::uint8_t src[64] = {0xff, 0xff, 0xff, 0xff};
    const std::uint32_t pixels[16] = {};
    for (int count : {-3, 0, 1, 5}) {
        std::vector<std::uint8_t> bytes(8, 0xee);
        std::vector<std::uint32_t> words(8, 0xeeeeeeeeu);
        std::vector<std::uint16_t> halves(8, 0xeeee);
        const auto written = [](const auto& row, auto untouched) {
            int n = 0;
            for (auto value : row) n += value != untouched;
            return n;
        };
        // A count of 5 ends in the middle of a source byte for the packed forms, and the three
        // spare elements of each buffer show any write past it.
        const int want = count > 0 ? count : 0;
        portable::Unpack1To8PalLine(bytes.data(), src, count, palette);
        EXPECT_EQ(written(bytes, 0xee), want);
        portable::Unpack4To32PalLine(words.data(), src, count, palette);
        EXPECT_EQ(written(words, 0xeeeeeeeeu), want);
        portable::Argb32ToRgb565DitherLine(halves.data(), pixels, count, 0, 0);
        EXPECT_EQ(written(halves, 0xeeee), want);
    }
}

}  // namespace
