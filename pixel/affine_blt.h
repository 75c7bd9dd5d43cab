// The transformed blit: a source rectangle drawn onto any parallelogram of
// the destination (rotation, shear, mirror and scale in one), by one blend
// method at a constant opacity, with point or bilinear sampling.
#pragma once

#include <cstdint>

#include "pixel/kernel_types.h"
#include "pixel/pixel_view.h"

// A point in destination pixels; the centre of pixel (c, r) is at (c, r).
struct AffinePoint {
    double x = 0;
    double y = 0;
};

// The corners: where the source rectangle's top-left, top-right and
// bottom-left outer corners land; the fourth follows.
//
// The destination is scanned row by row inside the clip rectangle (cut to the
// destination picture); each row's span of the parallelogram is handed to a
// span stepper, which trims the pixels whose sample falls outside the source
// rectangle (cut to the source picture) and calls the scaled kernel of the
// method when the span stays on one source row, the transformed kernel
// otherwise. Methods 0, 1, 2, 3, 11, 12, 14 and 15 have kernels; the others
// draw nothing but count their rows as drawn. The filter: the low four bits
// 0 for point sampling, else bilinear (methods 0 and 11 onto a destination
// without alpha), bit 4 letting bilinear sampling read the whole source
// picture. The opacity is taken as 0..255 (255 selects the plain kernels).
//
// With fillOutside, the part of the clip that the parallelogram does not
// cover gets fillColour (the destination's alpha kept when it has alpha);
// the result rectangle, when given, receives the clip; the answer is true.
// Without it, the result rectangle receives the columns and rows drawn (when
// any), and the answer says whether a row was drawn.
//
// At opacity 0 or below nothing is drawn: false with the result untouched,
// or with fillOutside the fill as at any opacity (its pixels one into each
// span included) and true.
//
// False, with nothing filled and the result untouched, for an empty source
// rectangle, one wholly outside the source picture, or an empty clip. A
// parallelogram that misses the clip, and one that cannot be drawn (two
// corners equal, three on one line, a corner beyond 32767 pixels, or a step
// beyond 32 bits), draws nothing: false, or with fillOutside the clip filled
// and true. Nothing is read outside the source picture or written outside
// the clip.
bool AffineBltDriver(const PixelView& dst, const PixelRect& clip, const PixelView& src, const PixelRect& srcRect,
                     const AffinePoint* corners, std::int32_t method, std::int32_t opacity, PixelRect* result,
                     std::uint8_t dstHasAlpha, std::uint32_t filter, std::uint8_t fillOutside,
                     std::uint32_t fillColour);

// The same from a 2 x 3 matrix m0..m5, which maps a source position (x, y)
// in pixels from the centre of the source rectangle's top-left pixel to
// (m0 x + m2 y + m4, m1 x + m3 y + m5).
bool AffineBltMatrix(const PixelView& dst, const PixelRect& clip, const PixelView& src, const PixelRect& srcRect,
                     const double* matrix, std::int32_t method, std::int32_t opacity, PixelRect* result,
                     std::uint8_t dstHasAlpha, std::uint32_t filter, std::uint8_t fillOutside,
                     std::uint32_t fillColour);

// The span steppers: one row's span from destination column `first`, count
// pixels, the source position of its first pixel (u, v) stepping by
// (du, dv). The point steppers sample at the rounded position and trim the
// span's ends whose samples lie outside the source rectangle; the bilinear
// ones trim likewise, then mix the pixels whose neighbours reach outside the
// bound rectangle themselves (neighbours clamped into it) and hand the rest to
// the kernel. Both rectangles must lie inside the source picture.
struct AffineSource {
    const std::uint32_t* pixels = nullptr;
    std::int32_t pitch = 0;
    PixelRect rect;   // samples are taken inside it
    PixelRect bound;  // bilinear neighbours are clamped into it
};

struct AffineSpanRow {
    std::uint32_t* row = nullptr;  // the destination row
    std::int32_t first = 0;
    std::int32_t count = 0;
    std::int64_t u = 0;
    std::int64_t v = 0;
    std::int32_t du = 0;
    std::int32_t dv = 0;
};

// The span without the pixels at its ends whose rounded samples lie outside
// the rectangle, as every stepper trims it; (u, v) moves with its first pixel.
AffineSpanRow TrimmedAffineSpan(const AffineSpanRow& span, const PixelRect& rect);

void AffineSpan(StretchKernel scaled, AffineKernel transformed, const AffineSpanRow& span, const AffineSource& src);
void AffineSpanOpa(StretchOpaKernel scaled, int scaledOpacity, AffineOpaKernel transformed, int opacity,
                   const AffineSpanRow& span, const AffineSource& src);
void AffineSpanBilinearCopy(BilinearKernel scaled, AffineKernel transformed, const AffineSpanRow& span,
                            const AffineSource& src);
void AffineSpanBilinearCopyOpa(BilinearOpaKernel scaled, int scaledOpacity, AffineOpaKernel transformed, int opacity,
                               const AffineSpanRow& span, const AffineSource& src);
void AffineSpanBilinearPremulAlpha(BilinearKernel scaled, AffineKernel transformed, const AffineSpanRow& span,
                                   const AffineSource& src);
void AffineSpanBilinearPremulAlphaOpa(BilinearOpaKernel scaled, int scaledOpacity, AffineOpaKernel transformed,
                                      int opacity, const AffineSpanRow& span, const AffineSource& src);
