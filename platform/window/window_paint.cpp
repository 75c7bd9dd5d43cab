/*
 * Keeps one bounding invalid rectangle for each window and finds the next window that owes a
 * paint. InvalidateRect grows the area, ValidateRect and BeginPaint clear it, and
 * NextWindowToPaint can return the same window again while its area stays invalid. The flag
 * hasInvalid decides whether the rectangle counts, since clearing leaves the old corners in place.
 * Two atomic counters let repeated searches end early.
 */
#include "platform/window/window_paint.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/window/window_internal.h"

namespace platform {
namespace {

bool IsEmpty(const WindowRect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

// In a 640 by 480 client, {-10, -10, 50, 700} becomes {0, 0, 50, 480}. A rectangle wholly outside
// comes out with equal or crossed edges, which IsEmpty catches.
WindowRect Clip(const WindowRect& rect, const detail::WindowState& state) {
    return {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, state.ClientWidth()),
            std::min(rect.bottom, state.ClientHeight())};
}

bool Covers(const WindowRect& outer, const WindowRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// Counts the windows' areas turning invalid. A search that found no window to
// paint stays true until it moves (validating and destroying only ever take
// windows away), so the wait's looks between frames skip the search.
std::atomic<std::uint64_t> g_paintInvalidations{0};
// Starts at a value the counter does not hold at first, so the first look does search.
std::atomic<std::uint64_t> g_noneToPaintAtInvalidations{UINT64_MAX};

}  // namespace

bool InvalidateRect(HWND window, const WindowRect* rect, bool) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state) return false;
    const WindowRect whole{0, 0, state->ClientWidth(), state->ClientHeight()};
    const WindowRect area = Clip(rect ? *rect : whole, *state);
    if (IsEmpty(area)) return true;
    if (!state->hasInvalid) {
        state->invalid = area;
        state->hasInvalid = true;
        // Only the change from valid to invalid counts: growing the area of a window that is
        // already invalid cannot make a remembered empty search wrong.
        g_paintInvalidations.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
    WindowRect& invalid = state->invalid;
    // {0, 0, 10, 10} joined with {90, 90, 100, 100} gives {0, 0, 100, 100}, middle included.
    invalid = {std::min(invalid.left, area.left), std::min(invalid.top, area.top), std::max(invalid.right, area.right),
               std::max(invalid.bottom, area.bottom)};
    return true;
}

bool ValidateRect(HWND window, const WindowRect* rect) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state) return false;
    // One bounding rectangle cannot hold a hole: only what covers it all
    // empties it.
    if (!rect || Covers(*rect, state->invalid)) state->hasInvalid = false;
    return true;
}

bool GetUpdateRect(HWND window, WindowRect* rect) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state || !state->hasInvalid) return false;
    if (rect) *rect = state->invalid;
    return true;
}

void* BeginPaint(HWND window, PAINTSTRUCT* paint) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state) return nullptr;
    if (paint) paint->rcPaint = state->hasInvalid ? state->invalid : WindowRect{};
    // Cleared here and not in EndPaint, so an area invalidated during painting stays for another
    // WM_PAINT.
    state->hasInvalid = false;
    return window;
}

bool EndPaint(HWND window, const PAINTSTRUCT*) { return IsWindow(window); }

bool UpdateWindow(HWND window) {
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state) return false;
    if (state->hasInvalid) SendMessage(window, WM_PAINT, 0, 0);
    return true;
}

namespace detail {

HWND NextWindowToPaint() {
    // Read before the search: an invalidation counted meanwhile moves the counter past this value,
    // so the stored result no longer matches and the next call searches again.
    const std::uint64_t invalidations = g_paintInvalidations.load(std::memory_order_acquire);
    if (g_noneToPaintAtInvalidations.load(std::memory_order_acquire) == invalidations) return nullptr;
    HWND found = FindWindowWhere([](const WindowState& state) { return state.hasInvalid && !state.destroying; });
    if (!found) g_noneToPaintAtInvalidations.store(invalidations, std::memory_order_release);
    return found;
}

void InvalidateWholeClient(HWND window) { InvalidateRect(window, nullptr, false); }

}  // namespace detail
}  // namespace platform
