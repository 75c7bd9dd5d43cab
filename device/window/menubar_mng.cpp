/*
 * Decides on every Exec whether the main window's menu bar is wanted and turns a wish that has
 * lasted long enough into a Show call on the bar. Window mode always wants it, while full screen
 * asks the band test with freshly read cursor facts. The phase timer carries the wish from one
 * frame to the next, and the window's real menu tells whether the bar is up.
 */
#include "device/window/menubar_mng.h"

#include <algorithm>
#include <cstdint>

#include "device/display.h"
#include "device/input.h"
#include "device/menubar.h"
#include "kernel/frame_activity.h"
#include "kernel/if_singleton.h"
#include "platform/window/cursor.h"
#include "platform/window/window_geometry.h"

namespace {

ref_ptr<IKWindow> MainWindow() {
    ref_ptr<IKWindow> window;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->QueryInstance(IID_IKWindow, window.GetOutAddress()))) window.Reset();
    return window;
}

// Without a display the mode counts as full screen.
bool IsFullScreen() {
    IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
    bool fullScreen = true;
    if (display) display->GetMode(nullptr, nullptr, nullptr, &fullScreen);
    return fullScreen;
}

// The screen pair has to be stored first, because ScreenToClient rewrites the same point in place.
KLibMenubarCursorFacts CursorFacts(KLibMenubar& menubar, void* window, bool shown) {
    KLibMenubarCursorFacts facts;
    platform::WindowPoint cursor;
    platform::GetCursorPos(&cursor);
    facts.screenX = cursor.x;
    facts.screenY = cursor.y;
    platform::ScreenToClient(window, &cursor);
    facts.clientX = cursor.x;
    facts.clientY = cursor.y;
    platform::WindowRect client;
    if (platform::GetClientRect(window, &client)) facts.clientWidth = client.right - client.left;
    facts.barShown = shown;
    menubar.GetBarInfo(facts.info);
    return facts;
}

}  // namespace

// Running phases feel new delays at once, since UpdatePopup compares elapsed time with the current
// values.
void KLibMenubarMng::SetPopupDelays(std::int32_t showDelayMs, std::int32_t hideDelayMs) {
    m_showDelay = showDelayMs;
    m_hideDelay = hideDelayMs;
}

void KLibMenubarMng::Exec() {
    ref_ptr<IKWindow> window = MainWindow();
    KLibMenubar* menubar = window.IsValid() ? window->GetMenubar() : nullptr;
    void* handle = window.IsValid() ? window->GetHandle() : nullptr;
    if (!menubar || !handle) return;
    const bool shown = platform::GetMenu(handle) != nullptr;
    if (!IsFullScreen()) {
        UpdatePopup(true, *menubar, handle, shown);
        return;
    }
    const bool inBand = IsMenubarCursorInBand(CursorFacts(*menubar, handle, shown), m_band);
    if (inBand)
        if (IKInput* input = KLibIfSingleton<IKInput>::Get(IID_IKInput)) input->Suppress();
    UpdatePopup(inBand, *menubar, handle, shown);
}

void KLibMenubarMng::UpdatePopup(bool wanted, KLibMenubar& menubar, void* window, bool shown) {
    const std::int32_t phase = wanted ? 1 : 0;
    // The frame on which the wish changes only restarts the timer, so a cursor that merely crosses
    // the band never flips the bar.
    if (m_phase.GetState() != phase) {
        m_phase.Reset(0, phase);
        return;
    }
    const auto elapsed = static_cast<std::int32_t>(m_phase.GetTime());
    // Both comparisons are strict: with a delay of 150, 150 ms is still too early and 151 shows
    // the bar. The + 1 below matches this: at 40 ms elapsed a frame is asked for in 111 ms, which
    // lands on 151.
    if (wanted && elapsed > m_showDelay)
        menubar.Show(true, window);
    else if (!wanted && elapsed > m_hideDelay && shown)
        menubar.Show(false, window);
    else if (wanted != shown)
        // The bar shows or hides once its delay has passed: a frame then.
        frame_activity::NoteDueIn(static_cast<std::uint32_t>(
            std::min<std::int64_t>(std::int64_t{wanted ? m_showDelay : m_hideDelay} - elapsed + 1, INT32_MAX)));
}
