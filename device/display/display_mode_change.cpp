// Screen-mode switches and window placement: leaving and entering full
// screen, with or without a change of the desktop resolution, with or without
// the GPU presenter; the window kept on the monitor it overlaps most.
#include <vector>

#include "device/display/full_screen_mode.h"
#include "device/display/gd3d9.h"
#include "device/display/klib_display_dx9.h"
#include "device/menubar.h"
#include "kernel/log_file.h"
#include "kernel/startup_tables.h"
#include "platform/window/display_modes.h"
#include "platform/window/full_screen.h"
#include "platform/system/frame_timing.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/window/window_geometry.h"

namespace {

constexpr DWORD kFullScreenExStyle = platform::WS_EX_TOPMOST;
constexpr DWORD kFullScreenStyle = platform::WS_POPUP | platform::WS_VISIBLE | platform::WS_CLIPCHILDREN;

}  // namespace

void KLibDisplayDx9::Pump() {
    // Every queued message goes to its window now, this display's hook among
    // the others. A quit request taken here is posted again, so the
    // application's own pump still sees it.
    platform::Message message;
    bool quit = false;
    int quitCode = 0;
    while (platform::PeekMessage(message, nullptr, false)) {
        if (!platform::GetMessage(message, nullptr)) {
            quit = true;
            quitCode = static_cast<int>(message.wParam);
            break;
        }
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
    }
    if (quit) platform::PostQuitMessage(quitCode);
}

void KLibDisplayDx9::PauseAndPump(std::uint32_t milliseconds) {
    platform::Sleep(milliseconds);
    Pump();
}

void KLibDisplayDx9::NonClientSize(std::int32_t& width, std::int32_t& height) {
    auto handle = WindowHandle();
    platform::WindowRect window;
    platform::WindowRect client;
    width = height = 0;
    if (!platform::GetWindowRect(handle, &window) || !platform::GetClientRect(handle, &client)) return;
    width = (window.right - window.left) - (client.right - client.left);
    height = (window.bottom - window.top) - (client.bottom - client.top);
}

display_geometry::Monitors KLibDisplayDx9::CurrentMonitors() {
    display_geometry::Monitors monitors;
    for (const platform::WindowRect& bounds : platform::DisplayBounds())
        monitors.rects.push_back({bounds.left, bounds.top, bounds.right, bounds.bottom});
    // SDL's first display is the primary.
    monitors.primary = monitors.rects.empty() ? -1 : 0;
    monitors.virtualScreen = VirtualScreen();
    return monitors;
}

KLibRect KLibDisplayDx9::VirtualScreen() {
    const std::int32_t left = platform::GetSystemMetrics(platform::SM_XVIRTUALSCREEN);
    const std::int32_t top = platform::GetSystemMetrics(platform::SM_YVIRTUALSCREEN);
    std::int32_t width = platform::GetSystemMetrics(platform::SM_CXVIRTUALSCREEN);
    std::int32_t height = platform::GetSystemMetrics(platform::SM_CYVIRTUALSCREEN);
    if (width == 0 || height == 0) {
        width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
        height = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    }
    return {left, top, left + width, top + height};
}

void KLibDisplayDx9::ComputeWindowRect(KLibRect* out, std::int32_t cw, std::int32_t ch, std::int32_t x,
                                       std::int32_t y) {
    if (!out) return;
    std::int32_t nonClientWidth = 0;
    std::int32_t nonClientHeight = 0;
    NonClientSize(nonClientWidth, nonClientHeight);
    *out = display_geometry::ComputeWindowRect(nonClientWidth, nonClientHeight, cw, ch, x, y, CurrentMonitors());
}

void KLibDisplayDx9::PlaceWindow(std::int32_t cw, std::int32_t ch, std::int32_t x, std::int32_t y) {
    auto handle = WindowHandle();
    if (!handle) return;
    KLibRect rect;
    ComputeWindowRect(&rect, cw, ch, x, y);
    platform::SetWindowPos(handle, platform::HWND_NOTOPMOST, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, platform::SWP_FRAMECHANGED);
    platform::PostMessage(handle, platform::WM_EXITSIZEMOVE, 0, 0);
}

void KLibDisplayDx9::ReleasePresenterWithoutDevice() {
    // A presenter left without a usable set-up (no renderer, or its last
    // window or full-screen set-up failed) is let go with its renderer: the
    // window surface presents for the rest of the run, never mixed with a
    // renderer.
    if (m_presenter && (!m_presenter->HasDevice() || m_presenter->LastSetUpFailed())) m_presenter.reset();
}

HRESULT KLibDisplayDx9::EnterExclusive(const KLibDisplayModeInfo& mode) {
    auto handle = WindowHandle();
    std::int32_t nonClientWidth = 0;
    std::int32_t nonClientHeight = 0;
    NonClientSize(nonClientWidth, nonClientHeight);
    platform::SetWindowPos(handle, platform::HWND_TOPMOST, 0, 0, mode.width + nonClientWidth,
                           mode.height + nonClientHeight, platform::SWP_NOMOVE);

    const std::vector<platform::DisplayModeInfo> listed = platform::DisplayModes(platform::WindowDisplayIndex(handle));
    std::vector<FullScreenModeCandidate> candidates;
    for (const platform::DisplayModeInfo& entry : listed)
        candidates.push_back({entry.width, entry.height, entry.bitsPerPixel});
    const std::int32_t chosen = ChooseFullScreenMode(candidates, mode.width, mode.height, mode.bitsPerPixel);
    if (chosen < 0) return E_FAIL;
    const platform::DisplayModeInfo& target = listed[static_cast<std::size_t>(chosen)];
    if (m_presenter) {
        if (!m_presenter->ToFullscreen(mode.width, mode.height, mode.bitsPerPixel, 0)) return E_FAIL;
        if (!platform::EnterExclusiveFullScreen(handle, target)) return E_FAIL;
        return S_OK;
    }
    if (!platform::EnterExclusiveFullScreen(handle, target)) return E_FAIL;
    platform::Sleep(kAfterResolutionChangeMs);
    return S_OK;
}

void KLibDisplayDx9::RestoreWindowForm(bool wasFullScreen) {
    // The form the current record describes, and the request taken back to
    // it: what is reported and saved is what is in force, and the next frame
    // does not try again.
    if (!wasFullScreen) platform::LeaveFullScreen(WindowHandle());
    KLibDisplayModeInfo inForce = m_current;
    if (inForce.width <= 0 || inForce.height <= 0) {
        // The set-up's switch: nothing was in force yet but the request's
        // window form.
        inForce = m_requested;
        inForce.fullScreen = wasFullScreen;
    }
    m_requested = inForce;
    SetUpWindowForm(inForce);
}

HRESULT KLibDisplayDx9::SetUpWindowForm(const KLibDisplayModeInfo& mode) {
    auto handle = WindowHandle();
    if (mode.fullScreen) {
        if (m_window) m_window->SetExStyle(kFullScreenExStyle, kFullScreenStyle);
        Pump();
        if (m_noResolutionChange) {
            // Desktop full screen in place of a maximised popup.
            platform::EnterDesktopFullScreen(handle);
            Pump();
        } else {
            platform::SetWindowPos(handle, platform::HWND_NOTOPMOST, 0, 0, mode.width, mode.height,
                                   platform::SWP_FRAMECHANGED);
        }
        return S_OK;
    }
    if (m_window) m_window->SetExStyle(m_savedExStyle, m_savedStyle | platform::WS_VISIBLE);
    Pump();
    if (m_window)
        if (KLibMenubar* menubar = m_window->GetMenubar()) menubar->ShowOnMainWindow(true);
    Pump();
    PlaceWindow(mode.windowWidth, mode.windowHeight, mode.windowX, mode.windowY);
    Pump();
    if (!m_presenter) return S_OK;
    platform::WindowRect client;
    if (!platform::GetClientRect(handle, &client)) client = {};
    DeviceLog().Printf("(%d,%d,%d,%d)", client.left, client.top, client.right, client.bottom);
    return m_presenter->ToWindow(mode.width, mode.height, mode.bitsPerPixel) ? S_OK : E_FAIL;
}

HRESULT KLibDisplayDx9::ChangeMode(const KLibDisplayModeInfo* newMode, const KLibDisplayModeInfo* oldMode) {
    if (!newMode || !oldMode) return E_FAIL;
    Invalidate(nullptr);
    const KLibDisplayModeInfo& next = *newMode;
    const bool switching = next.fullScreen != oldMode->fullScreen ||
                           (next.fullScreen && oldMode->fullScreen && next.bitsPerPixel != oldMode->bitsPerPixel);
    auto handle = WindowHandle();
    if (switching) {
        if (!next.fullScreen) {
            // Leaving SDL's full screen brings the desktop mode back; the
            // pauses give it time to settle. A window that was not in full
            // screen (the start in window mode) has nothing to wait for.
            const std::uint32_t pause = platform::IsFullScreen(handle) ? kWindowStepPauseMs : 0;
            platform::LeaveFullScreen(handle);
            if (!m_presenter) {
                PauseAndPump(pause);
            } else {
                for (std::int32_t attempt = 0; attempt < kToWindowAttempts; ++attempt) {
                    PauseAndPump(pause);
                    if (m_presenter->ToWindow(next.width, next.height, next.bitsPerPixel)) break;
                }
                PauseAndPump(pause);
            }
        } else if (m_noResolutionChange) {
            if (m_presenter) m_presenter->ToWindow(next.width, next.height, next.bitsPerPixel);
        } else if (FAILED(EnterExclusive(next))) {
            ReleasePresenterWithoutDevice();
            RestoreWindowForm(oldMode->fullScreen);
            ReleasePresenterWithoutDevice();
            return E_FAIL;
        }
    }
    const HRESULT result = SetUpWindowForm(next);
    ReleasePresenterWithoutDevice();
    return result;
}
