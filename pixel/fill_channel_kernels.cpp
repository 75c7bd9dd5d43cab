/*
 * Plain C++ loops that work a row of 32-bit pixels whose alpha sits in the top byte. The fills and
 * alpha setters treat each pixel on its own, masking out the part to replace and OR-ing in the new
 * one. Both width doublers share one helper and differ only in the direction they walk the source.
 */
#include "pixel/fill_channel_kernels.h"

#include "pixel/packed.h"

namespace {

using packed::kAlpha;
using packed::kColour;

// Writes count pixels from source pixels read at src[0], src[step],
// src[2 * step], ... (step +1 or -1).
void DoubleWidth(std::uint32_t* dst, int count, const std::uint32_t* src, int step) {
    // Without this return a count of 0 would still read src[0] below.
    if (count <= 0) return;
    // The last step is left out so that averaging never reads beyond source pixel (count - 1) / 2.
    // Count 5 gives 2 pairs for pixels 0 to 3, then pixel 4 takes src[2]; count 6 also gives 2
    // pairs, and pixels 4 and 5 both take src[2].
    const int pairs = (count - 1) / 2;
    for (int k = 0; k < pairs; ++k) {
        const std::uint32_t here = src[k * step];
        dst[2 * k] = here;
        dst[2 * k + 1] = AveragePixel(here, src[(k + 1) * step]);
    }
    const std::uint32_t last = src[pairs * step];
    for (int i = 2 * pairs; i < count; ++i) dst[i] = last;
}

}  // namespace

namespace portable {

void FillLine(std::uint32_t* row, int count, std::uint32_t value) {
    for (int i = 0; i < count; ++i) row[i] = value;
}

void FillDaLine(std::uint32_t* row, int count, std::uint32_t colour) {
    const std::uint32_t c = colour & kColour;
    for (int i = 0; i < count; ++i) row[i] = (row[i] & kAlpha) | c;
}

void DoubleWidthLine(std::uint32_t* dst, int count, const std::uint32_t* src) { DoubleWidth(dst, count, src, 1); }

void DoubleWidthMirrorLine(std::uint32_t* dst, int count, const std::uint32_t* src) {
    DoubleWidth(dst, count, src, -1);
}

void AverageRowsLine(std::uint32_t* dst, int count, const std::uint32_t* a, const std::uint32_t* b) {
    for (int i = 0; i < count; ++i) dst[i] = AveragePixel(a[i], b[i]);
}

void ColorKeyAlphaLine(std::uint32_t* row, int count, std::uint32_t key) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t colour = row[i] & kColour;
        row[i] = colour == key ? colour : colour | kAlpha;
    }
}

void CopyAlphaLine(std::uint32_t* dst, const std::uint32_t* src, int count) {
    // Every source alpha is read before the copy can overwrite it.
    if (reinterpret_cast<std::uintptr_t>(dst) < reinterpret_cast<std::uintptr_t>(src)) {
        for (int i = 0; i < count; ++i) dst[i] = (dst[i] & kColour) | (src[i] & kAlpha);
    } else {
        for (int i = count - 1; i >= 0; --i) dst[i] = (dst[i] & kColour) | (src[i] & kAlpha);
    }
}

void MaskToAlphaLine(std::uint32_t* dst, const std::uint8_t* mask, int count) {
    for (int i = 0; i < count; ++i) dst[i] = (dst[i] & kColour) | static_cast<std::uint32_t>(mask[i]) << 24;
}

}  // namespace portable
