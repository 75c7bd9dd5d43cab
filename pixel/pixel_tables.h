// The pixel library's lookup tables: per-pixel divisions, powers and dither
// decisions turned into loads. Built once by the library's set-up
// (BuildPixelTables, run by InitPixelLibrary or early on a worker by
// StartPixelTables) and only read afterwards. Two-dimensional tables are
// stored row after row: T[r][c] is the byte at r * 256 + c.
#pragma once

#include <cstdint>

// Straight-alpha compositing of a source alpha a (row) over a destination
// alpha b (column): the source colour's share of the result out of 255, and
// the resulting alpha.
extern std::uint8_t OverWeightTable[256][256];
extern std::uint8_t OverAlphaTable[256][256];
// The same for 65-level coverage k = 0..64 (row) over a destination alpha.
extern std::uint8_t OverWeight65Table[65][256];
extern std::uint8_t OverAlpha65Table[65][256];
// Row alpha, column premultiplied channel: the straight channel.
extern std::uint8_t UnpremultiplyTable[256][256];
// floor(65536 / v) (65536 for 0), and the same capped at 32767 (32767 for 0).
extern std::uint32_t ReciprocalTable[256];
extern std::uint16_t Reciprocal15Table[256];
// 1 + the index of the lowest set bit of a 12-bit value; 0 for 0.
extern std::uint8_t LowestSetBitTable[4096];
// For an index i (0..1023) and a row r (0..3): the number of the run of
// RunClassLengths[r] that holds i.
extern std::uint8_t RunClassTable[1024][4];
// 32 blocks of 512 bytes; block r * 4 + c holds the dithered 5-bit level of
// each value v at byte v and its 6-bit level at byte 256 + v; blocks 16..31
// repeat 0..15.
extern std::uint8_t Rgb565DitherTable[32][512];
// Three parts (red, green, blue), indexed [part][c][r][v]: dithered levels of
// the 252-colour palette, pre-multiplied by their place in its index.
extern std::uint8_t PaletteDitherTable[3][4][4][256];
// The 252-colour palette as three planes (blue, green, red); 252..255 black.
extern std::uint8_t DitherPalette[3][256];
// The layer modes' tables, row i and column j.
extern std::uint8_t OverlayTable[256][256];
extern std::uint8_t ColorBurnTable[256][256];
extern std::uint8_t ColorDodgeTable[256][256];
extern std::uint8_t SoftLightTable[256][256];

// The 4 x 4 ordered-dither matrix, M[row][column].
inline constexpr std::uint8_t DitherMatrix[4][4] = {
    {0, 12, 2, 14}, {8, 4, 10, 6}, {3, 15, 1, 13}, {11, 7, 9, 5}};

// Four rows of nine run lengths; each row covers the indices 0..1023 exactly.
inline constexpr std::int16_t RunClassLengths[4][9] = {
    {3, 7, 15, 27, 63, 108, 223, 448, 130},
    {3, 5, 13, 24, 51, 95, 192, 384, 257},
    {2, 5, 12, 21, 39, 86, 155, 320, 384},
    {2, 3, 9, 18, 33, 61, 129, 258, 511},
};

// Every table, in this order: the over tables, the 65-level over tables,
// UnpremultiplyTable, BuildDitherTables, LowestSetBitTable,
// BuildRunClassTable, BuildLayerModeTables.
void BuildPixelTables();

// The dither tables, the palette and the two reciprocal tables.
void BuildDitherTables();
void BuildRunClassTable();
void BuildLayerModeTables();
void BuildLowestSetBitTable();
