/*
 * Produces one row of a scaled blit by walking the source at a 16.16 position and handing each
 * sample, with the destination pixel it lands on, to a small blend. PointRow and BilinearRow own
 * the walk; the kernels in namespace portable supply only the blend, and those with an opacity
 * clamp it once before the loop. The blends come from the shared pixel helpers or, for the
 * straight-alpha over forms, from the two over tables. The clear kernels at the end sample
 * nothing.
 */
#include "pixel/scaled_kernels.h"

#include <cstdint>

#include "pixel/opacity.h"
#include "pixel/packed.h"
#include "pixel/pixel_helpers.h"
#include "pixel/pixel_tables.h"

namespace {

// Runs op(d, s) for each destination pixel d with its point-sampled source
// pixel s. The position wraps as 32-bit arithmetic would; the caller keeps
// it inside the source.
template <typename PixelOp>
void PointRow(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, PixelOp op) {
    // Unsigned, since the sum may pass the 32-bit range and signed overflow would be undefined. A
    // negative step still moves the position down, because adding its wrapped value subtracts.
    std::uint32_t position = static_cast<std::uint32_t>(x);
    for (int i = 0; i < count; ++i) {
        // The cast back to signed makes a position below zero a small negative index instead of a
        // huge positive one. With x 0x18000 and step 0x8000 the pixels read are 1, 2, 2, 3.
        dst[i] = op(dst[i], src[static_cast<std::int32_t>(position) >> 16]);
        position += static_cast<std::uint32_t>(step);
    }
}

// The four neighbours of position x mixed across by its fraction, then
// down by the widened weight wy (0..256), on all four channels.
inline std::uint32_t BilinearSample(const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t wy,
                                    std::int32_t x) {
    const std::int32_t i = x >> 16;
    // The upper 8 of the 16 fraction bits: x 0x18000 gives i 1 and fx 128, halfway between columns
    // 1 and 2. Unlike wy, fx is not widened, so it ends at 255.
    const std::uint32_t fx = static_cast<std::uint32_t>(x >> 8) & 255;
    // Column i + 1 is read even when fx is 0, so a position exactly on the last column still needs
    // a readable pixel after it in both rows.
    return LerpPixel(LerpPixel(upper[i], upper[i + 1], fx), LerpPixel(lower[i], lower[i + 1], fx), wy);
}

// The vertical weight is fixed for the whole row and only the horizontal position moves. op
// receives the finished sample, so a blend works the same here as in PointRow.
template <typename PixelOp>
void BilinearRow(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy,
                 int x, int step, PixelOp op) {
    // Adds one from 128 up so that the top value reaches a full 256: 127 stays 127, 128 becomes
    // 129, 255 becomes 256.
    const std::uint32_t wy = static_cast<std::uint32_t>(fy + (fy >> 7));
    std::uint32_t position = static_cast<std::uint32_t>(x);
    for (int i = 0; i < count; ++i) {
        dst[i] = op(dst[i], BilinearSample(upper, lower, wy, static_cast<std::int32_t>(position)));
        position += static_cast<std::uint32_t>(step);
    }
}

// Replaces the alpha of the first pixel by that of the second; the two masks keep the halves from
// overlapping in the OR.
inline std::uint32_t KeepAlpha(std::uint32_t colour, std::uint32_t d) {
    return (colour & packed::kColour) | (d & packed::kAlpha);
}

// The colour of d mixed towards s by the over table's weight for the
// effective source alpha a over d's alpha; the table's alpha.
inline std::uint32_t OverTablesPixel(std::uint32_t d, std::uint32_t s, std::uint32_t a) {
    const std::uint32_t dA = AlphaOf(d);
    // Mix leaves the alpha byte 0, which is what lets the table's alpha be joined with an OR. Both
    // tables are indexed by source alpha first, destination alpha second.
    return packed::Mix(d, s, OverWeightTable[a][dA]) | static_cast<std::uint32_t>(OverAlphaTable[a][dA]) << 24;
}

}  // namespace

namespace portable {

void CopyStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step, [](std::uint32_t, std::uint32_t s) { return s; });
}

void CopyStretchDaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step, [](std::uint32_t d, std::uint32_t s) { return KeepAlpha(s, d); });
}

// The result has alpha 0, as Mix leaves it; CopyStretchDaOpaLine is the form that puts the
// destination alpha back.
void CopyStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointRow(dst, count, src, x, step, [k](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, k); });
}

void CopyStretchDaOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointRow(dst, count, src, x, step,
             [k](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, k) | (d & packed::kAlpha); });
}

void CopyBilinearLine(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower, int fy,
                      int x, int step) {
    BilinearRow(dst, count, upper, lower, fy, x, step, [](std::uint32_t, std::uint32_t s) { return s; });
}

void CopyBilinearOpaLine(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                         int fy, int x, int step, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // Widened so that full opacity gives the sample exactly: 7 stays 7, 8 becomes 9, 255 becomes
    // 256. The lerp covers alpha too, so the destination alpha moves towards the sample's.
    const std::uint32_t w = k > 7 ? k + 1 : k;
    BilinearRow(dst, count, upper, lower, fy, x, step,
                [w](std::uint32_t d, std::uint32_t s) { return LerpPixel(d, s, w); });
}

void OpaqueOverStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step, [](std::uint32_t, std::uint32_t s) { return s | packed::kAlpha; });
}

void OpaqueOverStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                              int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // With opacity 255 the weight is 256 and a source alpha of 200 stays 200; by 255 it would drop
    // to 199. Opacity 128 stays 128, 129 becomes 130.
    const std::uint32_t w = k > 128 ? k + 1 : k;
    PointRow(dst, count, src, x, step,
             [w](std::uint32_t d, std::uint32_t s) { return OverTablesPixel(d, s, AlphaOf(s) * w >> 8); });
}

void AlphaStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step, [](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, AlphaOf(s)); });
}

void AlphaStretchDaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step,
             [](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, AlphaOf(s)) | (d & packed::kAlpha); });
}

// The opacity is not widened here, so the product rounds down even at the top: alpha 255 at
// opacity 255 mixes by 254.
void AlphaStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointRow(dst, count, src, x, step,
             [k](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, AlphaOf(s) * k >> 8); });
}

void AlphaStretchDaOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointRow(dst, count, src, x, step, [k](std::uint32_t d, std::uint32_t s) {
        // The product is shifted before Mix sees it, giving a weight within a byte; the OR then
        // restores the alpha Mix cleared.
        return packed::Mix(d, s, AlphaOf(s) * k >> 8) | (d & packed::kAlpha);
    });
}

void AlphaOverStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step,
             [](std::uint32_t d, std::uint32_t s) { return OverTablesPixel(d, s, AlphaOf(s)); });
}

// Differs from OpaqueOverStretchOpaLine only in using the opacity as clamped, without the extra
// one above 128.
void AlphaOverStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                             int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointRow(dst, count, src, x, step,
             [k](std::uint32_t d, std::uint32_t s) { return OverTablesPixel(d, s, AlphaOf(s) * k >> 8); });
}

// The helper is passed as the blend itself, so its parameters must stay in the order destination,
// source.
void PremulAlphaStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step, PremulAlphaPixel);
}

void PremulAlphaStretchDaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step, PremulAlphaDaPixel);
}

void PremulAlphaStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                               int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointRow(dst, count, src, x, step, [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaOpaPixel(d, s, k); });
}

void PremulAlphaStretchDaOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                                 int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointRow(dst, count, src, x, step,
             [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaDaOpaPixel(d, s, k); });
}

// Samples are interpolated while still premultiplied, alpha along with colour, and blended
// afterwards.
void PremulAlphaBilinearLine(std::uint32_t* dst, int count, const std::uint32_t* upper, const std::uint32_t* lower,
                             int fy, int x, int step) {
    BilinearRow(dst, count, upper, lower, fy, x, step, PremulAlphaPixel);
}

void PremulAlphaBilinearOpaLine(std::uint32_t* dst, int count, const std::uint32_t* upper,
                                const std::uint32_t* lower, int fy, int x, int step, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BilinearRow(dst, count, upper, lower, fy, x, step,
                [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaOpaPixel(d, s, k); });
}

void PremulAlphaOverStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step, PremulAlphaOverPixel);
}

void PremulAlphaOverStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                                   int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointRow(dst, count, src, x, step,
             [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaOverOpaPixel(d, s, k); });
}

void AlphaPremulOverStretchLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step) {
    PointRow(dst, count, src, x, step, AlphaPremulOverPixel);
}

void AlphaPremulOverStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                                   int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointRow(dst, count, src, x, step,
             [k](std::uint32_t d, std::uint32_t s) { return AlphaPremulOverOpaPixel(d, s, k); });
}

void OpaquePremulOverStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t* src, int x, int step,
                                    int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    PointRow(dst, count, src, x, step, [k](std::uint32_t d, std::uint32_t s) {
        // The source's own alpha is masked off and k stands in for it, with 255 - k as its
        // complement: opacity 64 passes 64 and 191.
        return PremulColorOverPixel(d, k, 255 - k, s & packed::kColour);
    });
}

}  // namespace portable

// The source pointer is never read; the unnamed parameters only keep the signature of the
// point-sampling kernels.
void ClearStretchLine(std::uint32_t* dst, int count, const std::uint32_t*, int, int) {
    for (int i = 0; i < count; ++i) dst[i] = 0;
}

void ClearStretchOpaLine(std::uint32_t* dst, int count, const std::uint32_t*, int, int, int) {
    for (int i = 0; i < count; ++i) dst[i] = 0;
}
