// The SIMD twins of six transformed row kernels (x86-64, SSE2): the samples
// gathered two or four at a time, the bilinear mixes and the blends worked
// in 16-bit lanes. Each gives its portable kernel's results, bit for bit.
#pragma once

#include <cstdint>

void CopyAffineLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                       int pitch);
void CopyAffineOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                          int pitch, int opacity);
void CopyAffineBilinearLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv,
                               int pitch);
void CopyAffineBilinearOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                                  int dv, int pitch, int opacity);
void PremulAlphaAffineBilinearLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du,
                                      int dv, int pitch);
void PremulAlphaAffineBilinearOpaLineMmx(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v,
                                         int du, int dv, int pitch, int opacity);
