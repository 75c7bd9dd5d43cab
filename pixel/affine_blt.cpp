// The transformed blit's driver: corners to 16.16, the source steps, the
// scan of the destination rows, the fill outside the parallelogram.
#include "pixel/affine_blt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "pixel/kernel_table.h"
#include "pixel/rect_blt_driver.h"
#include "pixel/stretch_blt_driver.h"

namespace {

// A corner beyond this many pixels would not fit 16.16 in 32 bits.
constexpr double kCornerLimit = 32767.0;

struct Point16 {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// The source borders in source 16.16 units: pixel centres at whole values,
// the rectangle's outer edges half a pixel out.
struct Borders {
    std::int64_t left, right, top, bottom;
};

std::optional<Point16> ToFixed(const AffinePoint& p) {
    if (!(std::fabs(p.x) <= kCornerLimit) || !(std::fabs(p.y) <= kCornerLimit)) return std::nullopt;  // NaN too
    return Point16{static_cast<std::int64_t>(p.x * 65536.0), static_cast<std::int64_t>(p.y * 65536.0)};
}

bool Fits32(double value) {
    return std::isfinite(value) && value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

struct Steps {
    std::int32_t du = 0;
    std::int32_t dv = 0;
};

// The source step per destination pixel along a row, from the edge vectors
// in pixels; nothing when the corners are degenerate or a step leaves 32 bits.
std::optional<Steps> SourceSteps(const Point16& p0, const Point16& p1, const Point16& p2, const Borders& s) {
    const double a = static_cast<double>(p1.x - p0.x) / 65536.0;
    const double b = static_cast<double>(p1.y - p0.y) / 65536.0;
    const double c = static_cast<double>(p2.x - p0.x) / 65536.0;
    const double d = static_cast<double>(p2.y - p0.y) / 65536.0;
    const double su = static_cast<double>(s.right - s.left);
    const double sv = static_cast<double>(s.bottom - s.top);
    double du = 0, dv = 0;
    if (p1.y == p0.y) {
        du = su / a;
    } else if (p2.y == p0.y) {
        dv = sv / c;
    } else {
        const double k = a / b - c / d;
        du = (su / b) / k;
        dv = (-sv / d) / k;
    }
    if (!Fits32(du) || !Fits32(dv)) return std::nullopt;
    return Steps{static_cast<std::int32_t>(du), static_cast<std::int32_t>(dv)};
}

std::int64_t CeilDiv65536(std::int64_t x) { return -((-x) >> 16); }

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const PixelRect& r) { return r.left >= r.right || r.top >= r.bottom; }

std::uint32_t* RowOf(const PixelView& view, std::int32_t y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(view.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * view.pitch);
}

// One end of a row's span: where it lies and the source position it maps to.
struct SpanEnd {
    std::int64_t x = 0;
    std::int64_t u = 0;
    std::int64_t v = 0;
};

// The outline P0, P1, P3, P2: each edge with the source border it maps to.
struct Edge {
    Point16 a, b;
    Point16 sourceA, sourceB;  // (u, v) at the two ends
};

SpanEnd EndOnEdge(const Edge& e, std::int64_t t) {
    return {e.a.x + (e.b.x - e.a.x) * t / 65536, e.sourceA.x + (e.sourceB.x - e.sourceA.x) * t / 65536,
            e.sourceA.y + (e.sourceB.y - e.sourceA.y) * t / 65536};
}

// Where a row y crosses an edge (counting from its upper end, included, to
// its lower end, excluded), as the parameter 0..65535.
std::optional<std::int64_t> Crossing(const Edge& e, std::int64_t y) {
    if (e.a.y <= y && y < e.b.y) return (y - e.a.y) * 65536 / (e.b.y - e.a.y);
    if (e.b.y <= y && y < e.a.y) return (e.a.y - y) * 65536 / (e.a.y - e.b.y);
    return std::nullopt;
}

// The two ends of the row's span, left one first; nothing when the row does
// not cross the outline twice.
std::optional<std::pair<SpanEnd, SpanEnd>> SpanEndsOfRow(const Edge (&edges)[4], std::int64_t y) {
    for (const Edge& e : edges)
        if (e.a.y == y && e.b.y == y) {
            const SpanEnd start = EndOnEdge(e, 0), end = EndOnEdge(e, 65535);
            return e.a.x < e.b.x ? std::pair{start, end} : std::pair{end, start};
        }
    std::optional<SpanEnd> first, second;
    for (const Edge& e : edges) {
        const std::optional<std::int64_t> t = Crossing(e, y);
        if (!t) continue;
        if (!first) {
            first = EndOnEdge(e, *t);
        } else {
            second = EndOnEdge(e, *t);
            break;
        }
    }
    if (!second) return std::nullopt;
    if (second->x < first->x) std::swap(first, second);
    return std::pair{*first, *second};
}

// The span of destination row y (16.16) cut to the clip, with the source
// position of its first pixel; nothing when no pixel centre of the row lies
// in the parallelogram (between its top, included, and its bottom).
std::optional<AffineSpanRow> SpanOfRow(const Edge (&edges)[4], const Steps& steps, const PixelRect& clip,
                                       std::uint32_t* row, std::int64_t y, std::int64_t minY, std::int64_t maxY) {
    if (y < minY || y >= maxY) return std::nullopt;
    const auto ends = SpanEndsOfRow(edges, y);
    if (!ends) return std::nullopt;
    const SpanEnd& left = ends->first;
    std::int64_t first = CeilDiv65536(left.x);
    std::int64_t end = CeilDiv65536(ends->second.x);
    // From the left end to the first pixel centre.
    const std::int64_t f = first * 65536 - left.x;
    std::int64_t u = left.u + steps.du * f / 65536;
    std::int64_t v = left.v + steps.dv * f / 65536;
    if (first < clip.left) {
        u += (clip.left - first) * steps.du;
        v += (clip.left - first) * steps.dv;
        first = clip.left;
    }
    end = std::min<std::int64_t>(end, clip.right);
    if (end - first < 1) return std::nullopt;
    return AffineSpanRow{row, static_cast<std::int32_t>(first), static_cast<std::int32_t>(end - first), u, v,
                         steps.du, steps.dv};
}

// What draws a method's spans.
struct SpanDrawer {
    const PixelKernelTable& k;
    std::int32_t method;
    int opacity;
    bool dstHasAlpha;
    bool bilinear;

    void Draw(const AffineSpanRow& span, const AffineSource& src) const {
        const bool opaque = opacity == 255;
        const int o = opacity;
        switch (method) {
            case kBlendCopy:
                if (dstHasAlpha) {
                    opaque ? AffineSpan(k.CopyStretchDaLine, k.CopyAffineDaLine, span, src)
                           : AffineSpanOpa(k.CopyStretchDaOpaLine, o, k.CopyAffineDaOpaLine, o, span, src);
                } else if (bilinear) {
                    opaque ? AffineSpanBilinearCopy(k.CopyBilinearLine, k.CopyAffineBilinearLine, span, src)
                           : AffineSpanBilinearCopyOpa(k.CopyBilinearOpaLine, o, k.CopyAffineBilinearOpaLine, o,
                                                       span, src);
                } else {
                    opaque ? AffineSpan(k.CopyStretchLine, k.CopyAffineLine, span, src)
                           : AffineSpanOpa(k.CopyStretchOpaLine, o, k.CopyAffineOpaLine, o, span, src);
                }
                return;
            case kBlendOpaqueOver:
                opaque ? AffineSpan(k.OpaqueOverStretchLine, k.OpaqueOverAffineLine, span, src)
                       : AffineSpanOpa(k.OpaqueOverStretchOpaLine, o, k.OpaqueOverAffineOpaLine, o, span, src);
                return;
            case kBlendAlpha:
                if (dstHasAlpha) {
                    opaque ? AffineSpan(k.AlphaStretchDaLine, k.AlphaAffineDaLine, span, src)
                           : AffineSpanOpa(k.AlphaStretchDaOpaLine, o, k.AlphaAffineDaOpaLine, o, span, src);
                } else {
                    opaque ? AffineSpan(k.AlphaStretchLine, k.AlphaAffineLine, span, src)
                           : AffineSpanOpa(k.AlphaStretchOpaLine, o, k.AlphaAffineOpaLine, o, span, src);
                }
                return;
            case kBlendAlphaOver:
                opaque ? AffineSpan(k.AlphaOverStretchLine, k.AlphaOverAffineLine, span, src)
                       : AffineSpanOpa(k.AlphaOverStretchOpaLine, o, k.AlphaOverAffineOpaLine, o, span, src);
                return;
            case kBlendPremulAlpha:
                if (dstHasAlpha) {
                    opaque ? AffineSpan(k.PremulAlphaStretchDaLine, k.PremulAlphaAffineDaLine, span, src)
                           : AffineSpanOpa(k.PremulAlphaStretchDaOpaLine, o, k.PremulAlphaAffineDaOpaLine, o, span,
                                           src);
                } else if (bilinear) {
                    opaque ? AffineSpanBilinearPremulAlpha(k.PremulAlphaBilinearLine, k.PremulAlphaAffineBilinearLine,
                                                           span, src)
                           : AffineSpanBilinearPremulAlphaOpa(k.PremulAlphaBilinearOpaLine, o,
                                                              k.PremulAlphaAffineBilinearOpaLine, o, span, src);
                } else {
                    opaque ? AffineSpan(k.PremulAlphaStretchLine, k.PremulAlphaAffineLine, span, src)
                           : AffineSpanOpa(k.PremulAlphaStretchOpaLine, o, k.PremulAlphaAffineOpaLine, o, span, src);
                }
                return;
            case kBlendPremulAlphaOver:
                opaque ? AffineSpan(k.PremulAlphaOverStretchLine, k.PremulAlphaOverAffineLine, span, src)
                       : AffineSpanOpa(k.PremulAlphaOverStretchOpaLine, o, k.PremulAlphaOverAffineOpaLine, o, span,
                                       src);
                return;
            case kBlendAlphaPremulOver:
                opaque ? AffineSpan(k.AlphaPremulOverStretchLine, k.AlphaPremulOverAffineLine, span, src)
                       : AffineSpanOpa(k.AlphaPremulOverStretchOpaLine, o, k.AlphaPremulOverAffineOpaLine, o, span,
                                       src);
                return;
            case kBlendOpaquePremulOver:
                opaque ? AffineSpan(k.OpaqueOverStretchLine, k.OpaqueOverAffineLine, span, src)
                       : AffineSpanOpa(k.OpaquePremulOverStretchOpaLine, o, k.OpaquePremulOverAffineOpaLine, o, span,
                                       src);
                return;
            default: return;  // no kernels: nothing drawn
        }
    }
};

// Fills columns [left, right) of a destination row.
void FillColumns(const PixelView& dst, std::int32_t y, std::int32_t left, std::int32_t right, bool dstHasAlpha,
                 std::uint32_t colour) {
    if (left >= right) return;
    std::uint32_t* row = RowOf(dst, y) + left;
    if (dstHasAlpha)
        g_pixelKernels.FillDaLine(row, right - left, colour);
    else
        g_pixelKernels.FillLine(row, right - left, colour);
}

void FillRows(const PixelView& dst, const PixelRect& clip, std::int32_t top, std::int32_t bottom, bool dstHasAlpha,
              std::uint32_t colour) {
    for (std::int32_t y = top; y < bottom; ++y) FillColumns(dst, y, clip.left, clip.right, dstHasAlpha, colour);
}

// The answer when the parallelogram draws nothing: with the fill, the whole
// clip filled and reported.
bool NothingDrawn(const PixelView& dst, const PixelRect& clip, PixelRect* result, bool dstHasAlpha, bool fill,
                  std::uint32_t colour) {
    if (!fill) return false;
    FillRows(dst, clip, clip.top, clip.bottom, dstHasAlpha, colour);
    if (result) *result = clip;
    return true;
}

bool SourceRectangleFits16(const PixelRect& r) {
    const auto fits = [](std::int32_t c) { return c >= -32767 && c <= 32767; };
    return fits(r.left) && fits(r.right) && fits(r.top) && fits(r.bottom);
}

}  // namespace

bool AffineBltDriver(const PixelView& dst, const PixelRect& clipRect, const PixelView& src, const PixelRect& srcRect,
                     const AffinePoint* corners, std::int32_t method, std::int32_t opacity, PixelRect* result,
                     std::uint8_t dstHasAlphaByte, std::uint32_t filter, std::uint8_t fillOutsideByte,
                     std::uint32_t fillColour) {
    if (srcRect.left >= srcRect.right || srcRect.top >= srcRect.bottom) return false;
    const PixelRect sampleRect = Intersect(srcRect, {0, 0, src.width, src.height});
    if (IsEmpty(sampleRect)) return false;
    const PixelRect clip = Intersect(clipRect, {0, 0, dst.width, dst.height});
    if (IsEmpty(clip)) return false;

    const bool dstHasAlpha = dstHasAlphaByte != 0;
    const bool fill = fillOutsideByte != 0;
    // At opacity 0 the opacity kernels would still move every covered pixel
    // (they weight by floor(x * w / 256)); nothing is drawn, but the fill
    // still runs, as at the lowest opacities, where the source all but vanishes.
    const bool invisible = opacity <= 0;
    if (invisible && !fill) return false;
    const auto nothing = [&] { return NothingDrawn(dst, clip, result, dstHasAlpha, fill, fillColour); };

    const std::optional<Point16> p0 = ToFixed(corners[0]), p1 = ToFixed(corners[1]), p2 = ToFixed(corners[2]);
    if (!p0 || !p1 || !p2 || !SourceRectangleFits16(srcRect)) return nothing();
    const AffinePoint fourth{corners[1].x + corners[2].x - corners[0].x, corners[1].y + corners[2].y - corners[0].y};
    if (!ToFixed(fourth)) return nothing();
    const Point16 p3{p1->x + p2->x - p0->x, p1->y + p2->y - p0->y};
    const Borders s{std::int64_t{srcRect.left} * 65536 - 32768, std::int64_t{srcRect.right} * 65536 - 32768,
                    std::int64_t{srcRect.top} * 65536 - 32768, std::int64_t{srcRect.bottom} * 65536 - 32768};

    const std::int64_t minX = std::min({p0->x, p1->x, p2->x, p3.x}), maxX = std::max({p0->x, p1->x, p2->x, p3.x});
    const std::int64_t minY = std::min({p0->y, p1->y, p2->y, p3.y}), maxY = std::max({p0->y, p1->y, p2->y, p3.y});
    if ((minX >> 16) >= clip.right || (maxX >> 16) < clip.left || (minY >> 16) >= clip.bottom ||
        (maxY >> 16) < clip.top)
        return nothing();

    const std::optional<Steps> steps = SourceSteps(*p0, *p1, *p2, s);
    if (!steps) return nothing();

    const std::int64_t firstRow = std::max<std::int64_t>(clip.top, (minY + 32768) / 65536);
    const std::int64_t lastRow = std::min<std::int64_t>((maxY + 32768) / 65536, clip.bottom - 1);
    if (firstRow >= clip.bottom || lastRow < 0) return nothing();

    const Edge edges[4] = {
        {*p0, *p1, {s.left, s.top}, {s.right, s.top}},        // the source's top border
        {*p1, p3, {s.right, s.top}, {s.right, s.bottom}},     // its right border
        {p3, *p2, {s.right, s.bottom}, {s.left, s.bottom}},   // its bottom border
        {*p2, *p0, {s.left, s.bottom}, {s.left, s.top}},      // its left border
    };
    const PixelRect whole{0, 0, src.width, src.height};
    const AffineSource source{src.pixels, src.pitch, sampleRect,
                              (filter & FilterWholeSource) ? whole : sampleRect};
    const int opacity255 = std::clamp(opacity, 0, 255);
    const bool bilinear = (filter & FilterModeMask) != FilterNearest;
    const SpanDrawer drawer{g_pixelKernels, method, opacity255, dstHasAlpha, bilinear};

    bool drawn = false;
    PixelRect touched{clip.right, clip.bottom, clip.left, clip.top};
    for (std::int64_t r = firstRow; r <= lastRow; ++r) {
        const auto row = static_cast<std::int32_t>(r);
        const std::optional<AffineSpanRow> span = SpanOfRow(edges, *steps, clip, RowOf(dst, row), r * 65536, minY,
                                                            maxY);
        if (!span) {
            // No pixel centre of this row inside the clip lies in the parallelogram.
            if (fill) FillColumns(dst, row, clip.left, clip.right, dstHasAlpha, fillColour);
            continue;
        }
        const std::int32_t first = span->first, end = span->first + span->count;
        if (fill) {
            // Up to one pixel into the span, which is then drawn over, and on
            // through the end pixels the stepper trims (their samples lie
            // outside the source), which are not.
            const AffineSpanRow kept = TrimmedAffineSpan(*span, source.rect);
            const std::int32_t leftEnd = kept.count > 0 ? std::max(first + 1, kept.first) : end;
            const std::int32_t rightStart = kept.count > 0 ? std::min(end - 1, kept.first + kept.count) : end;
            FillColumns(dst, row, clip.left, leftEnd, dstHasAlpha, fillColour);
            FillColumns(dst, row, rightStart, clip.right, dstHasAlpha, fillColour);
        }
        if (!drawn) touched.top = row;
        touched.bottom = row + 1;
        touched.left = std::min(touched.left, first);
        touched.right = std::max(touched.right, end);
        drawn = true;
        if (!invisible) drawer.Draw(*span, source);
    }

    if (fill) {
        // The rows above and below the scanned ones.
        FillRows(dst, clip, clip.top, static_cast<std::int32_t>(std::min<std::int64_t>(firstRow, clip.bottom)),
                 dstHasAlpha, fillColour);
        FillRows(dst, clip, static_cast<std::int32_t>(std::max<std::int64_t>(lastRow + 1, clip.top)), clip.bottom,
                 dstHasAlpha, fillColour);
        if (result) *result = clip;
        return true;
    }
    if (drawn && result) *result = touched;
    return drawn;
}

bool AffineBltMatrix(const PixelView& dst, const PixelRect& clip, const PixelView& src, const PixelRect& srcRect,
                     const double* m, std::int32_t method, std::int32_t opacity, PixelRect* result,
                     std::uint8_t dstHasAlpha, std::uint32_t filter, std::uint8_t fillOutside,
                     std::uint32_t fillColour) {
    const double w = static_cast<double>(srcRect.right) - srcRect.left;
    const double h = static_cast<double>(srcRect.bottom) - srcRect.top;
    const AffinePoint corners[3] = {
        {m[4] - (0.5 * m[0] + 0.5 * m[2]), m[5] - (0.5 * m[1] + 0.5 * m[3])},
        {(w - 0.5) * m[0] - 0.5 * m[2] + m[4], (w - 0.5) * m[1] - 0.5 * m[3] + m[5]},
        {(h - 0.5) * m[2] - 0.5 * m[0] + m[4], (h - 0.5) * m[3] - 0.5 * m[1] + m[5]},
    };
    return AffineBltDriver(dst, clip, src, srcRect, corners, method, opacity, result, dstHasAlpha, filter,
                           fillOutside, fillColour);
}
