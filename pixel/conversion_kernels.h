// Row conversions between the library's 32-bit pixels (0xAARRGGBB) and other
// layouts: packed 1- and 4-bit indices (most significant bits first), bytes,
// 15-bit x555 and 16-bit 565 words, 3-byte B, G, R pixels and an index into
// the 252-colour dither palette. Each converts count elements (0 or below:
// nothing) and writes exactly count destination elements. The palette forms
// read 32-bit entries; the 8-bit ones take an entry's first byte (its low
// byte). The palette must hold every index the row uses: the caller's duty.
#pragma once

#include <cstdint>

namespace portable {

void Unpack1To8PalLine(std::uint8_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette);
void Unpack1To8Line(std::uint8_t* dst, const std::uint8_t* src, int count);
void Unpack1To32PalLine(std::uint32_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette);
// An odd count takes its last pixel from the high nibble of the last byte.
void Unpack4To8PalLine(std::uint8_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette);
void Unpack4To8Line(std::uint8_t* dst, const std::uint8_t* src, int count);
void Unpack4To32PalLine(std::uint32_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette);
void Unpack8To8PalLine(std::uint8_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette);
void Unpack8To32PalLine(std::uint32_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette);

// 0xFF000000 + g * 0x010101.
void Grey8ToArgb32Line(std::uint32_t* dst, const std::uint8_t* src, int count);
// floor((5984 * (G5 << 5) + 56 * ((R5 << 10) + 384 * B5)) / 32768); bit 15 ignored.
void Rgb555ToGrey8Line(std::uint8_t* dst, const std::uint16_t* src, int count);
// Each 5-bit channel c to (c << 3) | (c >> 2), alpha 255; bit 15 ignored.
void Rgb555ToArgb32Line(std::uint32_t* dst, const std::uint16_t* src, int count);
// floor((54 R + 183 G + 19 B) / 256).
void Rgb24ToGrey8Line(std::uint8_t* dst, const std::uint8_t* src, int count);
void Rgb24ToArgb32Line(std::uint32_t* dst, const std::uint8_t* src, int count);
void Argb32ToGrey8Line(std::uint8_t* dst, const std::uint32_t* src, int count);

void CopyOpaqueLine(std::uint32_t* dst, const std::uint32_t* src, int count);
void CopyPixelsLine(std::uint32_t* dst, const std::uint32_t* src, int count);
// Alpha kept, each colour byte c to UnpremultiplyTable[alpha][c].
void UnpremultiplyCopyLine(std::uint32_t* dst, const std::uint32_t* src, int count);

// Ordered dither: pixel i sits at column xPhase + i and row yPhase; only the
// low two bits of each count. Each channel is rounded up a level where its
// fraction passes the dither threshold of the position (the dither tables).
void Argb32ToRgb565DitherLine(std::uint16_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase);
void Argb32ToRgb555DitherLine(std::uint16_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase);
// red level + 6 * green level + 42 * blue level, 0..251.
void Argb32ToPalette8DitherLine(std::uint8_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase);

}  // namespace portable
