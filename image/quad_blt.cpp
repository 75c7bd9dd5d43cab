// KLibBg::QuadBlt and KLibBg::ParallelogramBlt: a source picture mapped onto
// a free quadrilateral of this one, nearest source pixel, no filtering.
#include "image/blt_geometry.h"
#include "image/klib_bg.h"
#include "image/quad_pixels.h"
#include "image/quad_raster.h"
#include "image/quad_rows.h"

using namespace quad;

namespace {

// Every span pixel whose texture coordinates fall inside the source combines
// the destination pixel with that source pixel through op(d, s).
template <class PixelOp>
void MapQuad(const SurfaceBase& dst, const SurfaceBase& src, const Corners& corners, const KLibRect& clip,
             bool openEnd, PixelOp op) {
    const std::int64_t sourceWidth = src.Width();
    const std::int64_t sourceHeight = src.Height();
    Rasterize(corners, clip, openEnd, [&](const Span& span) {
        std::uint32_t* row = dst.Row(span.y) + span.x;
        std::int64_t u = span.u;
        std::int64_t v = span.v;
        for (std::int64_t k = 0; k < span.count; ++k, u -= span.su, v -= span.sv) {
            const std::int64_t sx = u >> kFractionBits;
            const std::int64_t sy = v >> kFractionBits;
            if (sx >= 0 && sx < sourceWidth && sy >= 0 && sy < sourceHeight)
                row[k] = op(row[k], src.Row(static_cast<std::int32_t>(sy))[sx]);
        }
    });
}

// The same for a row operation over runs of gathered source pixels. The
// texture coordinates move linearly along a span, so the pixels inside the
// source form one run: those before it are passed over, and the span ends
// with the first pixel after it.
template <class RowOp>
void MapQuadRuns(const SurfaceBase& dst, const SurfaceBase& src, const Corners& corners, const KLibRect& clip,
                 bool openEnd, RowOp rowOp) {
    constexpr std::int32_t kRun = 128;
    const std::int64_t sourceWidth = src.Width();
    const std::int64_t sourceHeight = src.Height();
    Rasterize(corners, clip, openEnd, [&](const Span& span) {
        std::uint32_t* row = dst.Row(span.y) + span.x;
        std::uint32_t gathered[kRun];
        std::int64_t u = span.u;
        std::int64_t v = span.v;
        std::int64_t k = 0;
        bool entered = false;
        while (k < span.count) {
            const std::int64_t first = k;
            std::int32_t n = 0;
            for (; k < span.count && n < kRun; ++k, u -= span.su, v -= span.sv) {
                const std::int64_t sx = u >> kFractionBits;
                const std::int64_t sy = v >> kFractionBits;
                if (sx >= 0 && sx < sourceWidth && sy >= 0 && sy < sourceHeight) {
                    entered = true;
                    gathered[n++] = src.Row(static_cast<std::int32_t>(sy))[sx];
                } else if (entered) {
                    k = span.count;  // past the source: nothing more in this span
                    break;
                } else {
                    break;
                }
            }
            if (n > 0) {
                rowOp(row + first, gathered, n);
            } else if (!entered) {
                ++k;  // before the source
                u -= span.su;
                v -= span.sv;
            }
        }
    });
}

void MapOntoAlpha(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t op,
                  const Corners& c, const KLibRect& clip, bool openEnd) {
    if (sourceHasAlpha) {
        if (op == 255) {  // MapQuadArgbDa
            return MapQuad(dst, src, c, clip, openEnd,
                           [](std::uint32_t d, std::uint32_t s) { return blt::OverPixel(d, s, s >> 24); });
        }
        return MapQuad(dst, src, c, clip, openEnd,  // MapQuadArgbDaOpa
                       [op](std::uint32_t d, std::uint32_t s) { return blt::OverPixel(d, s, BlendMul(op, s >> 24)); });
    }
    // MapQuadXrgbDa (a = 255) and MapQuadXrgbDaOpa.
    MapQuad(dst, src, c, clip, openEnd, [op](std::uint32_t d, std::uint32_t s) { return blt::OverPixel(d, s, op); });
}

void MapNormal(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t op,
               const Corners& c, const KLibRect& clip, bool openEnd) {
    if (sourceHasAlpha) {
        if (op == 255) {  // MapQuadArgb: every byte, in the 16-bit lane form
            return MapQuad(dst, src, c, clip, openEnd,
                           [](std::uint32_t d, std::uint32_t s) { return blt::LaneMixPixel(d, s, s >> 24); });
        }
        return MapQuad(dst, src, c, clip, openEnd, [op](std::uint32_t d, std::uint32_t s) {  // MapQuadArgbOpa
            return MixColour(d, s, BlendMul(s >> 24, op));
        });
    }
    if (op == 255) {  // MapQuadXrgb: a plain copy, written as it is read
        // Gathering into a buffer and copying it out splits each span into
        // a reading pass and a writing pass; with many short spans (the wave
        // distortion's cells) that costs more than the buffer saves.
        return MapQuad(dst, src, c, clip, openEnd, [](std::uint32_t, std::uint32_t s) { return s; });
    }
    MapQuadRuns(dst, src, c, clip, openEnd,  // MapQuadXrgbOpa: MixColour per pixel
                [op](std::uint32_t* d, const std::uint32_t* s, std::int32_t n) { MixColourRow(d, s, n, op); });
}

void MapAdditive(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t op,
                 const Corners& c, const KLibRect& clip, bool openEnd) {
    if (sourceHasAlpha) {  // MapQuadArgbAdd
        return MapQuad(dst, src, c, clip, openEnd, [op](std::uint32_t d, std::uint32_t s) {
            return AddColour(d, s, BlendMul(s >> 24, op));
        });
    }
    MapQuad(dst, src, c, clip, openEnd,  // MapQuadXrgbAdd
            [op](std::uint32_t d, std::uint32_t s) { return AddColour(d, s, op); });
}

Point PointOf(const KLibPoint& p) { return {p.x, p.y}; }

// The dispatch both operations share: opacity 0 draws nothing; onto a
// picture with alpha the over rule, whatever the mode; otherwise mode 0 or 2
// normal, 1 additive, anything else refused.
HRESULT DrawQuad(IKBg& destination, IKBg& source, const Corners& corners, std::uint8_t opacity,
                 const KLibRect* clip, bool openEnd, std::int32_t mode) {
    if (opacity == 0) return S_OK;
    const bool destinationHasAlpha = destination.HasAlpha();
    if (!destinationHasAlpha && mode != kBltNormal && mode != kBltAdditive && mode != kBltFiltered) return E_FAIL;
    // A clip reaching outside the picture is cut to it: nothing is written
    // outside, whatever the caller passes.
    const KLibRect& whole = *destination.GetRect();
    KLibRect area = whole;
    if (clip && !RectIntersect(area, *clip, whole)) return S_OK;
    const SurfaceBase dst = SurfaceOf(destination);
    const SurfaceBase src = SurfaceOf(source);
    const bool sourceHasAlpha = source.HasAlpha();
    if (destinationHasAlpha) {
        MapOntoAlpha(dst, src, sourceHasAlpha, opacity, corners, area, openEnd);
    } else if (mode == kBltAdditive) {
        MapAdditive(dst, src, sourceHasAlpha, opacity, corners, area, openEnd);
    } else {
        MapNormal(dst, src, sourceHasAlpha, opacity, corners, area, openEnd);
    }
    return S_OK;
}

}  // namespace

HRESULT KLibBg::QuadBlt(IKBg* source, const KLibPoint* sourcePoints, const KLibPoint* destPoints,
                        std::uint8_t opacity, const KLibRect* clip, bool openEnd, std::int32_t mode) {
    if (!source || !sourcePoints || !destPoints) return E_FAIL;
    Corners corners;
    for (int i = 0; i < 4; ++i) {
        corners.destination[i] = PointOf(destPoints[i]);
        corners.texture[i] = PointOf(sourcePoints[i]);
    }
    return DrawQuad(*this, *source, corners, opacity, clip, openEnd, mode);
}

HRESULT KLibBg::ParallelogramBlt(IKBg* source, const KLibRect* sourceRect, const KLibPoint* points,
                                 std::uint8_t opacity, const KLibRect* clip, std::int32_t mode) {
    if (!source || !points) return E_FAIL;
    const KLibRect from = sourceRect ? *sourceRect : *source->GetRect();
    Corners corners;
    corners.texture = {Point{from.left, from.top}, Point{from.right, from.top}, Point{from.left, from.bottom},
                       Point{from.right, from.bottom}};
    for (int i = 0; i < 3; ++i) corners.destination[i] = PointOf(points[i]);
    // P1 + P2 - P0 may leave the 32-bit range when the three points do not:
    // the rasterizer takes it in 64 bits.
    const std::array<Point, 4>& d = corners.destination;
    corners.destination[3] = {d[1].x + d[2].x - d[0].x, d[1].y + d[2].y - d[0].y};
    return DrawQuad(*this, *source, corners, opacity, clip, false, mode);
}
