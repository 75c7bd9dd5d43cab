/*
 * Draws simple interface shapes in software into a buffer of 32-bit pixels with alpha in the top
 * byte. Fill stores its colour as it is, while lines, discs and triangles pass through Cover,
 * which tests the position and blends with BlendOver. Discs and triangles get smooth edges by
 * counting the sample points of each pixel that lie inside the shape. Check marks, bullets, arrows
 * and message marks only work out coordinates and leave the pixels to those primitives.
 */
#include "platform/ui/ui_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ui/ui_theme.h"
#include "platform/window/window_rect.h"

namespace platform {
namespace {

// Must stay kSamples squared, so that a pixel with all its samples inside keeps the colour's full
// alpha.
constexpr std::uint32_t kFullCoverage = 16;
// Coverage is counted on a 4 x 4 grid of samples per pixel: 17 levels.
constexpr int kSamples = 4;

std::uint32_t Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

struct PointF {
    float x;
    float y;
};

// Cross product of b - a with the vector from a to the point: the sign tells the side of the line,
// zero means on it.
float Edge(PointF a, PointF b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); }

bool InTriangle(PointF a, PointF b, PointF c, float x, float y) {
    const float e0 = Edge(a, b, x, y);
    const float e1 = Edge(b, c, x, y);
    const float e2 = Edge(c, a, x, y);
    // Accepts both sign patterns, so the corners may be given in either winding order; Arrow's
    // Left and Right triangles wind opposite ways. A sample on an edge counts as inside.
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// Samples sit at the centres of the grid cells: 0.125, 0.375, 0.625 and 0.875.
float SampleOffset(int i) { return (static_cast<float>(i) + 0.5f) / kSamples; }

}  // namespace

std::uint32_t BlendOver(std::uint32_t destination, std::uint32_t source, std::uint32_t coverage) {
    coverage = std::min(coverage, kFullCoverage);
    // Coverage scales the source alpha, rounded to nearest: alpha 255 at coverage 8 gives 2048 /
    // 16 = 128.
    const std::uint32_t sa = (Channel(source, 24) * coverage + kFullCoverage / 2) / kFullCoverage;
    // Besides saving work, this keeps outA above zero for the division below.
    if (sa == 0) return destination;
    if (sa == 255) return source | 0xFF000000;
    const std::uint32_t da = Channel(destination, 24);
    // The destination's share of the result. For sa 128 over an opaque pixel it is 127, and outA
    // is 255 again.
    const std::uint32_t keep = (da * (255 - sa) + 127) / 255;
    const std::uint32_t outA = sa + keep;
    std::uint32_t out = outA << 24;
    for (int shift : {16, 8, 0}) {
        const std::uint32_t weighted = Channel(source, shift) * sa + Channel(destination, shift) * keep;
        // Dividing by outA returns to colour not multiplied by alpha. White at sa 128 over opaque
        // black gives (32640 + 127) / 255 = 128 per channel.
        const std::uint32_t value = (weighted + outA / 2) / outA;
        out |= std::min<std::uint32_t>(value, 255) << shift;
    }
    return out;
}

// A null buffer is given empty bounds, since it has no pixel that may be touched.
UiCanvas::UiCanvas(std::uint32_t* pixels, std::int32_t width, std::int32_t height, const WindowRect& clip)
    : m_pixels(pixels), m_width(width), m_height(height),
      m_clip(IntersectRects(clip, {0, 0, pixels ? width : 0, pixels ? height : 0})) {}

// Here the buffer holds only `area`: the clip stays in the same coordinates as `area`, whose left
// and top are kept as the origin.
UiCanvas::UiCanvas(std::uint32_t* pixels, const WindowRect& area, const WindowRect& clip)
    : m_pixels(pixels), m_width(area.right - area.left), m_height(area.bottom - area.top), m_left(area.left),
      m_top(area.top), m_clip(pixels ? IntersectRects(clip, area) : WindowRect{}) {}

// The copy draws into the same pixels, and its clip is cut from the present one, so nesting can
// only shrink it. This canvas keeps its own clip.
UiCanvas UiCanvas::Narrowed(const WindowRect& rect) const {
    UiCanvas narrowed = *this;
    narrowed.m_clip = IntersectRects(m_clip, rect);
    return narrowed;
}

// Overwrites the pixels, alpha included, without blending. Clipping up front spares the loop a
// test per pixel.
void UiCanvas::Fill(const WindowRect& rect, std::uint32_t colour) {
    const WindowRect area = IntersectRects(rect, m_clip);
    for (std::int32_t y = area.top; y < area.bottom; ++y)
        for (std::int32_t x = area.left; x < area.right; ++x) At(x, y) = colour;
}

// The sides run between the top and bottom strips: a 10 x 10 frame of thickness 2 has sides from
// row 2 to row 8. A thickness below 1 counts as 1.
void UiCanvas::Frame(const WindowRect& rect, std::uint32_t colour, std::int32_t thickness) {
    const std::int32_t t = std::max(1, thickness);
    Fill({rect.left, rect.top, rect.right, rect.top + t}, colour);
    Fill({rect.left, rect.bottom - t, rect.right, rect.bottom}, colour);
    Fill({rect.left, rect.top + t, rect.left + t, rect.bottom - t}, colour);
    Fill({rect.right - t, rect.top + t, rect.right, rect.bottom - t}, colour);
}

// Both end points are drawn, so equal points give one pixel. Parts outside the clip are still
// walked, and Cover drops them.
void UiCanvas::Line(WindowPoint from, WindowPoint to, std::uint32_t colour) {
    // Bresenham: every step moves one pixel along the longer axis.
    std::int32_t x = from.x;
    std::int32_t y = from.y;
    const std::int32_t dx = std::abs(to.x - from.x);
    const std::int32_t dy = -std::abs(to.y - from.y);
    const std::int32_t stepX = from.x < to.x ? 1 : -1;
    const std::int32_t stepY = from.y < to.y ? 1 : -1;
    std::int32_t error = dx + dy;
    for (;;) {
        Cover(x, y, colour, kFullCoverage);
        if (x == to.x && y == to.y) break;
        // Both tests use the value from before either update, so one step can be diagonal. From
        // (0,0) to (4,2) the pixels are (0,0), (1,1), (2,1), (3,2), (4,2).
        const std::int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
        }
    }
}

// `coverage` counts sixteenths of the pixel; BlendOver caps larger values.
void UiCanvas::Cover(std::int32_t x, std::int32_t y, std::uint32_t colour, std::uint32_t coverage) {
    if (!Inside(x, y) || coverage == 0) return;
    std::uint32_t& pixel = At(x, y);
    pixel = BlendOver(pixel, colour, coverage);
}

// The radius is half the shorter side, so an oblong box gets a centred circle, not an ellipse.
void UiCanvas::Disc(const WindowRect& box, std::uint32_t colour) {
    const float cx = static_cast<float>(box.left + box.right) / 2;
    const float cy = static_cast<float>(box.top + box.bottom) / 2;
    const float radius = static_cast<float>(std::min(box.right - box.left, box.bottom - box.top)) / 2;
    for (std::int32_t y = box.top; y < box.bottom; ++y) {
        for (std::int32_t x = box.left; x < box.right; ++x) {
            std::uint32_t inside = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float px = static_cast<float>(x) + SampleOffset(sx) - cx;
                    const float py = static_cast<float>(y) + SampleOffset(sy) - cy;
                    // Comparing squares avoids a root. In a 2 x 2 box the radius is 1 and each
                    // pixel has 13 of its 16 samples inside.
                    if (px * px + py * py <= radius * radius) ++inside;
                }
            Cover(x, y, colour, inside);
        }
    }
}

namespace {

// Tests the bounding box widened to whole pixels; those the triangle misses reach Cover with zero
// coverage and stay unchanged.
void FillTriangle(UiCanvas& canvas, PointF a, PointF b, PointF c, std::uint32_t colour) {
    const auto left = static_cast<std::int32_t>(std::floor(std::min({a.x, b.x, c.x})));
    const auto right = static_cast<std::int32_t>(std::ceil(std::max({a.x, b.x, c.x})));
    const auto top = static_cast<std::int32_t>(std::floor(std::min({a.y, b.y, c.y})));
    const auto bottom = static_cast<std::int32_t>(std::ceil(std::max({a.y, b.y, c.y})));
    for (std::int32_t y = top; y < bottom; ++y) {
        for (std::int32_t x = left; x < right; ++x) {
            std::uint32_t inside = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    if (InTriangle(a, b, c, static_cast<float>(x) + SampleOffset(sx),
                                   static_cast<float>(y) + SampleOffset(sy)))
                        ++inside;
            canvas.Cover(x, y, colour, inside);
        }
    }
}

// A line two pixels thick.
void ThickLine(UiCanvas& canvas, WindowPoint from, WindowPoint to, std::uint32_t colour) {
    canvas.Line(from, to, colour);
    // The copy lies one pixel to the right, so steep strokes become two pixels wide while a level
    // one only grows longer.
    canvas.Line({from.x + 1, from.y}, {to.x + 1, to.y}, colour);
}

}  // namespace

// In a 20 x 20 box at the origin the strokes run from (4,10) down to (8,14) and up to (15,5).
void UiCanvas::CheckMark(const WindowRect& box, std::uint32_t colour) {
    const std::int32_t width = box.right - box.left;
    const std::int32_t height = box.bottom - box.top;
    const WindowPoint start{box.left + width / 5, box.top + height / 2};
    const WindowPoint corner{box.left + width * 2 / 5, box.bottom - height / 4 - 1};
    const WindowPoint end{box.right - width / 5 - 1, box.top + height / 4};
    ThickLine(*this, start, corner, colour);
    ThickLine(*this, corner, end, colour);
}

void UiCanvas::RadioBullet(const WindowRect& box, std::uint32_t colour) {
    const std::int32_t side = std::min(box.right - box.left, box.bottom - box.top) / 2;
    const std::int32_t cx = (box.left + box.right) / 2;
    const std::int32_t cy = (box.top + box.bottom) / 2;
    // Right and bottom are derived from left and top plus `side`, so an odd side keeps its full
    // size despite the halving.
    Disc({cx - side / 2, cy - side / 2, cx - side / 2 + side, cy - side / 2 + side}, colour);
}

void UiCanvas::Arrow(const WindowRect& box, UiArrow direction, std::uint32_t colour) {
    const float cx = static_cast<float>(box.left + box.right) / 2;
    const float cy = static_cast<float>(box.top + box.bottom) / 2;
    // The arrow is 2 x `half` across its base and `half` deep: in a 16 x 16 box, Right spans
    // columns 6 to 10 and rows 4 to 12.
    const float half = static_cast<float>(std::min(box.right - box.left, box.bottom - box.top)) / 4;
    switch (direction) {
    case UiArrow::Right:
        FillTriangle(*this, {cx - half / 2, cy - half}, {cx - half / 2, cy + half}, {cx + half / 2, cy}, colour);
        break;
    case UiArrow::Left:
        FillTriangle(*this, {cx + half / 2, cy - half}, {cx + half / 2, cy + half}, {cx - half / 2, cy}, colour);
        break;
    case UiArrow::Down:
        FillTriangle(*this, {cx - half, cy - half / 2}, {cx + half, cy - half / 2}, {cx, cy + half / 2}, colour);
        break;
    case UiArrow::Up:
        FillTriangle(*this, {cx - half, cy + half / 2}, {cx + half, cy + half / 2}, {cx, cy - half / 2}, colour);
        break;
    }
}

void UiCanvas::Mark(const WindowRect& box, UiMark mark) {
    using namespace ui_theme;
    const std::int32_t width = box.right - box.left;
    const std::int32_t height = box.bottom - box.top;
    const std::int32_t cx = box.left + width / 2;
    // Symbols scale in eighths of the shorter side, 4 pixels for a 32-pixel box; the minimum of 1
    // keeps tiny boxes from collapsing every offset to zero.
    const std::int32_t unit = std::max(1, std::min(width, height) / 8);
    switch (mark) {
    case UiMark::Error: {
        Disc(box, kErrorMarkColour);
        const std::int32_t d = 2 * unit;
        const std::int32_t cy = box.top + height / 2;
        ThickLine(*this, {cx - d, cy - d}, {cx + d - 1, cy + d - 1}, kMarkSymbolColour);
        // The uneven offsets allow for ThickLine's extra column on the right. With cx 16 and d 8
        // the strokes start at columns 8 and 9 and at 22 and 23, mirror images of each other.
        ThickLine(*this, {cx + d - 2, cy - d}, {cx - d - 1, cy + d - 1}, kMarkSymbolColour);
        break;
    }
    case UiMark::Question: {
        Disc(box, kQuestionMarkColour);
        const std::int32_t top = box.top + 2 * unit;
        // The hook of "?" as three strokes, then its stem and dot.
        ThickLine(*this, {cx - unit - 1, top + unit}, {cx - 1, top}, kMarkSymbolColour);
        ThickLine(*this, {cx, top}, {cx + unit, top + unit}, kMarkSymbolColour);
        ThickLine(*this, {cx + unit, top + unit}, {cx, top + 2 * unit + 1}, kMarkSymbolColour);
        Fill({cx - 1, top + 2 * unit + 1, cx + 1, top + 3 * unit + 1}, kMarkSymbolColour);
        // In a 32-pixel box at the origin the stem takes rows 17 to 20 and the dot rows 23 and 24.
        Fill({cx - 1, top + 4 * unit - 1, cx + 1, top + 4 * unit + 1}, kMarkSymbolColour);
        break;
    }
    case UiMark::Warning: {
        FillTriangle(*this, {static_cast<float>(cx), static_cast<float>(box.top)},
                     {static_cast<float>(box.right), static_cast<float>(box.bottom)},
                     {static_cast<float>(box.left), static_cast<float>(box.bottom)}, kWarningMarkColour);
        // Drawn after the triangle, as Fill replaces what is there. In a 32-pixel box the bar
        // takes rows 12 to 19 and the dot rows 24 to 27.
        Fill({cx - 1, box.top + 3 * unit, cx + 1, box.bottom - 3 * unit}, kTextColour);
        Fill({cx - 1, box.bottom - 2 * unit, cx + 1, box.bottom - unit}, kTextColour);
        break;
    }
    case UiMark::Information: {
        Disc(box, kInformationMarkColour);
        Fill({cx - 1, box.top + 2 * unit, cx + 1, box.top + 3 * unit}, kMarkSymbolColour);
        // Multiplying before halving gives three and a half units in integers: 14 for unit 4, and
        // 10 for unit 3.
        Fill({cx - 1, box.top + 7 * unit / 2, cx + 1, box.bottom - 2 * unit}, kMarkSymbolColour);
        break;
    }
    }
}

}  // namespace platform
