// The SIMD twins of the premultiplied-over kernels (x86-64, SSE2). Each byte,
// alpha included, becomes F(s, d, a) = min(255, s + d - floor(d * a / 256)):
// the destination scaled by 256 - a rounded up, where the portable kernels
// scale by 255 - a rounded down.
//
//  - PremulAlphaLineMmx (also in PremulAlphaOverLine): a = sA. Rows split in
//    groups of two (lookahead 2, an alignment pixel on the destination); a
//    group of two opaque source pixels is copied, a group of two zero pixels
//    left alone. Single pixels are always computed.
//  - PremulAlphaOpaLineMmx: the source first scaled, every byte, by
//    op' = op + (op >> 7); a = the scaled alpha. No shortcuts.
//  - PremulAlphaDaLineMmx: colour bytes as the first, destination alpha kept.
//    No shortcuts.
//
// The MMX-extension tier gives the same bits and installs the same routines.
// The Avx2 forms give the same bits again, eight pixels at a time.
#pragma once

#include <cstdint>

void PremulAlphaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);
void PremulAlphaOpaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
void PremulAlphaDaLineMmx(std::uint32_t* dst, const std::uint32_t* src, int count);

void PremulAlphaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count);
void PremulAlphaOpaLineMmxAvx2(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity);
