// The display's hook on the main window: repaints, remembers the window's
// place for window mode, and keeps the client's aspect ratio while the user
// drags the border.
#include <algorithm>
#include <cmath>

#include "device/display/gd3d9.h"
#include "device/display/klib_display_dx9.h"
#include "device/menubar.h"
#include "platform/window/native_window.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_paint.h"

namespace {

// Relies on the border and corner hit codes being contiguous from HTLEFT to HTBOTTOMRIGHT, so a
// range test covers edges and corners while a caption hit falls outside.
bool IsSizingBorder(std::uintptr_t hitTest) {
    return hitTest >= platform::HTLEFT && hitTest <= platform::HTBOTTOMRIGHT;
}

}  // namespace

// The result is 0 for every message; info.handled alone tells the caller whether the message was
// dealt with. Moves and size changes are observed here but left unhandled.
std::intptr_t KLibDisplayDx9::OnWindowMessage(void*, UINT message, std::uintptr_t wParam, std::intptr_t lParam,
                                              KLibWindowCallbackInfo& info) {
    switch (message) {
        case platform::WM_MOVE:
            OnMove();
            break;
        case platform::WM_SIZE:
            // The set-up is repeated before the invalidation, so the next frame redraws everything
            // into whatever the set-up left.
            if (m_presenter) m_presenter->Refresh();
            Invalidate(nullptr);
            break;
        case platform::WM_PAINT:
            OnPaint();
            info.handled = true;
            break;
        case platform::WM_ERASEBKGND:
        case platform::WM_GETMINMAXINFO:
            info.handled = true;
            break;
        case platform::WM_NCLBUTTONDBLCLK:
            // Unhandled unless a sizing border was hit, so a double click on the caption keeps its
            // usual meaning.
            if (OnNonClientDoubleClick(wParam)) info.handled = true;
            break;
        case platform::WM_SIZING:
            OnSizing(wParam, lParam);
            info.handled = true;
            break;
        default:
            break;
    }
    return 0;
}

void KLibDisplayDx9::OnMove() {
    auto handle = WindowHandle();
    // A minimized, maximized or full-screen window does not stand at the place to return to, so
    // its position must not overwrite the remembered one.
    if (m_modeChangePending || m_current.fullScreen || platform::IsIconic(handle) || platform::IsZoomed(handle))
        return;
    platform::WindowRect rect;
    if (!platform::GetWindowRect(handle, &rect)) return;
    m_requested.windowX = m_current.windowX = rect.left;
    m_requested.windowY = m_current.windowY = rect.top;
}

KLibRect KLibDisplayDx9::ClientToFrame(const KLibRect& client) {
    // The paint rectangle is in client pixels; the display presents frame
    // pixels placed at D and scaled: widened outward to whole frame pixels.
    const KLibRect& d = m_destination;
    const std::int32_t width = d.right - d.left;
    const std::int32_t height = d.bottom - d.top;
    // Without a placed picture or an applied frame there is no scale to divide by, so the
    // rectangle goes back unconverted.
    if (width <= 0 || height <= 0 || m_appliedFrame.width <= 0 || m_appliedFrame.height <= 0) return client;
    const double sx = static_cast<double>(m_appliedFrame.width) / width;
    const double sy = static_cast<double>(m_appliedFrame.height) / height;
    // For a 640-wide frame shown 1280 wide from 0, sx is 0.5: client columns 101 to 203 become
    // floor(50.5) = 50 and ceil(101.5) = 102. Nothing is clipped, so pixels left of the picture
    // give negative values.
    return {static_cast<std::int32_t>(std::floor((client.left - d.left) * sx)),
            static_cast<std::int32_t>(std::floor((client.top - d.top) * sy)),
            static_cast<std::int32_t>(std::ceil((client.right - d.left) * sx)),
            static_cast<std::int32_t>(std::ceil((client.bottom - d.top) * sy))};
}

void KLibDisplayDx9::OnPaint() {
    auto handle = WindowHandle();
    platform::PAINTSTRUCT paint;
    // BeginPaint also validates the update region; without it the window would keep receiving
    // WM_PAINT.
    if (!platform::BeginPaint(handle, &paint)) return;
    const KLibRect area =
        ClientToFrame({paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom});
    // Nothing is drawn during the paint itself; the area is left for a later PresentFrame to show.
    Invalidate(&area);
    platform::EndPaint(handle, &paint);
}

bool KLibDisplayDx9::OnNonClientDoubleClick(std::uintptr_t hitTest) {
    if (!IsSizingBorder(hitTest)) return false;
    if (m_window)
        if (KLibMenubar* menubar = m_window->GetMenubar()) menubar->ShowOnMainWindow(true);
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (m_window) m_window->GetPos(&x, &y);
    // The natural size: a client of exactly the mode's size.
    PlaceWindow(m_current.width, m_current.height, x, y);
    return true;
}

void KLibDisplayDx9::OnSizing(std::uintptr_t edge, std::intptr_t lParam) {
    // WM_SIZING passes the proposed window rectangle by pointer, and writing to it changes the
    // size the drag takes.
    auto* proposed = reinterpret_cast<platform::WindowRect*>(lParam);
    if (!proposed) return;
    std::int32_t nonClientWidth = 0;
    std::int32_t nonClientHeight = 0;
    NonClientSize(nonClientWidth, nonClientHeight);
    const KLibRect snapped = display_geometry::SnapSizingRect(
        static_cast<std::int32_t>(edge), {proposed->left, proposed->top, proposed->right, proposed->bottom},
        nonClientWidth, nonClientHeight, m_current.width, m_current.height, VirtualScreen());
    *proposed = {snapped.left, snapped.top, snapped.right, snapped.bottom};
    // The remembered size is the client's, so the frame and bars come off: a 656-wide window with
    // 16 non-client pixels stores 640.
    m_requested.windowWidth = m_current.windowWidth = snapped.right - snapped.left - nonClientWidth;
    m_requested.windowHeight = m_current.windowHeight = snapped.bottom - snapped.top - nonClientHeight;
}
