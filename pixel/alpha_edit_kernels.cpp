/*
 * Rewrites the alpha byte of each pixel in a row, in place: the kernels work out a new alpha from
 * a constant, an amount or a coverage byte, and WithAlpha joins it to the untouched colour bits.
 */
#include "pixel/alpha_edit_kernels.h"

#include "pixel/packed.h"
#include "pixel/pixel_helpers.h"

namespace {

using std::uint32_t;

uint32_t ClampedByte(int value) { return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

uint32_t WithAlpha(uint32_t pixel, uint32_t alpha) { return (pixel & packed::kColour) | alpha << 24; }

}  // namespace

void SetAlphaLine(uint32_t* dst, int count, int value) {
    const uint32_t alpha = static_cast<uint32_t>(value) & 0xFF;
    for (int i = 0; i < count; ++i) dst[i] = WithAlpha(dst[i], alpha);
}

void FadeAlphaLine(uint32_t* dst, int count, int amount) {
    const uint32_t keep = 255 - ClampedByte(amount);
    for (int i = 0; i < count; ++i) dst[i] = WithAlpha(dst[i], AlphaOf(dst[i]) * keep >> 8);
}

void EraseMaskLine(uint32_t* dst, const std::uint8_t* coverage, int count) {
    for (int i = 0; i < count; ++i) dst[i] = WithAlpha(dst[i], AlphaOf(dst[i]) * (255u - coverage[i]) >> 8);
}

// o' = o + 1 above 127 lets full coverage at full opacity erase completely.
void EraseMaskOpaLine(uint32_t* dst, const std::uint8_t* coverage, int count, int opacity) {
    const uint32_t o = ClampedByte(opacity);
    const uint32_t strength = o > 127 ? o + 1 : o;
    // With coverage 255 and strength 256 the factor is 65535 - 65280 = 255, and 255 * 255 >> 16 is
    // 0; a strength of 255 would leave alpha 1.
    for (int i = 0; i < count; ++i)
        dst[i] = WithAlpha(dst[i], AlphaOf(dst[i]) * (65535u - coverage[i] * strength) >> 16);
}

void EraseMask65Line(uint32_t* dst, const std::uint8_t* coverage, int count) {
    for (int i = 0; i < count; ++i) {
        // Without the cap, 64 - m would wrap round in unsigned arithmetic for coverage above 64.
        const uint32_t m = coverage[i] > 64 ? 64 : coverage[i];
        dst[i] = WithAlpha(dst[i], AlphaOf(dst[i]) * (64 - m) >> 6);
    }
}
