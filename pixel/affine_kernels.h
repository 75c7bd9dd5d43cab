// The transformed row kernels: one span of a destination row whose source
// path runs through the source picture diagonally, both coordinates moving by
// (du, dv), 16.16 steps, per destination pixel. The sample of a position
// (u, v) is the pixel at column u >> 16 of row v >> 16 (arithmetic shifts;
// rows pitch bytes apart); the bilinear kernels mix it with its right, lower
// and lower-right neighbours by the fractions (u >> 8) & 255 and
// (v >> 8) & 255, each widened so that 255 counts as 256. The caller keeps
// every sample, and for bilinear sampling every neighbour, inside the
// source. A count of 0 or below writes nothing; an opacity is taken as
// 0..255.
//
// Per pixel each computes what the scaled kernel of its method, opacity and
// destination kind computes, except:
//  - OpaqueOverAffineOpaLine: colour mix(d, s, W[opacity][dA]), alpha
//    T[opacity][dA]; the source alpha is not used;
//  - CopyAffineBilinearOpaLine: all four channels mix(d, S, w) with
//    w = opacity + (opacity >> 7);
//  - PremulAlphaAffineBilinearOpaLine: S scaled on all four channels by
//    opacity + (opacity >> 7) before the premultiplied blend.
#pragma once

#include <cstdint>

namespace portable {

#define PIXEL_AFFINE_KERNEL(name) \
    void name(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv, int pitch)
#define PIXEL_AFFINE_OPA_KERNEL(name)                                                                          \
    void name(std::uint32_t* dst, int count, const std::uint32_t* src, int u, int v, int du, int dv, int pitch, \
              int opacity)

// Method 0: the sample whole, its colour over the destination alpha, mixed
// by the opacity (alpha 0 or kept); bilinear whole, or mixed on all four
// channels.
PIXEL_AFFINE_KERNEL(CopyAffineLine);
PIXEL_AFFINE_KERNEL(CopyAffineDaLine);
PIXEL_AFFINE_OPA_KERNEL(CopyAffineOpaLine);
PIXEL_AFFINE_OPA_KERNEL(CopyAffineDaOpaLine);
PIXEL_AFFINE_KERNEL(CopyAffineBilinearLine);
PIXEL_AFFINE_OPA_KERNEL(CopyAffineBilinearOpaLine);
// Methods 1 and 15 (opaque colour, alpha 255), method 1 at an opacity.
PIXEL_AFFINE_KERNEL(OpaqueOverAffineLine);
PIXEL_AFFINE_OPA_KERNEL(OpaqueOverAffineOpaLine);
// Method 2: mixed by the source alpha (times the opacity); alpha 0 or kept.
PIXEL_AFFINE_KERNEL(AlphaAffineLine);
PIXEL_AFFINE_KERNEL(AlphaAffineDaLine);
PIXEL_AFFINE_OPA_KERNEL(AlphaAffineOpaLine);
PIXEL_AFFINE_OPA_KERNEL(AlphaAffineDaOpaLine);
// Method 3: straight-alpha over through the over tables.
PIXEL_AFFINE_KERNEL(AlphaOverAffineLine);
PIXEL_AFFINE_OPA_KERNEL(AlphaOverAffineOpaLine);
// Method 11: a premultiplied source over the destination's colour.
PIXEL_AFFINE_KERNEL(PremulAlphaAffineLine);
PIXEL_AFFINE_KERNEL(PremulAlphaAffineDaLine);
PIXEL_AFFINE_OPA_KERNEL(PremulAlphaAffineOpaLine);
PIXEL_AFFINE_OPA_KERNEL(PremulAlphaAffineDaOpaLine);
PIXEL_AFFINE_KERNEL(PremulAlphaAffineBilinearLine);
PIXEL_AFFINE_OPA_KERNEL(PremulAlphaAffineBilinearOpaLine);
// Method 12: premultiplied over with the alpha composited.
PIXEL_AFFINE_KERNEL(PremulAlphaOverAffineLine);
PIXEL_AFFINE_OPA_KERNEL(PremulAlphaOverAffineOpaLine);
// Method 14: a straight source premultiplied on the fly, then over.
PIXEL_AFFINE_KERNEL(AlphaPremulOverAffineLine);
PIXEL_AFFINE_OPA_KERNEL(AlphaPremulOverAffineOpaLine);
// Method 15 at an opacity: the source colour with the opacity as its alpha.
PIXEL_AFFINE_OPA_KERNEL(OpaquePremulOverAffineOpaLine);

}  // namespace portable

// Write 0 to every pixel of the span; they hold no entry of the kernel table.
PIXEL_AFFINE_KERNEL(ClearAffineLine);
PIXEL_AFFINE_OPA_KERNEL(ClearAffineOpaLine);

#undef PIXEL_AFFINE_KERNEL
#undef PIXEL_AFFINE_OPA_KERNEL

// The sample of the bilinear kernels and of the affine driver's edge pixels:
// mix(mix(upperLeft, upperRight, wx), mix(lowerLeft, lowerRight, wx), wy) on
// all four channels, with the widened weights wx = fx + (fx >> 7) and
// wy = fy + (fy >> 7).
std::uint32_t BilinearSample(std::uint32_t upperLeft, std::uint32_t upperRight, std::uint32_t lowerLeft,
                             std::uint32_t lowerRight, std::uint32_t fx, std::uint32_t fy);
