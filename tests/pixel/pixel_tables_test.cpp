// The lookup tables: a few values worked out by hand, then every entry of
// every table against its formula, computed here in the precisions the
// tables are defined in.
#include "pixel/pixel_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pixel_tables_test {

// The tables are process-wide arrays, so one build before the suite's first test serves all the
// cases. They are also writable: a case that changes an entry has to rebuild it before it ends, or
// a case run after it reads the changed value.
class PixelTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildPixelTables(); }
};

// The source's share out of 255 when opacity fa goes over alpha b: fa, fb and
// their quotient in single precision, the share in double, scaled in single.
int OverWeightFormula(float fa, int b) {
    // Answered before the division: with b = 0 the quotient is infinite, or NaN at fa = 0, the
    // share then comes out as NaN, and converting NaN to int is undefined.
    if (b == 0) return 255;
    const float fb = static_cast<float>(b) / 255.0f;
    const float q = fa / fb;
    // The weight is the source's part of the combined alpha, fa / (fa + fb * (1 - fa)), with both
    // sides divided by fb. For a = 100, b = 200: q = 0.392 / 0.784 = 0.5, w = 0.5 / (0.608 + 0.5)
    // = 0.4513, and 255 * w = 115.09 gives the entry 115.
    const double w = static_cast<double>(q) / ((1.0 - static_cast<double>(fa)) + static_cast<double>(q));
    const float scaled = static_cast<float>(w) * 255.0f;
    // Truncation turns a last-bit difference just below a whole number into a full step, which is
    // why the mix of float and double above has to be kept for an exact match.
    const int entry = static_cast<int>(std::trunc(scaled));
    return entry > 255 ? 255 : entry;
}

// Scales v to 0..levels and rounds up when the fraction exceeds the matrix threshold. With v = 128
// and 31 levels the scaled value is 15.56: an entry of 8 (0.5) gives 16, an entry of 9 (0.5625)
// gives 15. The comparison is strict, so v = 255, whose fraction is 0, stays at levels even for an
// entry of 0 and cannot run one past the top.
int Dithered(int v, int levels, int matrixEntry) {
    const double x = v / 255.0;
    const double i = std::floor(x * levels);
    return static_cast<int>(i) + ((x * levels - i) > matrixEntry / 16.0 ? 1 : 0);
}

// These constants don't pass through the formula helpers of this file, so a mistake shared by a
// helper and a builder would still show here.
TEST_F(PixelTables, HandWorkedValues) {
    struct Case {
        const char* what;
        int value;
        int expected;
    };
    // Some of the sums: OverAlpha[128][128] is 255 - 127 * 127 / 255 = 255 - 63 = 192.
    // Reciprocal15[2] would be 32768 and is capped at 32767. LowestSetBit counts from 1, so 2048
    // (bit 11) gives 12 and 0 is left to mean no bit. OverWeight65[32][128] is 169 where
    // OverWeight[128][128] is 170, because 32 / 64 is slightly less than 128 / 255.
    const Case cases[] = {
        {"OverWeight[0][0]", OverWeightTable[0][0], 255},
        {"OverWeight[255][77]", OverWeightTable[255][77], 255},
        {"OverWeight[0][1]", OverWeightTable[0][1], 0},
        {"OverWeight[128][128]", OverWeightTable[128][128], 170},
        {"OverWeight[100][200]", OverWeightTable[100][200], 115},
        {"OverAlpha[9][255]", OverAlphaTable[9][255], 255},
        {"OverAlpha[0][0]", OverAlphaTable[0][0], 0},
        {"OverAlpha[128][128]", OverAlphaTable[128][128], 192},
        {"OverWeight65[64][1]", OverWeight65Table[64][1], 255},
        {"OverWeight65[0][1]", OverWeight65Table[0][1], 0},
        {"OverWeight65[32][128]", OverWeight65Table[32][128], 169},
        {"OverAlpha65[64][0]", OverAlpha65Table[64][0], 255},
        {"OverAlpha65[63][0]", OverAlpha65Table[63][0], 252},
        {"Unpremultiply[0][200]", UnpremultiplyTable[0][200], 0},
        {"Unpremultiply[128][200]", UnpremultiplyTable[128][200], 255},
        {"Unpremultiply[255][77]", UnpremultiplyTable[255][77], 77},
        {"Reciprocal[0]", static_cast<int>(ReciprocalTable[0]), 65536},
        {"Reciprocal[1]", static_cast<int>(ReciprocalTable[1]), 65536},
        {"Reciprocal[255]", static_cast<int>(ReciprocalTable[255]), 257},
        {"Reciprocal15[0]", Reciprocal15Table[0], 32767},
        {"Reciprocal15[2]", Reciprocal15Table[2], 32767},
        {"Reciprocal15[3]", Reciprocal15Table[3], 21845},
        {"LowestSetBit[0]", LowestSetBitTable[0], 0},
        {"LowestSetBit[1]", LowestSetBitTable[1], 1},
        {"LowestSetBit[2048]", LowestSetBitTable[2048], 12},
        {"LowestSetBit[4095]", LowestSetBitTable[4095], 1},
        {"RunClass row 0 at 2", RunClassTable[2][0], 0},
        {"RunClass row 0 at 3", RunClassTable[3][0], 1},
        {"RunClass row 0 at 1023", RunClassTable[1023][0], 8},
        {"RunClass row 3 at 512", RunClassTable[512][3], 7},
        {"Overlay[200][64]", OverlayTable[200][64], 100},
        {"Overlay[255][255]", OverlayTable[255][255], 255},
        {"SoftLight[0][128]", SoftLightTable[0][128], 64},
        {"SoftLight[255][128]", SoftLightTable[255][128], 180},
        {"Rgb565Dither block 0, 5-bit at 128", Rgb565DitherTable[0][128], 16},
        {"Rgb565Dither block 0, 6-bit at 128", Rgb565DitherTable[0][256 + 128], 32},
        {"DitherPalette 251 blue", DitherPalette[0][251], 255},
        {"DitherPalette 251 green", DitherPalette[1][251], 255},
        {"DitherPalette 251 red", DitherPalette[2][251], 255},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
}

TEST_F(PixelTables, EdgesThatHoldForWholeRowsAndColumns) {
    // ColorDodge row 255 would divide by 255 - 255, so the whole row is fixed at 255. SoftLight
    // row 128 has the exponent 128 / 128 = 1, which leaves j as it is.
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(ColorBurnTable[0][j], 0) << j;  // no division by zero
        EXPECT_EQ(ColorDodgeTable[255][j], 255) << j;
        EXPECT_EQ(SoftLightTable[128][j], j) << j;
        EXPECT_EQ(UnpremultiplyTable[255][j], j) << j;
    }
    // A block holds two tables end to end: entries 0..255 give 5-bit values and 256..511 give
    // 6-bit ones. Black and full intensity must come out the same at every matrix position, or
    // flat black and white areas would show the dither pattern.
    for (int block = 0; block < 32; ++block) {
        EXPECT_EQ(Rgb565DitherTable[block][0], 0);
        EXPECT_EQ(Rgb565DitherTable[block][256], 0);
        EXPECT_EQ(Rgb565DitherTable[block][255], 31);
        EXPECT_EQ(Rgb565DitherTable[block][511], 63);
    }
    // The 4 x 4 matrix fills 16 blocks; the upper 16 repeat them, so a block index from 0 to 31
    // finds the same data as its value modulo 16.
    for (int block = 16; block < 32; ++block)
        for (int i = 0; i < 512; ++i) ASSERT_EQ(Rgb565DitherTable[block][i], Rgb565DitherTable[block - 16][i]);
    // The colour cube has 6 * 7 * 6 = 252 entries, which leaves the last four palette slots black.
    for (int e = 252; e < 256; ++e)
        for (int plane = 0; plane < 3; ++plane) EXPECT_EQ(DitherPalette[plane][e], 0) << e;
}

TEST_F(PixelTables, OverTablesFollowTheirFormulas) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(OverWeightTable[a][b], OverWeightFormula(a / 255.0f, b)) << a << ", " << b;
            // The integer division comes before the subtraction, so the truncation rounds the
            // resulting alpha up, not down.
            ASSERT_EQ(OverAlphaTable[a][b], 255 - (255 - a) * (255 - b) / 255) << a << ", " << b;
            ASSERT_EQ(OverAlphaTable[a][b], OverAlphaTable[b][a]);
        }
    // The 65 rows are opacities in steps of 1/64, both ends included.
    for (int k = 0; k <= 64; ++k)
        for (int b = 0; b < 256; ++b) {
            // The alpha table takes step k as the byte 4 * k. Step 64 would be 256, and with b = 0
            // the formula would then give 256, too large for a byte, so it is set to 255.
            const int a4 = k == 64 ? 255 : 4 * k;
            // 0.015625 is 1/64 and exact in binary, so step 64 is exactly 1.0 and its row comes
            // out at 255. The weight uses k / 64, not 4 * k / 255, so the two tables differ
            // slightly in the opacity they mean.
            ASSERT_EQ(OverWeight65Table[k][b], OverWeightFormula(k * 0.015625f, b)) << k << ", " << b;
            ASSERT_EQ(OverAlpha65Table[k][b], 255 - (255 - a4) * (255 - b) / 255) << k << ", " << b;
        }
}

TEST_F(PixelTables, DivisionTablesFollowTheirFormulas) {
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            // A colour byte larger than its alpha would go past 255 and is capped: 200 * 255 / 128
            // = 398 becomes 255. Alpha 0 has no colour to recover and gives 0.
            const int straight = a == 0 ? 0 : std::min(255, c * 255 / a);
            ASSERT_EQ(UnpremultiplyTable[a][c], straight) << a << ", " << c;
        }
    // Starts at 1 because the formula divides by v; the entries for 0 are fixed values checked in
    // HandWorkedValues. The cap at 32767 changes the results for 1 and 2 and no others.
    for (int v = 1; v < 256; ++v) {
        ASSERT_EQ(ReciprocalTable[v], static_cast<std::uint32_t>(65536 / v));
        ASSERT_EQ(Reciprocal15Table[v], std::min(32767, 65536 / v));
    }
    // Zero has no set bit, so the search below would not end on it; its entry is among the
    // hand-worked values.
    for (int n = 1; n < 4096; ++n) {
        int bit = 0;
        while (((n >> bit) & 1) == 0) ++bit;
        ASSERT_EQ(LowestSetBitTable[n], bit + 1) << n;
    }
}

TEST_F(PixelTables, RunClassesFollowTheRunLengths) {
    for (int row = 0; row < 4; ++row) {
        int run = 0;
        // end is the first index after the current run. In row 0 index 2 is class 0 and index 3 is
        // class 1, so the first run is 3 long. The inner loop is a while, so a run of length 0
        // would be stepped over. The lengths of a row must add up to at least 1024, or run would
        // go past the row.
        int end = RunClassLengths[row][0];
        for (int i = 0; i < 1024; ++i) {
            while (i >= end) end += RunClassLengths[row][++run];
            ASSERT_EQ(RunClassTable[i][row], run) << "row " << row << " index " << i;
        }
    }
}

TEST_F(PixelTables, DitherTablesFollowTheMatrix) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const int t1 = DitherMatrix[r][c];
            // The second and third thresholds wrap with % 2, not % 4, so their wrapped indices
            // stay in 0..1. For r = 3, c = 2 the three entries are [3][2], [0][1] and [3][1].
            const int t2 = DitherMatrix[(r + 1) % 2][(c + 1) % 2];
            const int t3 = DitherMatrix[r][(c + 1) % 2];
            for (int v = 0; v < 256; ++v) {
                ASSERT_EQ(Rgb565DitherTable[r * 4 + c][v], Dithered(v, 31, t1)) << r << c << " " << v;
                ASSERT_EQ(Rgb565DitherTable[r * 4 + c][256 + v], Dithered(v, 63, t2)) << r << c << " " << v;
                // The indices here are plane, column, row, while the 565 blocks above are numbered
                // row first. The factors 1, 6 and 42 are already in the entries, so adding one
                // entry from each plane gives a palette index, at most 5 + 36 + 210 = 251.
                ASSERT_EQ(PaletteDitherTable[0][c][r][v], Dithered(v, 5, t2)) << r << c << " " << v;
                ASSERT_EQ(PaletteDitherTable[1][c][r][v], 6 * Dithered(v, 6, t3)) << r << c << " " << v;
                ASSERT_EQ(PaletteDitherTable[2][c][r][v], 42 * Dithered(v, 5, t1)) << r << c << " " << v;
            }
        }
    // Seven even steps of 255 / 6, truncated: 42.5 becomes 42 and 127.5 becomes 127. The other two
    // planes have six levels, 51 apart.
    const int greens[7] = {0, 42, 85, 127, 170, 212, 255};
    for (int i = 0; i <= 5; ++i)
        for (int j = 0; j <= 6; ++j)
            for (int k = 0; k <= 5; ++k) {
                // The digit with weight 42 sets palette plane 0 and the one with weight 1 sets
                // plane 2. In PaletteDitherTable the weights run the other way, 1 for plane 0 and
                // 42 for plane 2, so a plane number can't be carried from one table to the other.
                const int e = 42 * i + 6 * j + k;
                EXPECT_EQ(DitherPalette[0][e], 51 * i);
                EXPECT_EQ(DitherPalette[1][e], greens[j]);
                EXPECT_EQ(DitherPalette[2][e], 51 * k);
            }
}

TEST_F(PixelTables, LayerModeTablesFollowTheirFormulas) {
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            const int overlay = j < 128 ? 2 * i * j / 255 : 2 * (i + j) - 2 * i * j / 255 - 255;
            ASSERT_EQ(OverlayTable[i][j], overlay) << i << ", " << j;
            // The first branch also keeps i = 0 away from the division, since 0 + j is at most
            // 255. For i = 200, j = 100 the entry is 255 - 39525 / 200 = 255 - 197 = 58.
            ASSERT_EQ(ColorBurnTable[i][j], i + j <= 255 ? 0 : 255 - 255 * (255 - j) / i) << i << ", " << j;
            // Likewise i = 255 is caught by the first branch before 255 - i can be a zero divisor.
            // For i = j = 100 the entry is 25500 / 155 = 164.
            ASSERT_EQ(ColorDodgeTable[i][j], i + j >= 255 ? 255 : 255 * j / (255 - i)) << i << ", " << j;
            // The exponent falls from 2 at i = 0 to just above 1 at 127, is 1 at 128 and about 0.5
            // at 255, so low rows darken j and high rows lighten it.
            const double e = i < 128 ? 2.0 * (1.0 - i / 255.0) : 128.0 / i;
            const double soft = std::trunc(std::pow(j / 255.0, e) * 255.0);
            ASSERT_EQ(SoftLightTable[i][j], static_cast<int>(soft) & 0xFF) << i << ", " << j;
        }
}

// Each builder offered on its own fills its tables alike.
TEST_F(PixelTables, BuildersOnTheirOwnGiveTheSameTables) {
    // One entry is cleared in each of five tables, so the checks below pass only if the builders
    // really write them again. No call here is named for the reciprocals, yet the four calls
    // together must restore that entry too.
    LowestSetBitTable[2048] = 0;
    RunClassTable[512][3] = 0;
    OverlayTable[200][64] = 0;
    Rgb565DitherTable[0][128] = 0;
    ReciprocalTable[255] = 0;
    BuildLowestSetBitTable();
    BuildRunClassTable();
    BuildLayerModeTables();
    BuildDitherTables();
    EXPECT_EQ(LowestSetBitTable[2048], 12);
    EXPECT_EQ(RunClassTable[512][3], 7);
    EXPECT_EQ(OverlayTable[200][64], 100);
    EXPECT_EQ(Rgb565DitherTable[0][128], 16);
    EXPECT_EQ(ReciprocalTable[255], 257u);
}

}  // namespace pixel_tables_test
