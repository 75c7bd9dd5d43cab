/*
 * Reads and writes single pixels, and fills rectangles, in a picture the view does not own. Pixel
 * access goes straight to the address from At, while each rectangle operation clips first, then
 * hands the remaining rows one by one to a kernel picked from g_pixelKernels. That table must be
 * set up before the first fill. The operations with an opacity leave early at 0 and switch to a
 * plain replacing kernel from 255 up.
 */
#include "pixel/pixel_view.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "pixel/kernel_table.h"

namespace {

// Used only inside assert, so a build with NDEBUG leaves it without a caller; hence maybe_unused.
[[maybe_unused]] bool Inside(const PixelView& view, std::int32_t x, std::int32_t y) {
    return x >= 0 && x < view.width && y >= 0 && y < view.height;
}

// A fill rectangle clipped to the picture; empty when nothing is left.
struct FillArea {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    // Compares instead of subtracting, so it holds for inverted corners too; Count and Pixels are
    // meaningful only once this is false.
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    std::int32_t Count() const { return x1 - x0; }
    // Widened before multiplying, since the product of two 32-bit sides can exceed 32 bits.
    std::int64_t Pixels() const { return static_cast<std::int64_t>(x1 - x0) * (y1 - y0); }
};

// With width 100, columns -5..120 become 0..100, while 110..120 become 110..100, which Empty
// reports.
FillArea ClipFill(const PixelView& view, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    return {std::max(x0, 0), std::max(y0, 0), std::min(x1, view.width), std::min(y1, view.height)};
}

// Calls kernel(row, count, extra...) on each row of the area, top first.
template <typename Kernel, typename... Extra>
void FillRows(const PixelView& view, const FillArea& area, Kernel kernel, Extra... extra) {
    for (std::int32_t y = area.y0; y < area.y1; ++y) kernel(view.At(area.x0, y), area.Count(), extra...);
}

}  // namespace

std::uint32_t PixelView::GetPixel(std::int32_t x, std::int32_t y) const {
    assert(Inside(*this, x, y));
    return *At(x, y);
}

bool PixelView::SetPixel(std::int32_t x, std::int32_t y, std::uint32_t value) const {
    assert(Inside(*this, x, y));
    *At(x, y) = value;
    return true;
}

bool PixelView::SetPixelColor(std::int32_t x, std::int32_t y, std::uint32_t colour) const {
    assert(Inside(*this, x, y));
    std::uint32_t* pixel = At(x, y);
    *pixel = (*pixel & 0xFF000000u) | (colour & 0x00FFFFFFu);
    return true;
}

bool PixelView::SetPixelAlpha(std::int32_t x, std::int32_t y, std::uint32_t alpha) const {
    assert(Inside(*this, x, y));
    std::uint32_t* pixel = At(x, y);
    *pixel = (*pixel & 0x00FFFFFFu) | (alpha << 24);
    return true;
}

bool PixelView::Fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t value) const {
    const FillArea area = ClipFill(*this, x0, y0, x1, y1);
    // The limit counts the whole area, not a row: 128 x 128 takes FillLargeLine, 128 x 127 (16256
    // pixels) FillLine.
    if (area.Empty()) return false;
    // Large areas take the kernel that may write past the cache.
    FillRows(*this, area, area.Pixels() < 16384 ? g_pixelKernels.FillLine : g_pixelKernels.FillLargeLine, value);
    return true;
}

bool PixelView::FillColor(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t colour,
                          std::int32_t opacity) const {
    // Opacity 0 must not reach the kernel: its floor(d * 255 / 256) would turn a channel of 255
    // into 254.
    if (opacity == 0) return false;
    const FillArea area = ClipFill(*this, x0, y0, x1, y1);
    if (area.Empty()) return false;
    opacity = std::clamp(opacity, 0, 255);
    // Full opacity needs its own kernel, as blending 255 at 255 gives floor(65025 / 256) = 254.
    if (opacity == 255)
        FillRows(*this, area, g_pixelKernels.FillDaLine, colour);
    else
        FillRows(*this, area, g_pixelKernels.FillKeepOpaLine, colour, static_cast<int>(opacity));
    return true;
}

bool PixelView::FillOver(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t colour,
                         std::int32_t opacity, std::uint8_t premultiplied) const {
    if (opacity == 0) return false;
    const FillArea area = ClipFill(*this, x0, y0, x1, y1);
    if (area.Empty()) return false;
    opacity = std::clamp(opacity, 0, 255);
    // An opaque pixel is the same in straight and premultiplied form, so premultiplied matters
    // only below 255.
    if (opacity == 255)
        FillRows(*this, area, g_pixelKernels.FillLine, (colour & 0x00FFFFFFu) | 0xFF000000u);
    else
        FillRows(*this, area, premultiplied ? g_pixelKernels.FillPmOpaLine : g_pixelKernels.FillDaOpaLine, colour,
                 static_cast<int>(opacity));
    return true;
}

bool PixelView::FadeAlpha(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                          std::int32_t opacity) const {
    if (opacity == 0) return false;
    const FillArea area = ClipFill(*this, x0, y0, x1, y1);
    if (area.Empty()) return false;
    opacity = std::clamp(opacity, 0, 255);
    if (opacity == 255)
        FillRows(*this, area, g_pixelKernels.SetAlphaLine, 0);
    else
        FillRows(*this, area, g_pixelKernels.FadeAlphaLine, static_cast<int>(opacity));
    return true;
}

bool PixelView::FillAlpha(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                          std::uint32_t value) const {
    const FillArea area = ClipFill(*this, x0, y0, x1, y1);
    if (area.Empty()) return false;
    // Only the low byte counts: 0x1FF sets alpha 255.
    FillRows(*this, area, g_pixelKernels.SetAlphaLine, static_cast<int>(value & 0xFF));
    return true;
}
