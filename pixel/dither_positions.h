// Where the dithered conversions find their levels for a pixel at column x
// and row y (only the low two bits of each count).
#pragma once

#include <cstdint>

#include "pixel/pixel_tables.h"

// Rgb565DitherTable's block: the 5-bit level of a value v at byte v, its
// 6-bit level at byte 256 + v.
inline const std::uint8_t* Rgb565DitherBlock(std::uint32_t x, std::uint32_t y) {
    return Rgb565DitherTable[(y & 3) * 4 + (x & 3)];
}

// The 565 and x555 words of a pixel at a block.
inline std::uint16_t Rgb565At(const std::uint8_t* block, std::uint32_t p) {
    return static_cast<std::uint16_t>(block[(p >> 16) & 0xff] << 11 | block[256 + ((p >> 8) & 0xff)] << 5 |
                                      block[p & 0xff]);
}
inline std::uint16_t Rgb555At(const std::uint8_t* block, std::uint32_t p) {
    return static_cast<std::uint16_t>(block[(p >> 16) & 0xff] << 10 | block[(p >> 8) & 0xff] << 5 |
                                      block[p & 0xff]);
}

// The palette index of a pixel: the sum of its red, green and blue parts.
inline std::uint8_t Palette8At(std::uint32_t x, std::uint32_t y, std::uint32_t p) {
    const std::uint32_t c = y & 3;
    const std::uint32_t r = x & 3;
    return static_cast<std::uint8_t>(PaletteDitherTable[0][c][r][(p >> 16) & 0xff] +
                                     PaletteDitherTable[1][c][r][(p >> 8) & 0xff] +
                                     PaletteDitherTable[2][c][r][p & 0xff]);
}
