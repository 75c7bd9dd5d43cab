/*
 * Draws a source rectangle of one picture into a destination rectangle of another, scaled and
 * mirrored as the two rectangles require, under a clip, a blend method and an opacity.
 * StretchBltDriver turns away empty requests, sends equal extents through UnscaledBlit to
 * RectBltDriver, and handles the rest itself. For those it normalises each direction into an Axis,
 * checks that 16.16 positions can hold it, and clips it into a Walk. The two walks fill a
 * StretchArea, the unclipped spans fill a BilinearFrame, and RunScaled hands both to the row
 * stepper and kernel chosen by method, opacity and destination alpha. The order matters: the
 * narrowing casts in WalkAxis rely on the earlier extent checks.
 */
#include "pixel/stretch_blt_driver.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "pixel/kernel_table.h"
#include "pixel/rect_blt_driver.h"
#include "pixel/stretch_rows.h"

namespace {

// The largest extent whose 16.16 walk fits a signed 32-bit position.
constexpr std::int64_t kMaxExtent = 32767;
// A mirrored walk starts at edge * 65536 - 1, which for 32768 is 2147483647, the largest signed
// 32-bit value. The edge may therefore be one higher than the extent limit.
constexpr std::int64_t kMaxSourceEdge = 32768;

// A PixelRect in 64 bits, so that differences of its edges and the shifts made while clipping
// cannot overflow.
struct Rect64 {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;

    explicit Rect64(const PixelRect& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
};

// Clamps where a plain cast would wrap: a source edge of 2147484000 becomes 2147483647 instead of
// turning negative.
std::int32_t Saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Equal extents: the destination rectangle cut to the clip, the source edges
// moved alike, and the rest left to RectBltDriver, which clips against both
// pictures. An edge moved beyond the 32-bit range lies outside every picture
// either way, so saturating it keeps the answer.
bool UnscaledBlit(const PixelView& dst, const PixelRect& clip, const PixelRect& dstRect, const PixelView& src,
                  const PixelRect& srcRect, std::int32_t method, std::int32_t opacity, std::uint8_t dstHasAlpha) {
    Rect64 d(dstRect);
    Rect64 s(srcRect);
    // With a clip starting at 5 and a destination at 2, the cut is 3: the blit starts at 5 and the
    // source edge moves right by 3, so each remaining pixel keeps its source pixel.
    if (const std::int64_t cut = clip.left - d.left; cut > 0) {
        s.left += cut;
        d.left = clip.left;
    }
    if (const std::int64_t cut = clip.top - d.top; cut > 0) {
        s.top += cut;
        d.top = clip.top;
    }
    // Only the source edge moves here, because RectBltDriver receives a destination corner and
    // takes the size from the source rectangle.
    if (const std::int64_t cut = d.right - clip.right; cut > 0) s.right -= cut;
    if (const std::int64_t cut = d.bottom - clip.bottom; cut > 0) s.bottom -= cut;
    const PixelRect source{Saturate(s.left), Saturate(s.top), Saturate(s.right), Saturate(s.bottom)};
    return RectBltDriver(dst, static_cast<std::int32_t>(d.left), static_cast<std::int32_t>(d.top), &src, source,
                         method, opacity, dstHasAlpha);
}

// One axis of a scaled blit after normalising: the destination span, the
// source span and whether the walk runs backwards through the source.
struct Axis {
    std::int64_t dstStart = 0, dstEnd = 0;
    std::int64_t srcStart = 0, srcEnd = 0;
    bool mirrored = false;

    Axis(std::int64_t dStart, std::int64_t dEnd, std::int64_t sStart, std::int64_t sEnd)
        : dstStart(dStart), dstEnd(dEnd), srcStart(sStart), srcEnd(sEnd) {
        // A reversed span is put in ascending order and toggles the flag, so reversing both
        // destination and source cancels out and the walk runs forwards.
        if (dstEnd < dstStart) {
            std::swap(dstStart, dstEnd);
            mirrored = !mirrored;
        }
        if (srcEnd < srcStart) {
            std::swap(srcStart, srcEnd);
            mirrored = !mirrored;
        }
    }

    std::int64_t DstExtent() const { return dstEnd - dstStart; }
    std::int64_t SrcExtent() const { return srcEnd - srcStart; }

    // The source span lies in the picture and both spans are short enough
    // for 16.16 positions.
    bool Walkable(std::int32_t srcSize) const {
        return DstExtent() <= kMaxExtent && SrcExtent() <= kMaxExtent && srcStart >= 0 && srcEnd <= srcSize &&
               srcEnd <= kMaxSourceEdge;
    }
};

// The clipped walk along one axis: the first destination pixel, how many,
// the 16.16 source position of the first and the signed step.
struct Walk {
    std::int64_t first = 0;
    std::int64_t count = 0;
    std::int32_t start = 0;
    std::int32_t step = 0;
};

// Needs a non-zero destination extent for the division and an axis that passed Walkable for the
// casts to 32 bits. If the clip leaves nothing, the count is below 1 and start and step stay 0, so
// callers must test the count first.
Walk WalkAxis(const Axis& axis, std::int64_t clipStart, std::int64_t clipEnd) {
    Walk walk;
    // The division rounds down, so the accumulated steps never pass the far end of the source
    // span. Source 0..4 onto destination 10..18 gives 4 * 65536 / 8 = 32768, half a source pixel
    // per destination pixel.
    const std::int64_t step = axis.SrcExtent() * 65536 / axis.DstExtent();
    walk.first = std::max(axis.dstStart, clipStart);
    walk.count = std::min(axis.dstEnd, clipEnd) - walk.first;
    if (walk.count < 1) return walk;
    // Pixels cut off at the start still advance the source, which keeps the picture in place
    // whatever the clip. In the example above, a clip of 12..16 skips 2 pixels and starts at
    // 65536, source pixel 1.
    const std::int64_t skipped = walk.first - axis.dstStart;
    if (axis.mirrored) {
        walk.step = static_cast<std::int32_t>(-step);
        // The end edge is exclusive, so the walk begins one 16.16 unit below it. For a source of
        // 0..4 that is 262143, inside pixel 3; without the - 1 it would begin in pixel 4, outside
        // the span.
        walk.start = static_cast<std::int32_t>(axis.srcEnd * 65536 - 1 - skipped * step);
    } else {
        walk.step = static_cast<std::int32_t>(step);
        walk.start = static_cast<std::int32_t>(axis.srcStart * 65536 + skipped * step);
    }
    return walk;
}

// Runs the stepper and kernel of a scaled method; a method without a scaled
// kernel draws nothing.
void RunScaled(std::int32_t method, std::int32_t opacity, bool dstHasAlpha, bool bilinear, const BilinearFrame& frame,
               const StretchArea& area) {
    const PixelKernelTable& k = g_pixelKernels;
    const bool opaque = opacity == 255;
    switch (method) {
        case kBlendCopy:
            if (opaque) {
                // Destination alpha is tested before bilinear, so a destination with alpha takes
                // the plain stretch kernel whatever the filter.
                if (dstHasAlpha) StretchRows(k.CopyStretchDaLine, area);
                else if (bilinear) StretchRowsBilinearCopy(k.CopyBilinearLine, frame, area);
                else StretchRows(k.CopyStretchLine, area);
            } else {
                if (dstHasAlpha) StretchRowsOpa(k.CopyStretchDaOpaLine, opacity, area);
                else if (bilinear) StretchRowsBilinearCopyOpa(k.CopyBilinearOpaLine, opacity, frame, area);
                else StretchRowsOpa(k.CopyStretchOpaLine, opacity, area);
            }
            break;
        case kBlendOpaqueOver:
            if (opaque) StretchRows(k.OpaqueOverStretchLine, area);
            else StretchRowsOpa(k.OpaqueOverStretchOpaLine, opacity, area);
            break;
        case kBlendAlpha:
            if (opaque) StretchRows(dstHasAlpha ? k.AlphaStretchDaLine : k.AlphaStretchLine, area);
            else StretchRowsOpa(dstHasAlpha ? k.AlphaStretchDaOpaLine : k.AlphaStretchOpaLine, opacity, area);
            break;
        case kBlendAlphaOver:
            if (opaque) StretchRows(k.AlphaOverStretchLine, area);
            else StretchRowsOpa(k.AlphaOverStretchOpaLine, opacity, area);
            break;
        case kBlendPremulAlpha:
            if (opaque) {
                if (dstHasAlpha) StretchRows(k.PremulAlphaStretchDaLine, area);
                else if (bilinear)
                    StretchRowsBilinearPremulAlpha(k.PremulAlphaBilinearLine, k.CopyBilinearLine, frame, area);
                else StretchRows(k.PremulAlphaStretchLine, area);
            } else {
                if (dstHasAlpha) StretchRowsOpa(k.PremulAlphaStretchDaOpaLine, opacity, area);
                else if (bilinear)
                    StretchRowsBilinearPremulAlphaOpa(k.PremulAlphaBilinearOpaLine, opacity, frame, area);
                else StretchRowsOpa(k.PremulAlphaStretchOpaLine, opacity, area);
            }
            break;
        case kBlendPremulAlphaOver:
            if (opaque) StretchRows(k.PremulAlphaOverStretchLine, area);
            else StretchRowsOpa(k.PremulAlphaOverStretchOpaLine, opacity, area);
            break;
        case kBlendAlphaPremulOver:
            if (opaque) StretchRows(k.AlphaPremulOverStretchLine, area);
            else StretchRowsOpa(k.AlphaPremulOverStretchOpaLine, opacity, area);
            break;
        case kBlendOpaquePremulOver:
            // At full opacity this method shares the kernel of kBlendOpaqueOver; only the lower
            // opacities have a kernel of their own.
            if (opaque) StretchRows(k.OpaqueOverStretchLine, area);
            else StretchRowsOpa(k.OpaquePremulOverStretchOpaLine, opacity, area);
            break;
        default: break;
    }
}

}  // namespace

// Returns false when an extent is zero, the opacity is not positive, a scaled source span leaves
// its picture or is too long, or the clip leaves nothing. On the scaled path true means only that
// the walk was not empty: a method without a scaled kernel also returns true.
bool StretchBltDriver(const PixelView& dst, const PixelRect& clip, const PixelRect& dstRect, const PixelView& src,
                      const PixelRect& srcRect, std::int32_t method, std::int32_t opacity, std::uint8_t dstHasAlpha,
                      std::uint32_t filter) {
    const std::int64_t dw = static_cast<std::int64_t>(dstRect.right) - dstRect.left;
    const std::int64_t dh = static_cast<std::int64_t>(dstRect.bottom) - dstRect.top;
    const std::int64_t sw = static_cast<std::int64_t>(srcRect.right) - srcRect.left;
    const std::int64_t sh = static_cast<std::int64_t>(srcRect.bottom) - srcRect.top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return false;
    // An opacity of 0 would still darken through the opacity kernels.
    if (opacity <= 0) return false;
    opacity = std::min(opacity, 255);
    // The extents are compared with their signs, so a mirrored blit of equal size, such as 4
    // against -4, takes the scaled path with a step of one whole pixel.
    if (dw == sw && dh == sh) return UnscaledBlit(dst, clip, dstRect, src, srcRect, method, opacity, dstHasAlpha);

    // The clip is also cut to the destination picture, so the first pixel passed to dst.At and the
    // counts stay inside it.
    const std::int64_t clipLeft = std::max(clip.left, 0), clipTop = std::max(clip.top, 0);
    const std::int64_t clipRight = std::min(clip.right, dst.width), clipBottom = std::min(clip.bottom, dst.height);
    const Axis across(dstRect.left, dstRect.right, srcRect.left, srcRect.right);
    const Axis down(dstRect.top, dstRect.bottom, srcRect.top, srcRect.bottom);
    // Must come before WalkAxis, whose positions fit 32 bits only within these limits. A source
    // span reaching outside its picture is refused here, not trimmed.
    if (!across.Walkable(src.width) || !down.Walkable(src.height)) return false;

    const Walk x = WalkAxis(across, clipLeft, clipRight);
    if (x.count < 1) return false;
    const Walk y = WalkAxis(down, clipTop, clipBottom);
    if (y.count < 1) return false;

    StretchArea area;
    area.startX = x.start;
    area.startY = y.start;
    area.width = static_cast<std::int32_t>(x.count);
    area.height = static_cast<std::int32_t>(y.count);
    area.dstRow = dst.At(static_cast<std::int32_t>(x.first), static_cast<std::int32_t>(y.first));
    area.dstPitch = dst.pitch;
    area.stepX = x.step;
    area.stepY = y.step;
    // The source pointer stays at the picture's base because startX and startY are positions in
    // the whole picture, whereas dstRow already points at the first clipped pixel.
    area.srcPixels = src.pixels;
    area.srcPitch = src.pitch;

    BilinearFrame frame;
    // These are the full extents before clipping, so the scale they describe does not change with
    // the clip. They are also positive for mirrored axes; the direction is carried by the signs of
    // the steps in the area.
    frame.srcWidth = static_cast<std::int32_t>(across.SrcExtent());
    frame.srcHeight = static_cast<std::int32_t>(down.SrcExtent());
    frame.dstWidth = static_cast<std::int32_t>(across.DstExtent());
    frame.dstHeight = static_cast<std::int32_t>(down.DstExtent());
    // The bound is either the whole source picture or just the normalised source rectangle, with
    // right and bottom exclusive.
    if (filter & FilterWholeSource)
        frame.bound = {0, 0, src.width, src.height};
    else
        frame.bound = {static_cast<std::int32_t>(across.srcStart), static_cast<std::int32_t>(down.srcStart),
                       static_cast<std::int32_t>(across.srcEnd), static_cast<std::int32_t>(down.srcEnd)};

    // Every filter mode from 1 to 15 samples bilinearly where a bilinear
    // kernel exists (methods 0 and 11 onto a destination without alpha).
    const bool bilinear = (filter & FilterModeMask) != 0 && !dstHasAlpha;
    RunScaled(method, opacity, dstHasAlpha != 0, bilinear, frame, area);
    return true;
}
