/*
 * These loops turn one pixel row from one layout into another, an element at a time from left to
 * right, and keep no state between calls. Index rows are read bit by bit, nibble by nibble or
 * bytewise, and the index is either stored as it is or used to pick a palette entry. Grey from
 * 8-bit channels goes through one weighted sum, and 555 channels are widened before they are
 * packed. The dither rows depend on position, so a row converted in two parts needs the second
 * part's xPhase advanced by the pixels already done.
 */
#include "pixel/conversion_kernels.h"

#include "pixel/dither_positions.h"
#include "pixel/pixel_tables.h"

namespace {

// The bit of pixel i of a 1-bit row and the nibble of a 4-bit row.
std::uint32_t BitAt(const std::uint8_t* src, int i) { return (src[i >> 3] >> (7 - (i & 7))) & 1u; }
// Even pixels sit in the high nibble: in a byte 0x3A pixel 0 is 3 and pixel 1 is 10.
std::uint32_t NibbleAt(const std::uint8_t* src, int i) { return (i & 1) ? src[i >> 1] & 0x0fu : src[i >> 1] >> 4; }

std::uint8_t FirstByte(std::uint32_t entry) { return static_cast<std::uint8_t>(entry & 0xff); }

std::uint8_t GreyOf(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    // The weights add up to 256, so white gives 255 * 256 >> 8 = 255 and the result fits its byte.
    return static_cast<std::uint8_t>((54 * red + 183 * green + 19 * blue) >> 8);
}

// Repeating the top bits at the bottom stretches 0..31 over 0..255: 31 gives 248 | 7 = 255, and 16
// gives 128 | 4 = 132.
std::uint32_t Widen5(std::uint32_t c5) { return (c5 << 3) | (c5 >> 2); }

}  // namespace

namespace portable {

// A row cannot be expanded in place: one source byte serves eight pixels, and writing the first
// would destroy the other seven.
void Unpack1To8PalLine(std::uint8_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = FirstByte(palette[BitAt(src, i)]);
}

void Unpack1To8Line(std::uint8_t* dst, const std::uint8_t* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<std::uint8_t>(BitAt(src, i));
}

void Unpack1To32PalLine(std::uint32_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = palette[BitAt(src, i)];
}

void Unpack4To8PalLine(std::uint8_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = FirstByte(palette[NibbleAt(src, i)]);
}

void Unpack4To8Line(std::uint8_t* dst, const std::uint8_t* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = static_cast<std::uint8_t>(NibbleAt(src, i));
}

void Unpack4To32PalLine(std::uint32_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = palette[NibbleAt(src, i)];
}

// Here dst may equal src, since each index is read before its byte is written.
void Unpack8To8PalLine(std::uint8_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = FirstByte(palette[src[i]]);
}

void Unpack8To32PalLine(std::uint32_t* dst, const std::uint8_t* src, int count, const std::uint32_t* palette) {
    for (int i = 0; i < count; ++i) dst[i] = palette[src[i]];
}

void Grey8ToArgb32Line(std::uint32_t* dst, const std::uint8_t* src, int count) {
    // The product is at most 0xFFFFFF, so the sum never carries into alpha: 0x80 gives 0xFF808080.
    for (int i = 0; i < count; ++i) dst[i] = 0xff000000u + src[i] * 0x010101u;
}

void Rgb555ToGrey8Line(std::uint8_t* dst, const std::uint16_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = src[i];
        const std::uint32_t r5 = (p >> 10) & 31, g5 = (p >> 5) & 31, b5 = p & 31;
        // White, 31 in each channel, sums to 8380416, which >> 15 brings to 255, so the cast loses
        // nothing.
        dst[i] = static_cast<std::uint8_t>((5984 * (g5 << 5) + 56 * ((r5 << 10) + 384 * b5)) >> 15);
    }
}

void Rgb555ToArgb32Line(std::uint32_t* dst, const std::uint16_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = src[i];
        dst[i] = 0xff000000u | Widen5((p >> 10) & 31) << 16 | Widen5((p >> 5) & 31) << 8 | Widen5(p & 31);
    }
}

void Rgb24ToGrey8Line(std::uint8_t* dst, const std::uint8_t* src, int count) {
    for (int i = 0; i < count; ++i, src += 3) dst[i] = GreyOf(src[2], src[1], src[0]);
}

void Rgb24ToArgb32Line(std::uint32_t* dst, const std::uint8_t* src, int count) {
    for (int i = 0; i < count; ++i, src += 3)
        dst[i] = 0xff000000u | static_cast<std::uint32_t>(src[2]) << 16 | static_cast<std::uint32_t>(src[1]) << 8 |
                 src[0];
}

void Argb32ToGrey8Line(std::uint8_t* dst, const std::uint32_t* src, int count) {
    // Alpha is dropped and no premultiplication is undone: the grey is that of the stored colour
    // bytes.
    for (int i = 0; i < count; ++i) dst[i] = GreyOf((src[i] >> 16) & 0xff, (src[i] >> 8) & 0xff, src[i] & 0xff);
}

void CopyOpaqueLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = src[i] | 0xff000000u;
}

void CopyPixelsLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = src[i];
}

void UnpremultiplyCopyLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = src[i];
        const std::uint8_t* straight = UnpremultiplyTable[p >> 24];
        dst[i] = (p & 0xff000000u) | static_cast<std::uint32_t>(straight[(p >> 16) & 0xff]) << 16 |
                 static_cast<std::uint32_t>(straight[(p >> 8) & 0xff]) << 8 | straight[p & 0xff];
    }
}

void Argb32ToRgb565DitherLine(std::uint16_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase) {
    // Unsigned, so that a negative phase wraps instead of overflowing: -1 has low bits 3, and the
    // next pixel gets column 0.
    const std::uint32_t x = static_cast<std::uint32_t>(xPhase);
    const std::uint32_t y = static_cast<std::uint32_t>(yPhase);
    for (int i = 0; i < count; ++i) dst[i] = Rgb565At(Rgb565DitherBlock(x + static_cast<std::uint32_t>(i), y), src[i]);
}

void Argb32ToRgb555DitherLine(std::uint16_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase) {
    const std::uint32_t x = static_cast<std::uint32_t>(xPhase);
    const std::uint32_t y = static_cast<std::uint32_t>(yPhase);
    for (int i = 0; i < count; ++i) dst[i] = Rgb555At(Rgb565DitherBlock(x + static_cast<std::uint32_t>(i), y), src[i]);
}

void Argb32ToPalette8DitherLine(std::uint8_t* dst, const std::uint32_t* src, int count, int xPhase, int yPhase) {
    const std::uint32_t x = static_cast<std::uint32_t>(xPhase);
    const std::uint32_t y = static_cast<std::uint32_t>(yPhase);
    for (int i = 0; i < count; ++i) dst[i] = Palette8At(x + static_cast<std::uint32_t>(i), y, src[i]);
}

}  // namespace portable
