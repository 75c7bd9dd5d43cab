// Small helpers on window rectangles (right and bottom exclusive).
#pragma once

#include <algorithm>

#include "platform/window/native_window.h"

namespace platform {

constexpr bool IsEmptyRect(const WindowRect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

constexpr WindowRect IntersectRects(const WindowRect& a, const WindowRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

constexpr WindowRect UniteRects(const WindowRect& a, const WindowRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The union of the two where either may be empty: an empty side is left out
// (its corners would stretch the other), and two empty ones give an empty one.
constexpr WindowRect UniteNonEmptyRects(const WindowRect& a, const WindowRect& b) {
    if (IsEmptyRect(b)) return IsEmptyRect(a) ? WindowRect{} : a;
    return IsEmptyRect(a) ? b : UniteRects(a, b);
}

constexpr bool RectContains(const WindowRect& rect, WindowPoint point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

}  // namespace platform
