// The SIMD twins of the fills, the constant-colour and coverage-mask fills
// and the colour key (x86-64, SSE2; the colour key plain integer code).
// A count of 0 or below writes nothing.
//
// The portable results:
//  - FillLineMmx (single pixels up to a 64-byte boundary, then 16 pixels a
//    step in 8-byte stores), FillLineSse (the same with aligned 16-byte
//    stores), FillLargeLineSse (16-byte stores that bypass the cache after
//    single pixels up to a 16-byte boundary, a store fence at the end):
//    every pixel the value.
//  - FillDaLineMmx: the colour with each pixel's alpha kept.
//  - FillKeepOpaLineMmx: colour floor((d (255 - op) + c op) / 256), alpha kept.
//  - ColorKeyAlphaLineCmov: alpha 0 where the colour equals the whole key,
//    else 255, without a branch per pixel.
//
// Their own arithmetic:
//  - FillDaOpaLineMmx: the colour of FillDaOpaLine, the alpha
//    OverAlphaTable[op][dA] (a division by 255 where the portable kernel
//    divides by 256).
//  - FillPmOpaLineMmx: with o = op + (op >> 7), colour
//    d - floor(d o / 256) + floor(c o / 256), alpha dA - floor(dA o / 256) + o
//    (at most 255).
//  - Coverage-mask rows, m the mask byte (above 64 counting as 64), worked
//    in pairs of pixels from the row's start, an odd last pixel alone:
//    FillMask65LineMmx blends all four bytes, d + floor((c - d) m / 64);
//    FillMask65DaLineMmx takes the weight and alpha from the 65-level over
//    tables like its portable kernel, but a pair of masks 255, 255 stores the
//    colour with alpha 255 and a pair 0, 0 leaves both pixels;
//    FillMask65PmLineMmx gives colour d - floor(d m / 64) + floor(c m / 64)
//    and alpha dA - floor(dA m / 64) + 4m (at most 255), a pair 255, 255
//    storing the colour argument and a pair 0, 0 leaving both. The MmxExt
//    forms add a prefetch of the mask and give the same bits.
#pragma once

#include <cstdint>

void FillLineMmx(std::uint32_t* row, int count, std::uint32_t value);
void FillLineSse(std::uint32_t* row, int count, std::uint32_t value);
void FillLargeLineSse(std::uint32_t* row, int count, std::uint32_t value);
void FillDaLineMmx(std::uint32_t* row, int count, std::uint32_t colour);
void ColorKeyAlphaLineCmov(std::uint32_t* row, int count, std::uint32_t key);

void FillKeepOpaLineMmx(std::uint32_t* dst, int count, std::uint32_t colour, int opacity);
void FillDaOpaLineMmx(std::uint32_t* dst, int count, std::uint32_t colour, int opacity);
void FillPmOpaLineMmx(std::uint32_t* dst, int count, std::uint32_t colour, int opacity);

void FillMask65LineMmx(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour);
void FillMask65LineMmxExt(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour);
void FillMask65DaLineMmx(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour);
void FillMask65DaLineMmxExt(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour);
void FillMask65PmLineMmx(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour);
void FillMask65PmLineMmxExt(std::uint32_t* dst, const std::uint8_t* mask, int count, std::uint32_t colour);
