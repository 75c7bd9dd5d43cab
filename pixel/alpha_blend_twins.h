// The SIMD twins of the straight-alpha kernels (x86-64, SSE2). They mix every
// byte, alpha included, as d + floor((s - d) * w / 256), and their results
// depend on how a row is split where a group of two pixels takes a shortcut
// or a single pixel is weighted differently:
//
//  - AlphaLineMmx: w = sA. Groups of two (lookahead 4, an alignment pixel on
//    the destination). A single opaque pixel is copied; a group of two opaque
//    pixels is copied, a group of two transparent ones left alone.
//  - AlphaOpaLineMmx: in a group w = floor(sA * op / 256) (a group of two
//    transparent pixels left alone); a single pixel's w is the high 32 bits
//    of the 64-bit product of the whole source pixel and op. Lookahead 2,
//    alignment pixel on the destination.
//  - AlphaDaLineMmx: the colour with w = sA, the destination alpha kept, one
//    pixel after another from the right; the portable results.
//  - AlphaOverLineMmx: the colour with w = OverWeightTable[sA][dA]; the alpha
//    from OverAlphaTable for a single pixel and as
//    255 - floor((255 - sA) * (255 - dA) / 256) in a group. Groups of two
//    (lookahead 1, no alignment pixel); two opaque source pixels copied, two
//    transparent ones left alone.
//
// The MMX-extension tier gives the same bits and installs the same routines.
// The Avx2 forms give the same bits again, eight pixels at a time.
#pragma once

#include <cstdint>

void AlphaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void AlphaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void AlphaDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void AlphaOverLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);

void AlphaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count);
void AlphaDaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count);
void AlphaOpaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
