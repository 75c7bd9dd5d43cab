// The portable row kernels that fill, double a row's width, average two rows
// and set or copy the alpha channel. Counts are signed; 0 or below writes
// nothing.
#pragma once

#include <cstdint>

namespace portable {

// Every pixel the value. FillLargeLine's entry holds this kernel too: only a
// processor-specific twin stores large areas differently.
void FillLine(std::uint32_t* row, int count, std::uint32_t value);

// The colour's low 24 bits with each pixel's alpha kept.
void FillDaLine(std::uint32_t* row, int count, std::uint32_t colour);

// count pixels from ceil(count / 2) source pixels: source pixel k, then the
// floor average of k and k + 1, and so on, the last one or two pixels
// repeating the last source pixel. The mirror form reads the source leftward
// from the pixel it is given.
void DoubleWidthLine(std::uint32_t* dst, int count, const std::uint32_t* src);
void DoubleWidthMirrorLine(std::uint32_t* dst, int count, const std::uint32_t* src);

// The per-byte floor average of two rows.
void AverageRowsLine(std::uint32_t* dst, int count, const std::uint32_t* a, const std::uint32_t* b);

// In place: alpha 0 where the 24-bit colour equals the whole 32-bit key
// (so a key with a non-zero top byte matches nothing), else 255.
void ColorKeyAlphaLine(std::uint32_t* row, int count, std::uint32_t key);

// The source alpha under the destination colour. Source and destination may
// overlap within one row.
void CopyAlphaLine(std::uint32_t* dst, const std::uint32_t* src, int count);

// The mask byte as alpha under the destination colour.
void MaskToAlphaLine(std::uint32_t* dst, const std::uint8_t* mask, int count);

}  // namespace portable

// The per-byte floor average of two pixels, floor((a + b) / 2) in each byte.
inline constexpr std::uint32_t AveragePixel(std::uint32_t a, std::uint32_t b) {
    return ((a ^ b) >> 1 & 0x7F7F7F7F) + (a & b);
}
