// The span steppers of the transformed blit.
#include <algorithm>
#include <cstddef>

#include "pixel/affine_blt.h"
#include "pixel/affine_kernels.h"
#include "pixel/opacity.h"
#include "pixel/pixel_helpers.h"

namespace {

const std::uint32_t* SourceRow(const AffineSource& src, std::int64_t row) {
    // The row counts from src.pixels, not from the top of a rectangle, and is not checked here;
    // callers pass rows they have already tested or clamped.
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(src.pixels) +
                                                  static_cast<std::ptrdiff_t>(row) * src.pitch);
}

bool SampleOutside(const PixelRect& r, std::int64_t u, std::int64_t v) {
    // The position stays in 64 bits because an untrimmed span may start or end far outside the
    // 32-bit range. Right and bottom are exclusive: with right = 10, u = 655359 is column 9 and
    // inside, u = 655360 is column 10 and outside.
    const std::int64_t column = u >> 16;
    const std::int64_t row = v >> 16;
    return column < r.left || column >= r.right || row < r.top || row >= r.bottom;
}

}  // namespace

// Cuts pixels off both ends until the first and last sample lie in the rectangle. The path is
// straight and the rectangle convex, so the samples between them lie inside too and need no test.
// If no sample is inside, the first loop already brings the count to 0.
AffineSpanRow TrimmedAffineSpan(const AffineSpanRow& span, const PixelRect& rect) {
    AffineSpanRow t = span;
    // Adding 32768 tests the nearest pixel rather than the one rounded down to. The capture is by
    // reference, so index 0 means the current first pixel even after the head loop has moved t.u
    // and t.v. The 64-bit index makes the products 64-bit.
    const auto outside = [&](std::int64_t i) {
        return SampleOutside(rect, t.u + 32768 + i * t.du, t.v + 32768 + i * t.dv);
    };
    while (t.count > 0 && outside(t.count - 1)) --t.count;
    // The destination index and the source position advance together, so each remaining pixel
    // keeps its own sample: dropping two pixels from first = 5 gives first = 7 and u two steps
    // further on.
    while (t.count > 0 && outside(0)) {
        ++t.first;
        --t.count;
        t.u += t.du;
        t.v += t.dv;
    }
    return t;
}

namespace {

// The point steppers: rounded positions; the scaled kernel on one source
// row, the transformed kernel otherwise. A single pixel takes no step (so no
// kernel steps past the 32-bit range after it).
template <typename CallScaled, typename CallTransformed>
void PointSpan(const AffineSpanRow& span, const AffineSource& src, CallScaled callScaled,
               CallTransformed callTransformed) {
    const AffineSpanRow t = TrimmedAffineSpan(span, src.rect);
    if (t.count <= 0) return;
    // The narrowing comes after the trim, when the rounded position is known to lie in the
    // rectangle; before it, the value might not fit an int.
    const int u = static_cast<int>(t.u + 32768);
    const int v = static_cast<int>(t.v + 32768);
    std::uint32_t* dst = t.row + t.first;
    // With dv = 0 the source row is the same for the whole span, so it is looked up once.
    if (t.dv == 0)
        callScaled(dst, t.count, SourceRow(src, v >> 16), u, t.count > 1 ? t.du : 0);
    else
        callTransformed(dst, t.count, src.pixels, u, v, t.du, t.dv, src.pitch);
}

// Whether a pixel's bilinear neighbours reach outside the bound.
bool NeedsClamping(const PixelRect& b, std::int64_t u, std::int64_t v) {
    const std::int64_t x0 = u >> 16;
    const std::int64_t y0 = v >> 16;
    // The +1 tests the neighbours a kernel reads even at fraction 0. With left = 0 and right = 10,
    // column 8 passes because it reads 8 and 9, while column 9 needs clamping.
    return x0 < b.left || x0 + 1 >= b.right || y0 < b.top || y0 + 1 >= b.bottom;
}

// The sample of a pixel whose neighbours are clamped into the bound.
std::uint32_t ClampedSample(const AffineSource& src, std::int64_t u, std::int64_t v) {
    // The bound limits what may be read, whereas src.rect decides which pixels are drawn. A
    // neighbour outside the rectangle but inside the bound is therefore used as it is.
    const PixelRect& b = src.bound;
    // std::clamp requires its lower limit not to exceed the upper one, so the bound must hold at
    // least one column and one row.
    const auto column = [&](std::int64_t x) { return std::clamp<std::int64_t>(x, b.left, b.right - 1); };
    const auto row = [&](std::int64_t y) { return std::clamp<std::int64_t>(y, b.top, b.bottom - 1); };
    const std::int64_t x0 = u >> 16, y0 = v >> 16;
    // Outside the bound both rows can clamp to the same one: with top = 0 and y0 = -1, rows -1 and
    // 0 both become row 0, which is then mixed with itself.
    const std::uint32_t* upper = SourceRow(src, row(y0));
    const std::uint32_t* lower = SourceRow(src, row(y0 + 1));
    return BilinearSample(upper[column(x0)], upper[column(x0 + 1)], lower[column(x0)], lower[column(x0 + 1)],
                          static_cast<std::uint32_t>((u >> 8) & 255), static_cast<std::uint32_t>((v >> 8) & 255));
}

// The bilinear steppers: trimmed like the point ones, then the pixels at
// either end whose neighbours need clamping are mixed here and put through
// the edge operation; the pixels between go to a kernel.
template <typename EdgeOp, typename CallScaled, typename CallTransformed>
void BilinearSpan(const AffineSpanRow& span, const AffineSource& src, EdgeOp edge, CallScaled callScaled,
                  CallTransformed callTransformed) {
    // The trim tests rounded positions, but the mixing below uses unrounded ones. A pixel at u =
    // -20000 survives a rectangle starting at column 0, since 12768 >> 16 is 0, yet its left
    // neighbour is column -1; such pixels are clamped at the ends.
    const AffineSpanRow t = TrimmedAffineSpan(span, src.rect);
    if (t.count <= 0) return;
    std::uint32_t* dst = t.row + t.first;
    const auto u = [&](std::int64_t i) { return t.u + i * t.du; };
    const auto v = [&](std::int64_t i) { return t.v + i * t.dv; };
    const auto clamped = [&](int i) { return NeedsClamping(src.bound, u(i), v(i)); };
    const auto mixHere = [&](int i) { dst[i] = edge(dst[i], ClampedSample(src, u(i), v(i))); };
    // The tail is handled first and the head loop stops at end, so no pixel is blended twice even
    // if all need clamping. With 10 pixels, one clamped at the head and two at the tail, end is 8,
    // begin is 1 and the kernel gets 7.
    int end = t.count;
    while (end > 0 && clamped(end - 1)) mixHere(--end);
    int begin = 0;
    while (begin < end && clamped(begin)) mixHere(begin++);
    if (begin >= end) return;
    const int count = end - begin;
    const int startU = static_cast<int>(u(begin));
    const int startV = static_cast<int>(v(begin));
    if (t.dv == 0) {
        // The remaining pixels need no clamping, so the row below is inside the bound as well. Row
        // and vertical fraction are constant along the span.
        const std::uint32_t* upper = SourceRow(src, startV >> 16);
        const std::uint32_t* lower = SourceRow(src, (startV >> 16) + 1);
        callScaled(dst + begin, count, upper, lower, (startV >> 8) & 255, startU, count > 1 ? t.du : 0);
    } else {
        callTransformed(dst + begin, count, src.pixels, startU, startV, t.du, t.dv, src.pitch);
    }
}

}  // namespace

void AffineSpan(StretchKernel scaled, AffineKernel transformed, const AffineSpanRow& span, const AffineSource& src) {
    PointSpan(span, src, scaled, transformed);
}

void AffineSpanOpa(StretchOpaKernel scaled, int scaledOpacity, AffineOpaKernel transformed, int opacity,
                   const AffineSpanRow& span, const AffineSource& src) {
    // The two kernels may be given different opacities, so each lambda appends its own to the
    // arguments PointSpan supplies.
    PointSpan(
        span, src,
        [&](std::uint32_t* d, int n, const std::uint32_t* row, int x, int step) {
            scaled(d, n, row, x, step, scaledOpacity);
        },
        [&](std::uint32_t* d, int n, const std::uint32_t* s, int u, int v, int du, int dv, int pitch) {
            transformed(d, n, s, u, v, du, dv, pitch, opacity);
        });
}

void AffineSpanBilinearCopy(BilinearKernel scaled, AffineKernel transformed, const AffineSpanRow& span,
                            const AffineSource& src) {
    BilinearSpan(
        span, src, [](std::uint32_t, std::uint32_t s) { return s; }, scaled, transformed);
}

void AffineSpanBilinearCopyOpa(BilinearOpaKernel scaled, int scaledOpacity, AffineOpaKernel transformed, int opacity,
                               const AffineSpanRow& span, const AffineSource& src) {
    // The edge pixels take the scaled kernel's opacity, also when the pixels between go to the
    // transformed kernel.
    const std::uint32_t k = ClampOpacity(scaledOpacity);
    BilinearSpan(
        span, src, [k](std::uint32_t d, std::uint32_t s) { return LerpPixel(d, s, k); },
        [&](std::uint32_t* d, int n, const std::uint32_t* upper, const std::uint32_t* lower, int fy, int x,
            int step) { scaled(d, n, upper, lower, fy, x, step, scaledOpacity); },
        [&](std::uint32_t* d, int n, const std::uint32_t* s, int u, int v, int du, int dv, int pitch) {
            transformed(d, n, s, u, v, du, dv, pitch, opacity);
        });
}

void AffineSpanBilinearPremulAlpha(BilinearKernel scaled, AffineKernel transformed, const AffineSpanRow& span,
                                   const AffineSource& src) {
    BilinearSpan(span, src, PremulAlphaPixel, scaled, transformed);
}

void AffineSpanBilinearPremulAlphaOpa(BilinearOpaKernel scaled, int scaledOpacity, AffineOpaKernel transformed,
                                      int opacity, const AffineSpanRow& span, const AffineSource& src) {
    const std::uint32_t k = ClampOpacity(scaledOpacity);
    // The edge operation applies the opacity itself, while the lambdas pass it on to the kernels
    // unclamped.
    BilinearSpan(
        span, src, [k](std::uint32_t d, std::uint32_t s) { return PremulAlphaOpaPixel(d, s, k); },
        [&](std::uint32_t* d, int n, const std::uint32_t* upper, const std::uint32_t* lower, int fy, int x,
            int step) { scaled(d, n, upper, lower, fy, x, step, scaledOpacity); },
        [&](std::uint32_t* d, int n, const std::uint32_t* s, int u, int v, int du, int dv, int pitch) {
            transformed(d, n, s, u, v, du, dv, pitch, opacity);
        });
}
