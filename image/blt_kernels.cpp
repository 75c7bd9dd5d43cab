/*
 * Draws pictures and alpha masks by nearest-neighbour sampling from a BltGeometry record that must
 * be filled beforehand, since no loop here checks bounds. The picture kernels branch on
 * g.unscaled: unscaled rows go to the row set chosen for the processor, or to a plain copy for
 * BltXrgb, while scaled ones run a per-pixel lambda inside one of two stepping loops. A kernel's
 * lambda and its row form express the blend twice, so a change to one usually needs the other
 * changed too. Masks have no row form and run their lambda both ways.
 */
#include "image/blt_kernels.h"

#include <cstring>

#include "image/blt_pixels.h"
#include "image/blt_rows.h"
#include "image/blt_weights.h"

using namespace blt;

namespace {

// Right and bottom are exclusive: edges 2 and 5 give a width of 3.
std::int32_t Width(const KLibRect& r) { return r.right - r.left; }
std::int32_t Height(const KLibRect& r) { return r.bottom - r.top; }

// Unscaled: destination row j of D takes source row S.top + j from S.left.
template <class RowOp>
void ForUnscaledRows(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, RowOp&& row) {
    const std::int32_t width = Width(g.destination);
    // Only the destination's size sets the counts; the source rectangle just gives the starting
    // corner, so it must be at least as large.
    for (std::int32_t j = 0; j < Height(g.destination); ++j)
        row(dst.Row(g.destination.top + j) + g.destination.left, src.Row(g.source.top + j) + g.source.left, width);
}

// Scaled, stepping after each pixel and after each row.
template <class PixelOp>
void ForPostStepPixels(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, PixelOp&& op) {
    const std::int32_t width = Width(g.destination);
    std::int32_t row = g.source.top;
    std::int32_t errorY = g.errorY;
    // Each row is drawn before `row` advances, so the step after the last one may leave `row` past
    // the source without it being read.
    for (std::int32_t y = g.destination.top; y < g.destination.bottom; ++y) {
        const std::uint32_t* s = src.Row(row);
        std::uint32_t* d = dst.Row(y) + g.destination.left;
        std::int32_t column = g.source.left;
        // Restarting the error here makes every row sample the same columns.
        std::int32_t errorX = g.errorX;
        for (std::int32_t i = 0; i < width; ++i) {
            d[i] = op(d[i], s[column]);
            column += g.stepX;
            errorX += g.remainderX;
            // With stepX 0, remainderX 2, denominatorX 4 and errorX -5, the error runs -3, -1,
            // then 1, which carries and leaves -3, so columns 0, 0, 0, 1 are read. One carry is
            // enough while the error starts below 0 and remainderX does not exceed denominatorX.
            if (errorX >= 0) {
                ++column;
                errorX -= g.denominatorX;
            }
        }
        row += g.stepY;
        errorY += g.remainderY;
        if (errorY >= 0) {
            ++row;
            errorY -= g.denominatorY;
        }
    }
}

// Scaled, stepping the fraction before each pixel and each row.
template <class PixelOp>
void ForPreStepPixels(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, PixelOp&& op) {
    const std::int32_t width = Width(g.destination);
    std::int32_t row = g.source.top;
    std::int32_t errorY = g.errorY;
    for (std::int32_t y = g.destination.top; y < g.destination.bottom; ++y) {
        // The fraction advances before the row is picked, so even the first row may lie one below
        // g.source.top; the whole step waits until the row is drawn.
        errorY += g.remainderY;
        if (errorY >= 0) {
            ++row;
            errorY -= g.denominatorY;
        }
        const std::uint32_t* s = src.Row(row);
        std::uint32_t* d = dst.Row(y) + g.destination.left;
        std::int32_t column = g.source.left;
        std::int32_t errorX = g.errorX;
        for (std::int32_t i = 0; i < width; ++i) {
            // From errorX -5, remainderX 2 and denominatorX 4 the carry at the third pixel takes
            // effect at once, giving columns 0, 0, 1, 1.
            errorX += g.remainderX;
            if (errorX >= 0) {
                ++column;
                errorX -= g.denominatorX;
            }
            d[i] = op(d[i], s[column]);
            column += g.stepX;
        }
        row += g.stepY;
    }
}

// Any pixel rule, unscaled or post-stepped (destinations without alpha).
template <class PixelOp>
void DrawPostStep(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, PixelOp&& op) {
    // FillAlphaMask comes here for both destination kinds, so a scaled mask is post-stepped even
    // where the destination has alpha.
    if (!g.unscaled) return ForPostStepPixels(dst, src, g, op);
    ForUnscaledRows(dst, src, g, [&](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {
        for (std::int32_t i = 0; i < n; ++i) d[i] = op(d[i], s[i]);
    });
}

// Unscaled rows through one of the row forms.
void DrawRows(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, BlendOpaKernel row,
              std::uint32_t opacity) {
    ForUnscaledRows(dst, src, g, [row, opacity](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {
        row(d, s, n, static_cast<int>(opacity));
    });
}

void CopyRow(std::uint32_t* d, const std::uint32_t* s, std::int32_t n) {
    // Byte 3 is copied as it stands. The rows must not overlap, and n must not be negative because
    // it becomes an unsigned size.
    std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
}

}  // namespace

// With both alphas 128, the destination keeps t = 63 and the new alpha is 191; the colour weights
// are then 170 and 84, so source 200 over destination 100 gives 133 + 32 = 165. The 255 handed to
// the row form is ignored there.
void BltArgbDa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g) {
    if (g.unscaled) return DrawRows(dst, src, g, ChosenBltRows().argbDa, 255);
    ForPreStepPixels(dst, src, g, [](std::uint32_t d, std::uint32_t s) { return OverPixel(d, s, s >> 24); });
}

void BltArgbDaOpa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity) {
    if (g.unscaled) return DrawRows(dst, src, g, ChosenBltRows().argbDaOpa, opacity);
    ForPreStepPixels(dst, src, g,
                [opacity](std::uint32_t d, std::uint32_t s) { return OverPixel(d, s, BlendMul(opacity, s >> 24)); });
}

// The result is opaque whatever byte 3 of the source holds, and the old destination pixel plays no
// part.
void BltXrgbDa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g) {
    if (g.unscaled) return DrawRows(dst, src, g, ChosenBltRows().xrgbDa, 255);
    ForPreStepPixels(dst, src, g, [](std::uint32_t, std::uint32_t s) { return (s & kColourBytes) | 0xFF000000u; });
}

void BltXrgbDaOpa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity) {
    if (g.unscaled) return DrawRows(dst, src, g, ChosenBltRows().xrgbDaOpa, opacity);
    ForPreStepPixels(dst, src, g, [opacity](std::uint32_t d, std::uint32_t s) { return OverPixel(d, s, opacity); });
}

void BltXrgb(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g) {
    if (g.unscaled) return ForUnscaledRows(dst, src, g, CopyRow);
    ForPostStepPixels(dst, src, g, [](std::uint32_t, std::uint32_t s) { return s; });
}

// Byte 3 is mixed like the colours. At opacity 128, source 200 over destination 100 gives 100 + 2
// * 25 = 150.
void BltXrgbOpa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity) {
    if (g.unscaled) return DrawRows(dst, src, g, ChosenBltRows().xrgbOpa, opacity);
    ForPostStepPixels(dst, src, g, [opacity](std::uint32_t d, std::uint32_t s) { return LaneMixPixel(d, s, opacity); });
}

void BltArgb(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g) {
    // An opaque pixel is copied whole when unscaled; scaled, byte 3 becomes 0.
    if (g.unscaled) return DrawRows(dst, src, g, ChosenBltRows().argb, 255);
    ForPostStepPixels(dst, src, g, [](std::uint32_t d, std::uint32_t s) {
        const std::uint32_t a = s >> 24;
        // Returning d itself keeps its byte 3, which the mix would clear.
        if (a == 0) return d;
        // Without this case an opaque 255 would come out as 254, since 255 * 255 / 256 is
        // truncated.
        if (a == 255) return s & kColourBytes;
        return HighByteMix(s, a, d, 256 - a);
    });
}

void BltArgbOpa(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity) {
    if (g.unscaled) return DrawRows(dst, src, g, ChosenBltRows().argbOpa, opacity);
    // The tables are fetched once for the whole draw and then indexed by each pixel's alpha.
    const WeightCache& weights = NormalWeights(opacity);
    ForPostStepPixels(dst, src, g, [&weights](std::uint32_t d, std::uint32_t s) {
        const std::uint32_t a = s >> 24;
        if (a == 0) return d;
        return HighByteMix(s, weights.source[a], d, weights.dest[a]);
    });
}

// The destination weight is 255 of 256, so a non-zero colour byte loses 1 before the source is
// added: source 100 at opacity 128 onto 200 gives 50 + 199 = 249.
void BltXrgbAdd(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity) {
    if (g.unscaled) return DrawRows(dst, src, g, ChosenBltRows().xrgbAdd, opacity);
    ForPostStepPixels(dst, src, g, [opacity](std::uint32_t d, std::uint32_t s) { return HighByteMix(s, opacity, d, 255); });
}

void BltArgbAdd(const SurfaceBase& dst, const SurfaceBase& src, const BltGeometry& g, std::uint32_t opacity) {
    if (g.unscaled) return DrawRows(dst, src, g, ChosenBltRows().argbAdd, opacity);
    const WeightCache& weights = AdditiveWeights(opacity);
    ForPostStepPixels(dst, src, g, [&weights](std::uint32_t d, std::uint32_t s) {
        const std::uint32_t a = s >> 24;
        if (a == 0) return d;
        return HighByteMix(s, weights.source[a], d, weights.dest[a]);
    });
}

void FillAlphaMask(const SurfaceBase& dst, const SurfaceBase& mask, const BltGeometry& g, std::uint32_t colour,
                   std::uint32_t opacity, bool destinationHasAlpha) {
    if (destinationHasAlpha) {
        DrawPostStep(dst, mask, g, [colour, opacity](std::uint32_t d, std::uint32_t m) {
            // The weight tops out at 254 (255 * 255 / 256), so even a full mask at full opacity
            // leaves the destination a small share. Only the mask's byte 3 is read, and byte 3 of
            // `colour` is ignored.
            return OverPixel(d, colour, (m >> 24) * opacity >> 8);
        });
        return;
    }
    DrawPostStep(dst, mask, g, [colour, opacity](std::uint32_t d, std::uint32_t m) {
        const std::uint32_t a = (m >> 24) * opacity >> 8;
        return HighByteMix(colour, a, d, 256 - a);
    });
}

void BltNormal(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t opacity,
               const BltGeometry& g) {
    if (sourceHasAlpha) {
        // Full opacity needs its own kernels because the opacity forms are not exact there:
        // BltXrgbOpa at 255 would turn source 255 over 0 into 254.
        if (opacity == 255) return BltArgb(dst, src, g);
        return BltArgbOpa(dst, src, g, opacity);
    }
    if (opacity == 255) return BltXrgb(dst, src, g);
    BltXrgbOpa(dst, src, g, opacity);
}
