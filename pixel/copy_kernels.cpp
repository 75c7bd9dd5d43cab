/*
 * Row blends in which the source's own alpha plays no part: each function clamps the opacity once,
 * if it takes one, and hands BlendRow a per-pixel rule. The exception is the plain colour copy,
 * which runs its own loops because its direction matters.
 */
#include "pixel/copy_kernels.h"

#include "pixel/opacity.h"
#include "pixel/packed.h"
#include "pixel/pixel_helpers.h"
#include "pixel/pixel_tables.h"

namespace {

using packed::kAlpha;
using packed::kColour;

// For example d = 0x80112233 and s = 0xFF445566 give 0x80445566.
std::uint32_t ColourOverAlpha(std::uint32_t d, std::uint32_t s) { return (d & kAlpha) | (s & kColour); }

}  // namespace

namespace portable {

void CopyDaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // Every source pixel is read before the copy can overwrite it.
    if (reinterpret_cast<std::uintptr_t>(dst) > reinterpret_cast<std::uintptr_t>(src)) {
        // Going upwards with dst = src + 1, writing dst[0] would replace src[1] before pixel 1 had
        // read it.
        for (int i = count - 1; i >= 0; --i) dst[i] = ColourOverAlpha(dst[i], src[i]);
    } else {
        for (int i = 0; i < count; ++i) dst[i] = ColourOverAlpha(dst[i], src[i]);
    }
}

void CopyOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count, [k](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, k); });
}

void CopyDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, k) | (d & kAlpha); });
}

void OpaqueOverLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, [](std::uint32_t, std::uint32_t s) { return s | kAlpha; });
}

void OpaqueOverOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    // The opacity picks the table rows once, outside the loop; the destination alpha then indexes
    // them per pixel.
    const std::uint8_t* weights = OverWeightTable[k];
    const std::uint8_t* alphas = OverAlphaTable[k];
    BlendRow(dst, src, count, [weights, alphas](std::uint32_t d, std::uint32_t s) {
        const std::uint32_t dA = AlphaOf(d);
        return packed::Mix(d, s, weights[dA]) | static_cast<std::uint32_t>(alphas[dA]) << 24;
    });
}

void OpaquePremulOverOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaOverPixel(d, (s & kColour) | k << 24); });
}

}  // namespace portable
