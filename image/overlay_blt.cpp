/*
 * Composes one picture onto another by turning both into pixel views, settling the optional
 * rectangles and size, and making a single nearest-filtered stretch call with the overlay layer
 * mode.
 */
#include "image/overlay_blt.h"

#include <algorithm>

#include "image/bg.h"
#include "pixel/rect_blt_driver.h"
#include "pixel/stretch_blt_driver.h"

namespace {

PixelView ViewOf(IKBg& picture) {
    const KLibSize extent = *picture.GetExtent();
    return PixelView{picture.GetPixels(), picture.GetPitch(), extent.width, extent.height};
}

PixelRect PixelRectOf(const KLibRect& r) { return PixelRect{r.left, r.top, r.right, r.bottom}; }

// Adds in 64 bits and clamps, so that a far edge beyond the 32-bit range stops at the limit
// instead of overflowing: 2147483000 + 1000 gives 2147483647.
std::int32_t SaturatedSum(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

void OverlayBlt(IKBg& destination, IKBg& source, std::int32_t x, std::int32_t y, std::uint32_t opacity,
                const KLibRect* sourceRect, const KLibSize* size, const KLibRect* clip) {
    const PixelView dst = ViewOf(destination);
    const PixelView src = ViewOf(source);
    // Without a size the destination rectangle is the destination picture's
    // own size, not the source rectangle's.
    const KLibSize extent = size ? *size : KLibSize{dst.width, dst.height};
    // With x = 10, no size and a destination 800 wide, this spans columns 10 to 810; the default
    // clip is still the destination's own rectangle.
    const PixelRect dstRect{x, y, SaturatedSum(x, extent.width), SaturatedSum(y, extent.height)};
    const PixelRect clipRect = PixelRectOf(clip ? *clip : *destination.GetRect());
    const PixelRect srcRect = PixelRectOf(sourceRect ? *sourceRect : *source.GetRect());
    // Whatever the driver answers, the blit has done its part.
    StretchBltDriver(dst, clipRect, dstRect, src, srcRect, kBlendLayerOverlay, static_cast<std::int32_t>(opacity),
                     destination.HasAlpha() ? 1 : 0, FilterNearest);
}
