// The SIMD twins of the scaled row kernels (SSE2 giving the MMX tier's
// results), and of the row-averaging and width-doubling kernels. Every
// channel, alpha included, is computed alike; d is the destination byte,
// s the point sample, S the bilinear sample (the portable kernels' sample),
// op the opacity and o = op + (op >> 7).
//
//   CopyStretchLineMmx, CopyBilinearLineMmx   s, S (as the portable kernels)
//   CopyStretchOpaLineMmx                     d + floor((s - d) * op / 256)
//   AlphaStretchLineMmx                       d + floor((s - d) * sA / 256)
//   PremulAlphaStretchLineMmx                 min(255, s + d - floor(d * sA / 256))
//   CopyBilinearOpaLineMmx                    d + floor((S - d) * o / 256)
//   PremulAlphaBilinearLineMmx                min(255, S + d - floor(d * SA / 256))
//   PremulAlphaBilinearOpaLineMmx             the same with S' = floor(S * o / 256)
//
// The source position is shifted arithmetically, as the portable kernels do.
// AverageRowsLineMmx, DoubleWidthLineMmx and DoubleWidthMirrorLineMmx give
// their portable kernels' results.
#pragma once

#include <cstdint>

#if defined(__x86_64__)

void CopyStretchLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void CopyStretchOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity);
void AlphaStretchLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void PremulAlphaStretchLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void CopyBilinearLineMmx(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                         int fy, int x, int step);
void CopyBilinearOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                            int fy, int x, int step, int opacity);
// The same bits as CopyBilinearLineMmx and PremulAlphaBilinearLineMmx, eight
// pixels at a time with AVX2.
void CopyBilinearLineMmxAvx2(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                             int fy, int x, int step);
void PremulAlphaBilinearLineMmxAvx2(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                    const std::uint32_t* lower, int fy, int x, int step);
void PremulAlphaBilinearLineMmx(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                const std::uint32_t* lower, int fy, int x, int step);
void PremulAlphaBilinearOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                   const std::uint32_t* lower, int fy, int x, int step, int opacity);

void AverageRowsLineMmx(std::uint32_t* dst, int count, const std::uint32_t* a, const std::uint32_t* b);
void DoubleWidthLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src);
void DoubleWidthMirrorLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src);

#endif
