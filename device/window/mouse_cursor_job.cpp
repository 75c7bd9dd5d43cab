// The cursor's idle hiding.
#include "device/window/mouse.h"
#include "platform/window/cursor.h"

namespace {

// After the idle time the cursor blinks (shown 150 ms, hidden 150 ms) for
// 600 ms, then stays hidden until the mouse moves.
constexpr std::uint32_t kBlinkMs = 600;
constexpr std::uint32_t kBlinkPhaseMs = 150;

bool ShownAfter(std::uint32_t elapsed, std::int32_t idleTime) {
    if (idleTime < 1) return true;
    const auto idle = static_cast<std::uint32_t>(idleTime);
    if (elapsed <= idle) return true;
    const std::uint32_t blink = elapsed - idle;
    if (blink >= kBlinkMs) return false;
    return (blink / kBlinkPhaseMs) % 2 == 0;
}

}  // namespace

void KLibMouse::MouseMng::Exec() {
    if (!m_owner) return;
    if (m_owner->HasMoved()) m_idleTimer.Reset();
    ShowSystemCursor(ShownAfter(m_idleTimer.GetTime(), m_idleTime));
}

void KLibMouse::MouseMng::OnActivate() { m_idleTimer.Reset(); }

void KLibMouse::MouseMng::SetIdleTime(std::int32_t milliseconds) {
    if (milliseconds == m_idleTime) return;
    m_idleTime = milliseconds;
    m_idleTimer.Reset();
}

void KLibMouse::MouseMng::ShowSystemCursor(bool show) {
    if (show == m_shown) return;
    m_shown = show;
    // The display count is shared: step it until it says what we want.
    if (show) {
        while (platform::ShowCursor(true) < 0) {
        }
    } else {
        while (platform::ShowCursor(false) >= 0) {
        }
    }
}
