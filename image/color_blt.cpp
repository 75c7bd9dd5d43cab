// KLibBg::ColorBlt, KLibBg::ColorQuadBlt and KLibBg::BoxBlur: one colour into
// a rectangle or a free quadrilateral, and the in-place box blur.
#include <algorithm>
#include <cstdint>

#include "image/blt_geometry.h"
#include "image/klib_bg.h"
#include "image/quad_pixels.h"
#include "image/quad_raster.h"
#include "pixel/pixel_view.h"
#include "platform/system/memory_pages.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint32_t kColourMask = 0x00FFFFFFu;

// -value, the one value without a negative taken as the farthest reach.
std::int32_t Negated(std::int32_t value) { return value == INT32_MIN ? INT32_MAX : -value; }

bool KnownMode(std::int32_t mode) { return mode == kBltNormal || mode == kBltAdditive || mode == kBltFiltered; }

// op(d) on every pixel of the area.
template <class PixelOp>
void FillArea(const SurfaceBase& dst, const KLibRect& area, PixelOp op) {
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::uint32_t* row = dst.Row(y);
        for (std::int32_t x = area.left; x < area.right; ++x) row[x] = op(row[x]);
    }
}

// The colour at the opacity, each colour byte mul(op, c), byte 3 zero: what
// AddColour adds to every destination pixel, computed once.
std::uint32_t AddedConstant(std::uint32_t colour, std::uint32_t op) {
    return quad::AddColour(0, colour, op) & kColourMask;
}

// AddColour(d, colour, op) on every pixel of the area: a saturating byte add
// of one constant, whose byte 3 of zero keeps the destination's.
void AddConstantArea(const SurfaceBase& dst, const KLibRect& area, std::uint32_t colour, std::uint32_t op) {
    const std::uint32_t constant = AddedConstant(colour, op);
    if (constant == 0) return;
#if defined(__x86_64__)
    const __m128i added = _mm_set1_epi32(static_cast<int>(constant));
#endif
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::uint32_t* row = dst.Row(y);
        std::int32_t x = area.left;
#if defined(__x86_64__)
        for (; x + 4 <= area.right; x += 4) {
            auto* at = reinterpret_cast<__m128i*>(row + x);
            _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), added));
        }
#endif
        for (; x < area.right; ++x) row[x] = quad::AddColour(row[x], colour, op);
    }
}

void FillRectArea(const SurfaceBase& dst, const KLibRect& area, bool hasAlpha, std::uint32_t colour,
                  std::uint32_t op, std::int32_t mode) {
    if (hasAlpha) {  // FillRectDa (a = 255) and FillRectDaOpa
        return FillArea(dst, area, [colour, op](std::uint32_t d) { return blt::OverPixel(d, colour, op); });
    }
    if (mode == kBltAdditive) return AddConstantArea(dst, area, colour, op);  // AddRect and AddRectOpa
    if (op == 255) {  // FillRect: the whole pixel, byte 3 = 0
        return FillArea(dst, area, [colour](std::uint32_t) { return colour; });
    }
    FillArea(dst, area, [colour, op](std::uint32_t d) { return quad::MixColour(d, colour, op); });  // FillRectOpa
}

// op(d) on every pixel the quadrilateral covers.
template <class PixelOp>
void FillQuad(const SurfaceBase& dst, const quad::Corners& corners, const KLibRect& clip, PixelOp op) {
    quad::Rasterize(corners, clip, false, [&](const quad::Span& span) {
        std::uint32_t* row = dst.Row(span.y) + span.x;
        for (std::int64_t k = 0; k < span.count; ++k) row[k] = op(row[k]);
    });
}

void FillQuadArea(const SurfaceBase& dst, const quad::Corners& corners, const KLibRect& clip, bool hasAlpha,
                  std::uint32_t colour, std::uint32_t op, std::int32_t mode) {
    if (hasAlpha) {  // FillQuadDa
        return FillQuad(dst, corners, clip, [colour, op](std::uint32_t d) { return blt::OverPixel(d, colour, op); });
    }
    if (mode == kBltAdditive) {  // AddQuad and AddQuadOpa
        return FillQuad(dst, corners, clip, [colour, op](std::uint32_t d) { return quad::AddColour(d, colour, op); });
    }
    if (op == 255) {  // FillQuadMix at 255: the colour, byte 3 kept
        return FillQuad(dst, corners, clip, [colour](std::uint32_t d) { return quad::ReplaceColour(d, colour); });
    }
    FillQuad(dst, corners, clip, [colour, op](std::uint32_t d) { return quad::MixColour(d, colour, op); });
}

}  // namespace

HRESULT KLibBg::ColorBlt(std::uint32_t colour, std::uint8_t opacity, const KLibRect* rect, const KLibRect* clip,
                         std::int32_t mode) {
    if (opacity == 0) return S_OK;
    if (!m_hasAlpha && !KnownMode(mode)) return E_FAIL;
    KLibRect area = m_rect;
    if (clip && !RectIntersect(area, area, *clip)) return S_OK;
    if (rect && !RectIntersect(area, area, *rect)) return S_OK;
    if (area.left >= area.right || area.top >= area.bottom) return S_OK;
    if (FillsZeroOverUntouchedPages(area, colour, opacity, mode)) return S_OK;
    FillRectArea(SurfaceOf(*this), area, m_hasAlpha, colour & kColourMask, opacity, mode);
    return S_OK;
}

// A large black clear of a picture without alpha writes zero pixels; over
// pages the system has not backed yet (a frame target's first frame) they
// are zero already, and writing them would only make the system back and
// clear every page.
bool KLibBg::FillsZeroOverUntouchedPages(const KLibRect& area, std::uint32_t colour, std::uint8_t opacity,
                                         std::int32_t mode) {
    constexpr std::size_t kLeastBytes = std::size_t{1} << 20;
    if (!m_pagesMayBeUnbacked) return false;
    if (m_hasAlpha || opacity != 255 || (colour & kColourMask) != 0 || mode == kBltAdditive) return false;
    if (!KnownMode(mode) || m_lines.empty()) return false;
    const std::uint32_t* top = m_lines[static_cast<std::size_t>(area.top)];
    const std::uint32_t* bottom = m_lines[static_cast<std::size_t>(area.bottom - 1)];
    const std::uint32_t* low = std::min(top, bottom) + area.left;
    const std::uint32_t* high = std::max(top, bottom) + area.right;
    const auto bytes = static_cast<std::size_t>(reinterpret_cast<const char*>(high) - reinterpret_cast<const char*>(low));
    if (bytes < kLeastBytes) return false;
    // A backed page means the picture is being drawn on: from then on its
    // clears write as any fill does, without asking the system again.
    m_pagesMayBeUnbacked = platform::PagesStillZero(low, bytes);
    return m_pagesMayBeUnbacked;
}

HRESULT KLibBg::ColorQuadBlt(const KLibPoint* points, std::uint32_t colour, std::uint8_t opacity,
                             const KLibRect* clip, std::int32_t mode) {
    if (!points) return E_FAIL;
    if (opacity == 0) return S_OK;
    if (!m_hasAlpha && !KnownMode(mode)) return E_FAIL;
    // The clip is cut to the picture, so no write leaves it.
    KLibRect area = m_rect;
    if (clip && !RectIntersect(area, *clip, m_rect)) return S_OK;
    quad::Corners corners;
    for (int i = 0; i < 4; ++i) corners.destination[i] = {points[i].x, points[i].y};
    FillQuadArea(SurfaceOf(*this), corners, area, m_hasAlpha, colour & kColourMask, opacity, mode);
    return S_OK;
}

HRESULT KLibBg::BoxBlur(std::int32_t left, std::int32_t up, std::int32_t right, std::int32_t down,
                        const KLibRect* rect) {
    if (!m_pixels) return S_OK;
    const PixelView view{m_pixels, m_pitch, m_rect.right, m_rect.bottom};
    const KLibRect& area = rect ? *rect : m_rect;
    const PixelRect target{area.left, area.top, area.right, area.bottom};
    const PixelRect window{Negated(left), Negated(up), right, down};
    // The blur clips the area to the picture and passes over degenerate
    // windows; whatever it did, the answer is S_OK.
    if (m_hasAlpha) {
        view.BoxBlurDa(&target, &window);
    } else {
        view.BoxBlur(&target, &window);
    }
    return S_OK;
}
