#include "pixel/pixel_tables.h"

#include <cmath>

namespace {

// The level of value v among `levels` steps, raised by one where the
// fraction of the step passes the threshold; double precision throughout.
int DitheredLevel(int v, int levels, double threshold) {
    const double scaled = static_cast<double>(v) / 255.0 * levels;
    const double whole = std::floor(scaled);
    return static_cast<int>(whole) + (scaled - whole > threshold ? 1 : 0);
}

// The three thresholds of the dither position (row r, column c): the matrix
// entry itself, and two taken from the matrix's top-left corner.
struct Thresholds {
    double t1;
    double t2;
    double t3;
};

Thresholds ThresholdsAt(int r, int c) {
    return {DitherMatrix[r][c] / 16.0, DitherMatrix[(r + 1) % 2][(c + 1) % 2] / 16.0,
            DitherMatrix[r][(c + 1) % 2] / 16.0};
}

void BuildRgb565DitherTable() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const Thresholds t = ThresholdsAt(r, c);
            std::uint8_t* block = Rgb565DitherTable[r * 4 + c];
            for (int v = 0; v < 256; ++v) {
                block[v] = static_cast<std::uint8_t>(DitheredLevel(v, 31, t.t1));
                block[256 + v] = static_cast<std::uint8_t>(DitheredLevel(v, 63, t.t2));
            }
        }
    for (int block = 16; block < 32; ++block)
        for (int i = 0; i < 512; ++i) Rgb565DitherTable[block][i] = Rgb565DitherTable[block - 16][i];
}

// The palette index of a pixel is the sum of its three parts' entries:
// red level + 6 x green level + 42 x blue level.
void BuildPaletteDitherTable() {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            const Thresholds t = ThresholdsAt(r, c);
            for (int v = 0; v < 256; ++v) {
                PaletteDitherTable[0][c][r][v] = static_cast<std::uint8_t>(DitheredLevel(v, 5, t.t2));
                PaletteDitherTable[1][c][r][v] = static_cast<std::uint8_t>(6 * DitheredLevel(v, 6, t.t3));
                PaletteDitherTable[2][c][r][v] = static_cast<std::uint8_t>(42 * DitheredLevel(v, 5, t.t1));
            }
        }
}

void BuildDitherPalette() {
    for (int plane = 0; plane < 3; ++plane)
        for (int e = 252; e < 256; ++e) DitherPalette[plane][e] = 0;
    for (int i = 0; i <= 5; ++i)
        for (int j = 0; j <= 6; ++j)
            for (int k = 0; k <= 5; ++k) {
                const int e = 42 * i + 6 * j + k;
                DitherPalette[0][e] = static_cast<std::uint8_t>(51 * i);
                DitherPalette[1][e] = static_cast<std::uint8_t>(255 * j / 6);
                DitherPalette[2][e] = static_cast<std::uint8_t>(51 * k);
            }
}

void BuildReciprocalTables() {
    ReciprocalTable[0] = 65536;
    Reciprocal15Table[0] = 32767;
    for (int v = 1; v < 256; ++v) {
        const int reciprocal = 65536 / v;
        ReciprocalTable[v] = static_cast<std::uint32_t>(reciprocal);
        Reciprocal15Table[v] = static_cast<std::uint16_t>(reciprocal > 32767 ? 32767 : reciprocal);
    }
}

}  // namespace

void BuildDitherTables() {
    BuildRgb565DitherTable();
    BuildPaletteDitherTable();
    BuildDitherPalette();
    BuildReciprocalTables();
}
