/*
 * Works out which source pixels a blit reads and which destination pixels it writes. SetupGeometry
 * limits the clip to the destination picture, then hands over to the unscaled or the scaled setup,
 * depending on whether the requested size differs from the source rectangle's. Both clip in 64
 * bits and narrow the result at the end. False means that nothing is to be drawn, and the geometry
 * is then left unwritten.
 */
#include "image/blt_geometry.h"

#include <algorithm>

#include "image/bg.h"

namespace {

// A rectangle in 64 bits, so sums of far positions and sizes cannot wrap.
struct WideRect {
    std::int64_t left;
    std::int64_t top;
    std::int64_t right;
    std::int64_t bottom;
};

// Called only after clipping has left non-empty rectangles inside 32-bit bounds, so the casts lose
// nothing.
KLibRect Narrow(const WideRect& r) {
    return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top), static_cast<std::int32_t>(r.right),
            static_cast<std::int32_t>(r.bottom)};
}

// A source rectangle reaching outside its picture is trimmed, not refused: with left -10 and x 5,
// drawing starts at x 15 with source column 0.
bool SetupUnscaled(BltGeometry& g, const KLibRect& sourceRect, const KLibRect& sourceBounds, std::int64_t x,
                   std::int64_t y, const KLibRect& clip) {
    KLibRect inside;
    if (!RectIntersect(inside, sourceRect, sourceBounds)) return false;
    // The position follows the source rectangle's left and top edges.
    x += static_cast<std::int64_t>(inside.left) - sourceRect.left;
    y += static_cast<std::int64_t>(inside.top) - sourceRect.top;
    WideRect s{inside.left, inside.top, inside.right, inside.bottom};
    WideRect d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
    // Both rectangles have the same size, so whatever is cut from one edge is cut from the other:
    // a destination left of -3 against a clip at 0 moves the source left by 3.
    if (clip.left > d.left) {
        s.left += clip.left - d.left;
        d.left = clip.left;
    }
    if (clip.top > d.top) {
        s.top += clip.top - d.top;
        d.top = clip.top;
    }
    if (d.right > clip.right) {
        s.right -= d.right - clip.right;
        d.right = clip.right;
    }
    if (d.bottom > clip.bottom) {
        s.bottom -= d.bottom - clip.bottom;
        d.bottom = clip.bottom;
    }
    // A destination wholly outside the clip shows up here as crossed source edges; since the sizes
    // match, testing the source covers both.
    if (s.left >= s.right || s.top >= s.bottom) return false;
    g.unscaled = true;
    g.source = Narrow(s);
    g.destination = Narrow(d);
    return true;
}

// One axis of the scaled stepper: `size` destination pixels for `span`
// source pixels from `sourceStart`, the destination starting at `position`
// and clipped to [clipStart, clipEnd).
struct ScaledAxis {
    std::int64_t sourceStart;
    std::int64_t destStart;
    std::int64_t destEnd;
    std::int64_t error;
};

// The error starts at -size and gains span for each destination pixel; above 0, the source moves
// on and size is taken off. Pixels before the clip are skipped in one calculation: with span 4,
// size 8, position -3 and clip start 0, the error becomes -8 + 12 = 4, so the source advances 1
// and the error drops to -4. An error of exactly 0 does not advance yet. The result lies between
// -size and 0.
ScaledAxis ClipScaledAxis(std::int64_t sourceStart, std::int64_t span, std::int64_t position, std::int64_t size,
                          std::int64_t clipStart, std::int64_t clipEnd) {
    ScaledAxis axis{sourceStart, position, std::min(position + size, clipEnd), -size};
    const std::int64_t skipped = clipStart - position;
    if (skipped > 0) {
        axis.error += span * skipped;
        if (axis.error > 0) {
            const std::int64_t whole = axis.error / size + 1;
            axis.sourceStart += whole;
            axis.error -= size * whole;
        }
        axis.destStart = clipStart;
    }
    return axis;
}

bool SetupScaled(BltGeometry& g, const KLibRect& sourceRect, const KLibRect& sourceBounds, std::int64_t x,
                 std::int64_t y, const KLibSize& size, const KLibRect& clip) {
    // Unlike the unscaled path, this one refuses a source rectangle that is not wholly inside the
    // picture.
    if (!NonEmptyRectInside(sourceRect, sourceBounds)) return false;
    // Must come before ClipScaledAxis and the steps below, which divide by the size.
    if (size.width <= 0 || size.height <= 0) return false;
    const std::int64_t sw = static_cast<std::int64_t>(sourceRect.right) - sourceRect.left;
    const std::int64_t sh = static_cast<std::int64_t>(sourceRect.bottom) - sourceRect.top;
    const ScaledAxis ax = ClipScaledAxis(sourceRect.left, sw, x, size.width, clip.left, clip.right);
    const ScaledAxis ay = ClipScaledAxis(sourceRect.top, sh, y, size.height, clip.top, clip.bottom);
    if (ax.sourceStart >= sourceRect.right || ay.sourceStart >= sourceRect.bottom) return false;
    if (ax.destStart >= ax.destEnd || ay.destStart >= ay.destEnd) return false;

    g.unscaled = false;
    // Only the start edges of the source are clipped; the destination's end limits how far the
    // drawing goes.
    g.source = Narrow({ax.sourceStart, ay.sourceStart, sourceRect.right, sourceRect.bottom});
    g.destination = Narrow({ax.destStart, ay.destStart, ax.destEnd, ay.destEnd});
    g.denominatorX = size.width;
    g.denominatorY = size.height;
    // Steps come from the full rectangle and size, so clipping never changes the scale. Shrinking
    // 10 pixels to 4 gives step 2, remainder 2; enlarging 4 to 8 gives step 0, remainder 4.
    g.stepX = static_cast<std::int32_t>(sw / size.width);
    g.stepY = static_cast<std::int32_t>(sh / size.height);
    g.remainderX = static_cast<std::int32_t>(sw - std::int64_t{g.stepX} * size.width);
    g.remainderY = static_cast<std::int32_t>(sh - std::int64_t{g.stepY} * size.height);
    // The extra 1 makes the starting error negative even when clipping left it at 0.
    g.errorX = static_cast<std::int32_t>(ax.error - 1);
    g.errorY = static_cast<std::int32_t>(ay.error - 1);
    return true;
}

}  // namespace

bool NonEmptyRectInside(const KLibRect& inner, const KLibRect& outer) {
    return inner.left < inner.right && inner.top < inner.bottom && RectInside(inner, outer);
}

bool SurfaceBase::SetupGeometry(BltGeometry& geometry, const SurfaceBase& source, std::int32_t x, std::int32_t y,
                                const KLibRect* sourceRect, const KLibSize* size, const KLibRect* clip) const {
    KLibRect clipped;
    // A null clip stands for the whole picture, and a given clip can never widen the drawing
    // beyond it.
    if (!RectIntersect(clipped, clip ? *clip : m_rect, m_rect)) return false;
    const KLibRect s = sourceRect ? *sourceRect : *source.GetRect();
    const std::int64_t sw = static_cast<std::int64_t>(s.right) - s.left;
    const std::int64_t sh = static_cast<std::int64_t>(s.bottom) - s.top;
    if (!size || (size->width == sw && size->height == sh))
        return SetupUnscaled(geometry, s, *source.GetRect(), x, y, clipped);
    return SetupScaled(geometry, s, *source.GetRect(), x, y, *size, clipped);
}

// The pixel and row pointers are borrowed, so make a new surface after any call that changes the
// picture's storage.
SurfaceBase SurfaceOf(IKBg& picture) {
    const KLibSize* extent = picture.GetExtent();
    return SurfaceBase(picture.GetPixels(), extent->width, extent->height, picture.GetPitch(), picture.GetLines());
}
