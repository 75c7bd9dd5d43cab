// The portable scaled row kernels: one destination row of a scaled blit,
// walking the source along a 16.16 position x that grows by step per pixel.
//
// Point sampling reads source[x >> 16] (arithmetic shift, so a negative step
// walks leftward). Bilinear sampling mixes upper[i], upper[i + 1], lower[i],
// lower[i + 1] with i = x >> 16 by the fraction (x >> 8) & 255 across and
// fy + (fy >> 7) down (fy 255 gives the lower row exactly); the caller keeps
// both columns and both rows inside the source. A count of 0 or below writes
// nothing.
#pragma once

#include <cstdint>

namespace portable {

// Method 0: copy (bilinear too), keep the destination alpha, mix by the
// opacity (bilinear: by opacity + 1 from 8 up, all four channels).
void CopyStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void CopyStretchDaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void CopyStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity);
void CopyStretchDaOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity);
void CopyBilinearLine(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy,
                      int x, int step);
void CopyBilinearOpaLine(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                         int fy, int x, int step, int opacity);

// Methods 1 and 15: the source as an opaque layer; at an opacity, method 1
// weighs by the source alpha times the opacity (+1 above 128) through the
// over tables.
void OpaqueOverStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void OpaqueOverStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                              int opacity);

// Method 2: mixed by the source alpha (times the opacity); alpha 0 or kept.
void AlphaStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void AlphaStretchDaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void AlphaStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity);
void AlphaStretchDaOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity);

// Method 3: straight-alpha over through the over tables.
void AlphaOverStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void AlphaOverStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                             int opacity);

// Method 11: a premultiplied source added to the destination scaled down by
// its alpha.
void PremulAlphaStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void PremulAlphaStretchDaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void PremulAlphaStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                               int opacity);
void PremulAlphaStretchDaOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                                 int opacity);
void PremulAlphaBilinearLine(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                             int fy, int x, int step);
void PremulAlphaBilinearOpaLine(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                const std::uint32_t* lower, int fy, int x, int step, int opacity);

// Method 12: premultiplied over with the alpha composited.
void PremulAlphaOverStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void PremulAlphaOverStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                                   int opacity);

// Method 14: a straight source premultiplied on the fly, then over.
void AlphaPremulOverStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void AlphaPremulOverStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                                   int opacity);

// Method 15 at an opacity: the source colour unscaled with the opacity as
// its alpha, premultiplied over.
void OpaquePremulOverStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                                    int opacity);

}  // namespace portable

// Clear each destination pixel to 0; they take the point-sampling arguments
// and hold no entry of the kernel table.
void ClearStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step);
void ClearStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity);
