/*
 * Composites a row of 32-bit pixels onto another and converts rows between straight and
 * premultiplied colour. Each blend kernel hands BlendRow a function of one destination and one
 * source pixel; the arithmetic sits in that function, in packed::Mix or in lookup tables. The
 * opacity forms clamp the opacity once, before the row starts, and capture it by value. Flattening
 * and the two conversions rewrite a single row in place.
 */
#include "pixel/alpha_blend_kernels.h"

#include <cstring>

#include "pixel/opacity.h"
#include "pixel/packed.h"
#include "pixel/pixel_helpers.h"
#include "pixel/pixel_tables.h"

namespace {

using packed::kAlpha;

std::uint32_t OverPixel(std::uint32_t d, std::uint32_t s, std::uint32_t sourceAlpha) {
    // Both tables take the source alpha as row and the destination alpha as column, so each must
    // lie in 0..255. Mix leaves the alpha byte 0, which lets the composited alpha be ORed in.
    const std::uint32_t dA = AlphaOf(d);
    return packed::Mix(d, s, OverWeightTable[sourceAlpha][dA]) |
           static_cast<std::uint32_t>(OverAlphaTable[sourceAlpha][dA]) << 24;
}

}  // namespace

namespace portable {

void AlphaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, [](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, AlphaOf(s)); });
}

void AlphaDaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // An opaque source still mixes with weight 255 out of 256, so a colour byte of 200 over 0
    // becomes 199.
    BlendRow(dst, src, count,
             [](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, AlphaOf(s)) | (d & kAlpha); });
}

void AlphaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    // The weight is floor(sA * k / 256): alpha 200 at opacity 128 gives 25600 >> 8 = 100, and 255
    // at 255 gives 254.
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return packed::Mix(d, s, AlphaOf(s) * k >> 8); });
}

void AlphaDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count, [k](std::uint32_t d, std::uint32_t s) {
        return packed::Mix(d, s, AlphaOf(s) * k >> 8) | (d & kAlpha);
    });
}

void AlphaOverLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, [](std::uint32_t d, std::uint32_t s) { return OverPixel(d, s, AlphaOf(s)); });
}

void AlphaOverOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    // The scaled alpha is at most 254, so it stays a valid table row; weight and new alpha both
    // follow from it.
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return OverPixel(d, s, AlphaOf(s) * k >> 8); });
}

void PremulAlphaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, PremulAlphaPixel);
}

void PremulAlphaDaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, PremulAlphaDaPixel);
}

void PremulAlphaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count, [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaOpaPixel(d, s, k); });
}

void PremulAlphaDaOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count, [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaDaOpaPixel(d, s, k); });
}

void PremulAlphaOverLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, PremulAlphaOverPixel);
}

void PremulAlphaOverOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaOverOpaPixel(d, s, k); });
}

void AlphaPremulOverLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    BlendRow(dst, src, count, AlphaPremulOverPixel);
}

void AlphaPremulOverOpaLine(std::uint32_t* dst, const std::uint32_t* src, int count, int opacity) {
    const std::uint32_t k = ClampOpacity(opacity);
    BlendRow(dst, src, count,
             [k](std::uint32_t d, std::uint32_t s) { return AlphaPremulOverOpaPixel(d, s, k); });
}

void FlattenOnColorLine(std::uint32_t* row, std::uint32_t colour, int count) {
    // The colour stands in the destination's place, so a pixel with alpha 0 turns into the plain
    // colour.
    for (int i = 0; i < count; ++i) row[i] = packed::Mix(colour, row[i], AlphaOf(row[i])) | kAlpha;
}

void UnpremultiplyLine(std::uint32_t* row, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = row[i];
        // The alpha picks one table row, and the three colour bytes are then looked up in it
        // separately.
        const std::uint8_t* straight = UnpremultiplyTable[AlphaOf(p)];
        row[i] = (p & kAlpha) | static_cast<std::uint32_t>(straight[p >> 16 & 0xFF]) << 16 |
                 static_cast<std::uint32_t>(straight[p >> 8 & 0xFF]) << 8 | straight[p & 0xFF];
    }
}

void PremultiplyLine(std::uint32_t* row, int count) {
    for (int i = 0; i < count; ++i) row[i] = PremultiplyPixel(row[i]);
}

}  // namespace portable

void ClearLine(std::uint32_t* dst, const std::uint32_t*, int count) {
    // A negative count would become a huge size in the cast to size_t, so it is stopped here along
    // with zero.
    if (count > 0) std::memset(dst, 0, static_cast<std::size_t>(count) * sizeof *dst);
}
