// KLibBg::Blt and KLibBg::FillAlpha: dispatch over the blit kernels by
// destination alpha, source alpha, opacity and draw mode.
#include <algorithm>
#include <cstdint>

#include "image/blt_kernels.h"
#include "image/filtered_blt.h"
#include "image/klib_bg.h"
#include "image/overlay_blt.h"
#include "kernel/error_reporter.h"

namespace {

constexpr char kNoSourceText[] = "KLibBg::Blt ソース画像が指定されていません";
constexpr char kRefusedMaskText[] = "FillAlpha:Can't use  this method";

// The sum is formed in 64 bits and clamped, because signed 32-bit overflow is undefined:
// 2147483000 + 1000 gives 2147483647 instead of wrapping to a negative edge.
std::int32_t SaturatedSum(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Picks one of four kernels for a destination that carries alpha. The kernels without "Opa" take
// no opacity argument, so they are right only at exactly 255.
void DrawOntoAlpha(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t opacity,
                   const BltGeometry& g) {
    if (sourceHasAlpha) {
        if (opacity == 255) return BltArgbDa(dst, src, g);
        return BltArgbDaOpa(dst, src, g, opacity);
    }
    if (opacity == 255) return BltXrgbDa(dst, src, g);
    BltXrgbDaOpa(dst, src, g, opacity);
}

// Only the source's alpha selects the kernel here; opacity is passed on even at 255.
void DrawAdditive(const SurfaceBase& dst, const SurfaceBase& src, bool sourceHasAlpha, std::uint32_t opacity,
                  const BltGeometry& g) {
    if (sourceHasAlpha) return BltArgbAdd(dst, src, g, opacity);
    BltXrgbAdd(dst, src, g, opacity);
}

}  // namespace

HRESULT KLibBg::Blt(IKBg* source, std::int32_t x, std::int32_t y, std::uint8_t opacity, const KLibRect* sourceRect,
                    const KLibSize* size, const KLibRect* clip, std::int32_t mode) {
    // Checked before opacity, so a null source fails even when the draw would have been invisible.
    if (!source) {
        // Reported, and the game goes on: nothing is drawn.
        g_errorReporter.Show("%s", kNoSourceText);
        return E_FAIL;
    }
    if (opacity == 0) return S_OK;
    // Tested ahead of the destination's alpha, so overlay takes this path for both kinds of
    // destination.
    if (mode == kBltOverlay) {
        OverlayBlt(*this, *source, x, y, opacity, sourceRect, size, clip);
        return S_OK;
    }
    const SurfaceBase dst = SurfaceOf(*this);
    const SurfaceBase src = SurfaceOf(*source);
    const bool sourceHasAlpha = source->HasAlpha();
    // From here a destination with alpha ignores the mode: filtered, additive and unknown values
    // all draw through DrawOntoAlpha. When SetupGeometry returns false nothing is drawn, and the
    // answer is still S_OK.
    if (m_hasAlpha) {
        BltGeometry g;
        if (dst.SetupGeometry(g, src, x, y, sourceRect, size, clip))
            DrawOntoAlpha(dst, src, sourceHasAlpha, opacity, g);
        return S_OK;
    }
    // FilteredBlt gets the raw position and rectangles, so this branch has to come before the
    // shared SetupGeometry call below.
    if (mode == kBltFiltered) {
        FilteredBlt(dst, src, sourceHasAlpha, opacity, x, y, sourceRect, size, clip);
        return S_OK;
    }
    // An unknown mode draws nothing yet counts as success.
    if (mode != kBltNormal && mode != kBltAdditive) return S_OK;
    BltGeometry g;
    if (!dst.SetupGeometry(g, src, x, y, sourceRect, size, clip)) return S_OK;
    if (mode == kBltNormal) {
        BltNormal(dst, src, sourceHasAlpha, opacity, g);
    } else {
        DrawAdditive(dst, src, sourceHasAlpha, opacity, g);
    }
    return S_OK;
}

// A mask with alpha goes to the FillAlphaMask kernel; one without alpha is accepted only when its
// tag is -1 and becomes a rectangle for ColorBlt. Unlike Blt, a null mask fails without an error
// box.
HRESULT KLibBg::FillAlpha(IKBg* mask, std::int32_t x, std::int32_t y, std::uint32_t colour, std::uint8_t opacity,
                          const KLibRect* sourceRect, const KLibSize* size, const KLibRect* clip) {
    if (!mask) return E_FAIL;
    if (mask->HasAlpha()) {
        if (opacity == 0) return S_OK;
        const SurfaceBase dst = SurfaceOf(*this);
        const SurfaceBase src = SurfaceOf(*mask);
        BltGeometry g;
        // The colour's top byte is cleared before the kernel sees it, so 0x80FF0000 arrives as
        // 0x00FF0000 and strength comes from opacity alone.
        if (dst.SetupGeometry(g, src, x, y, sourceRect, size, clip))
            FillAlphaMask(dst, src, g, colour & 0x00FFFFFFu, opacity, m_hasAlpha);
        return S_OK;
    }
    if (mask->GetTag() != -1) {
        g_errorReporter.Show("%s", kRefusedMaskText);
        return E_FAIL;
    }
    // A mask without alpha covers its whole rectangle: a plain colour fill.
    KLibSize extent;
    // An explicit size wins over the mask's own extent.
    if (size) {
        extent = *size;
    } else {
        mask->GetSize(&extent.width, &extent.height);
    }
    const KLibRect rect{x, y, SaturatedSum(x, extent.width), SaturatedSum(y, extent.height)};
    return ColorBlt(colour, opacity, &rect, clip, kBltNormal);
}
