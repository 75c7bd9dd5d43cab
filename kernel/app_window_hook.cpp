// The application's hook on the main window: quit requests, screen-mode
// switches and the remembered window placement.
#include "device/display.h"
#include "device/input.h"
#include "device/menubar.h"
#include "kernel/app.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"

namespace {

constexpr char kQuitQuestion[] = "終了してもよろしいですか？";

// The four low bits of a system command are the system's own.
constexpr std::uintptr_t kSystemCommandMask = 0xFFF0;

// Windows reports F10 as a system key, so the system key messages are matched along with the plain
// ones, for the press and the release alike.
bool IsF10Message(UINT message, std::uintptr_t wParam) {
    return wParam == platform::VK_F10 && (message == platform::WM_KEYDOWN || message == platform::WM_KEYUP ||
                                          message == platform::WM_SYSKEYDOWN || message == platform::WM_SYSKEYUP);
}

}  // namespace

// Maximising and F11 do not switch the screen mode on the spot. They post a WM_COMMAND, which
// comes back through this method to OnCommand, where the calls to SetMode are. The switch
// therefore runs as a message of its own, after the one that asked for it has returned.
std::intptr_t KLibApp::OnWindowMessage(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam,
                                       KLibWindowCallbackInfo& info) {
    using namespace platform;
    if (IsF10Message(message, wParam)) {
        // No menu activation by F10.
        info.handled = true;
        return 0;
    }
    switch (message) {
    case WM_DESTROY:
        Quit(0);
        info.handled = true;
        return 0;
    case WM_MOVE:
        OnMove(window);
        return 0;
    case WM_SIZE:
        OnSize(window, wParam, lParam);
        return 0;
    case WM_CLOSE:
        // The window itself never goes on a close request.
        OnClose(window);
        info.handled = true;
        return 0;
    case WM_ENDSESSION:
        // A logout or a termination signal: the quit goes on without the
        // close's question, and what it saves is written.
        if (wParam) EndSession();
        // A zero wParam means that the session does not end after all. Nothing is shut down then,
        // but the message still counts as handled.
        info.handled = true;
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_F11) PostMessage(window, WM_COMMAND, kCommandToggleScreen, 0);
        return 0;
    case WM_SYSCOMMAND:
        return OnSysCommand(window, wParam, info);
    case WM_COMMAND:
        OnCommand(LoWord(wParam));
        return 0;
    default:
        return 0;
    }
}

bool KLibApp::IsWindowMode() {
    // Without a display the answer is false, the same as for full screen, so OnMove and OnSize
    // record nothing and a maximise request posts no switch.
    if (!m_display.IsValid()) return false;
    bool fullScreen = false;
    m_display->GetMode(nullptr, nullptr, nullptr, &fullScreen);
    return !fullScreen;
}

bool KLibApp::IsModeChangePending() {
    if (!m_display.IsValid()) return false;
    std::int32_t pending = 0;
    // A metric that cannot be read counts as no change pending, so OnCommand still goes on to
    // switch the mode.
    if (FAILED(m_display->GetMetric(kDisplayMetricModeChangePending, &pending, 0))) return false;
    return pending != 0;
}

bool KLibApp::IsNormalWindow(void* window) { return !platform::IsIconic(window) && !platform::IsZoomed(window); }

void KLibApp::OnMove(void* window) {
    // Full-screen, minimised and maximised positions are left out, so m_placement keeps the last
    // place of the normal window.
    if (!IsWindowMode() || !IsNormalWindow(window)) return;
    platform::WindowRect rect;
    if (!platform::GetWindowRect(window, &rect)) return;
    // The position is that of the whole window with its frame, while OnSize stores the size that
    // WM_SIZE carries, which is that of the client area.
    m_placement.x = rect.left;
    m_placement.y = rect.top;
}

void KLibApp::OnSize(void* window, std::uintptr_t kind, std::intptr_t lParam) {
    if (kind == platform::SIZE_MAXIMIZED) {
        // A maximised window asks for full screen instead.
        if (!IsModeChangePending() && IsWindowMode())
            platform::PostMessage(window, platform::WM_COMMAND, kCommandFullScreen32, 0);
        return;
    }
    if (kind == platform::SIZE_MINIMIZED) return;
    if (!IsWindowMode() || !IsNormalWindow(window)) return;
    // WM_SIZE packs the width in the low word and the height in the high word: 0x01E00280 gives
    // 640 by 480.
    m_placement.width = platform::LoWord(static_cast<std::uintptr_t>(lParam));
    m_placement.height = platform::HiWord(static_cast<std::uintptr_t>(lParam));
}

// Only the answer Cancel keeps the application running. With queryOnQuit unset or the session
// ending, no question is shown and Quit follows at once, so a logout does not wait for an answer.
void KLibApp::OnClose(void* window) {
    if (m_description.queryOnQuit && !IsSessionEnding()) {
        const platform::MessageBoxResult answer =
            platform::ShowMessageBox(window, m_description.title, kQuitQuestion, platform::MessageBoxButtons::OkCancel,
                                     platform::MessageBoxResult::Ok);
        if (answer == platform::MessageBoxResult::Cancel) return;
    }
    Quit(0);
}

std::intptr_t KLibApp::OnSysCommand(void* window, std::uintptr_t command, KLibWindowCallbackInfo& info) {
    // Without the mask, a command with system bits set would miss its case: 0xF032, sent by a
    // double click on the title bar, becomes 0xF030, which is SC_MAXIMIZE.
    switch (command & kSystemCommandMask) {
    case platform::SC_MAXIMIZE:
        if (IsWindowMode()) {
            platform::PostMessage(window, platform::WM_COMMAND, kCommandFullScreen32, 0);
            info.handled = true;
        }
        return 0;
    case platform::SC_KEYMENU:
        if (m_window.IsValid())
            if (KLibMenubar* menubar = m_window->GetMenubar()) menubar->ShowOnMainWindow(true);
        return 0;
    case platform::SC_SCREENSAVE:
    case platform::SC_MONITORPOWER:
        // Only with blockScreenSaver set is the command marked handled and answered with 1;
        // otherwise it passes through untouched.
        if (!m_description.blockScreenSaver) return 0;
        info.handled = true;
        return 1;
    default:
        return 0;
    }
}

void KLibApp::OnCommand(std::uint16_t command) {
    // This comes before the checks below, so input is suppressed even for a command that then
    // changes nothing.
    if (m_input.IsValid()) m_input->Suppress();
    // A command that arrives during a mode change is dropped, not kept for later.
    if (!m_display.IsValid() || IsModeChangePending()) return;
    const std::int32_t width = m_description.logicalWidth;
    const std::int32_t height = m_description.logicalHeight;
    switch (command) {
    case kCommandFullScreen16:
        m_display->SetMode(width, height, 16, true);
        break;
    case kCommandFullScreen32:
        m_display->SetMode(width, height, 32, true);
        break;
    case kCommandWindow:
        m_display->SetMode(width, height, 32, false);
        break;
    case kCommandToggleScreen:
        if (IsWindowMode())
            m_display->SetMode(width, height, 32, true);
        else
            m_display->SetMode(width, height, 0, false);
        break;
    default:
        break;
    }
}
