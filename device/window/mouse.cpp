#include "device/window/mouse.h"

#include <algorithm>

#include "kernel/callback.h"
#include "kernel/frame_activity.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/window/cursor.h"
#include "platform/present/gdi_object.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_geometry.h"

namespace {

// The touch release: a window timer of its own, 100 ms after a finger lifts.
constexpr std::uintptr_t kTouchReleaseTimer = 11;
constexpr std::uint32_t kTouchReleaseDelayMs = 100;

constexpr std::uint32_t kTouchBit = 0x80;

constexpr std::int32_t kGlideMs = 200;
constexpr float kGlideCurve = 0.000025f;

constexpr int kButtons = 3;

// Its own procedure, never one taken from data: kills its timer and posts
// the release, which carries no touch information and so reads as a mouse
// release.
void TouchReleaseTimer(platform::HWND window, UINT, std::uintptr_t id, std::uint32_t) {
    platform::KillTimer(window, id);
    platform::PostMessage(window, platform::WM_LBUTTONUP, 0, 0);
}

bool SamePoint(const KLibPoint& a, const KLibPoint& b) { return a.x == b.x && a.y == b.y; }

KLibPoint CursorPosition() {
    platform::WindowPoint point;
    platform::GetCursorPos(&point);
    return {point.x, point.y};
}

// One axis of the glide: from start towards target by k, truncated.
std::int32_t GlideAxis(std::int32_t start, std::int32_t target, float k) {
    if (start == target) return target;
    return static_cast<std::int32_t>((1.0f - k) * static_cast<float>(start) + k * static_cast<float>(target));
}

// A logical coordinate into the view: view.first + view extent × (value −
// logical first) ÷ logical extent, truncated; unmapped when the logical
// extent is empty.
std::int32_t ToView(std::int32_t value, std::int32_t viewFirst, std::int32_t viewExtent, std::int32_t logicalFirst,
                    std::int32_t logicalExtent) {
    if (logicalExtent == 0) return value;
    const std::int64_t offset = static_cast<std::int64_t>(value) - logicalFirst;
    const std::int64_t scaled = static_cast<std::int64_t>(viewExtent) * offset;
    return static_cast<std::int32_t>(viewFirst + scaled / logicalExtent);
}

std::int32_t ToLogical(std::int32_t value, std::int32_t viewFirst, std::int32_t viewExtent, std::int32_t logicalFirst,
                       std::int32_t logicalExtent) {
    if (viewExtent == 0) return value;
    const float mapped = static_cast<float>(value - viewFirst) / static_cast<float>(viewExtent) *
                             static_cast<float>(logicalExtent) +
                         static_cast<float>(logicalFirst);
    return static_cast<std::int32_t>(mapped);
}

bool InsideVirtualScreen(const platform::WindowPoint& point) {
    std::int32_t left = platform::GetSystemMetrics(platform::SM_XVIRTUALSCREEN);
    std::int32_t top = platform::GetSystemMetrics(platform::SM_YVIRTUALSCREEN);
    std::int32_t width = platform::GetSystemMetrics(platform::SM_CXVIRTUALSCREEN);
    std::int32_t height = platform::GetSystemMetrics(platform::SM_CYVIRTUALSCREEN);
    if (width == 0 || height == 0) {
        left = 0;
        top = 0;
        width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
        height = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    }
    return point.x >= left && point.y >= top && point.x < left + width && point.y < top + height;
}

}  // namespace

KLibMouse::KLibMouse(IKWindow* window) {
    SetWindow(window);
    m_cursor = CursorPosition();
    m_glideStart = m_cursor;
    m_cursorJob = ref_ptr<MouseMng>::New(this);
    // Without a root job (tests) the job is made but nothing runs it.
    IKInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<KLibRootJob> root;
    if (mng && SUCCEEDED(mng->QueryInstance(IID_KLibRootJob, root.GetOutAddress())) && root.IsValid())
        root->AddChild(m_cursorJob.Get(), 0);
}

KLibMouse::~KLibMouse() {
    SetGdiObject(nullptr);
    SetWindow(nullptr);
    // The job may outlive the service in the tree; it must not reach it.
    m_cursorJob->Orphan();
    if (m_cursorJob->HasParent()) m_cursorJob->Detach();
}

HRESULT KLibMouse::SetWindow(IKWindow* window) {
    // The earlier hook leaves the earlier window before it is dropped, so no
    // window keeps a hook that reaches a service gone.
    if (m_window.IsValid() && m_hook.IsValid()) m_window->RemoveHook(m_hook.Get());
    m_hook.Reset();
    m_window.ResetCom(window);
    if (window) {
        m_hook = MakeCallback(this, &KLibMouse::OnWindowMessage);
        window->AddHook(m_hook.Get());
    }
    return S_OK;
}

bool KLibMouse::SetGdiObject(void* object) {
    if (m_gdiObject && m_gdiObject != object) platform::DeleteObject(static_cast<platform::HGDIOBJ>(m_gdiObject));
    m_gdiObject = object;
    return true;
}

bool KLibMouse::SetEnabled(bool enabled) {
    m_enabled = enabled;
    return enabled;
}

bool KLibMouse::SetTouchSupport(bool enabled) {
    m_touchSupport = enabled;
    return enabled;
}

void* KLibMouse::Handle() const { return m_window.IsValid() ? m_window->GetHandle() : nullptr; }

std::uint32_t KLibMouse::GetButton(std::int32_t button) {
    if (m_suppressed || button < 0 || button >= kButtons) return 0;
    return m_frameBits[static_cast<std::size_t>(button)];
}

bool KLibMouse::HasMoved() { return !SamePoint(m_cursor, m_previousCursor); }

void KLibMouse::SetRects(const KLibRect* view, const KLibRect* logical) {
    if (!view || !logical) return;
    m_view = *view;
    m_logical = *logical;
    m_mapping = true;
}

void KLibMouse::SetCursorAutoHide(std::int32_t milliseconds) { m_cursorJob->SetIdleTime(milliseconds); }

void KLibMouse::ResetCursorIdle() { m_cursorJob->RestartIdleTimer(); }

// --- The hook ---

void KLibMouse::Queue(Button& pending, std::uint32_t event, bool pressedAfter) {
    if (pending.waitingCount == kMostWaiting) {
        // Frames held far longer than a player clicks: the two oldest go.
        // Each entry turns held into not held or back, so what the frames
        // see still alternates.
        std::copy(pending.waiting.begin() + 2, pending.waiting.end(), pending.waiting.begin());
        pending.waitingCount -= 2;
    }
    pending.waiting[pending.waitingCount++] = {event, pressedAfter};
}

KLibMouse::Transition KLibMouse::NextTransition(Button& pending) {
    const Transition next = pending.waiting[0];
    std::copy(pending.waiting.begin() + 1, pending.waiting.begin() + static_cast<std::ptrdiff_t>(pending.waitingCount),
              pending.waiting.begin());
    --pending.waitingCount;
    return next;
}

// event: kMouseWentDown, or kMouseDoubleClick (which carries no device kind).
void KLibMouse::Press(int button, std::uint32_t kind, std::uint32_t event) {
    Button& pending = m_pending[static_cast<std::size_t>(button)];
    if (pending.livePressed) {
        // A second press without a release between: the release was lost.
        platform::ReleaseCapture();
        CancelAll();
        return;
    }
    if (void* window = Handle()) platform::SetCapture(window);
    pending.liveKind = kind;
    pending.livePressed = true;
    Queue(pending, kind | event, true);
}

void KLibMouse::Release(int button) {
    Button& pending = m_pending[static_cast<std::size_t>(button)];
    if (!pending.livePressed) return;
    pending.livePressed = false;
    Queue(pending, pending.liveKind | kMouseWentUp, false);
    // Giving up the capture cancels any other button still held.
    platform::ReleaseCapture();
}

void KLibMouse::CancelAll() {
    for (Button& pending : m_pending) {
        if (!pending.livePressed) continue;
        pending.livePressed = false;
        pending.liveKind = 0;
        Queue(pending, kMouseCancelled, false);
    }
}

void KLibMouse::DropWaiting() {
    bool captured = false;
    for (Button& pending : m_pending) {
        pending.waitingCount = 0;
        captured = captured || pending.livePressed;
        pending.livePressed = false;
        pending.liveKind = 0;
        if (pending.pressed) Queue(pending, kMouseCancelled, false);
    }
    if (captured) platform::ReleaseCapture();
}

void KLibMouse::OnLeftButtonUp(bool touch) {
    if (!touch) {
        Release(0);
        return;
    }
    // A finger that lifts without having moved: the press now, the release
    // when the timer posts it.
    Press(0, kMouseFromTouch, kMouseWentDown);
    if (void* window = Handle())
        platform::SetTimer(window, kTouchReleaseTimer, kTouchReleaseDelayMs, &TouchReleaseTimer);
}

std::intptr_t KLibMouse::OnWindowMessage(void*, UINT message, std::uintptr_t wParam, std::intptr_t,
                                         KLibWindowCallbackInfo&) {
    if (message == platform::WM_ENABLE && wParam == 0) DropWaiting();
    if (message < platform::WM_MOUSEMOVE || message > platform::WM_CAPTURECHANGED) return 0;
    const std::uint32_t extra = platform::GetMessageExtraInfo();
    const bool penOrTouch = m_touchSupport && (extra & platform::kPenSignatureMask) == platform::kPenSignatureMask;
    const bool touch = penOrTouch && (extra & kTouchBit) != 0;
    const bool pen = penOrTouch && !touch;
    switch (message) {
    case platform::WM_MOUSEMOVE:
        if (touch && (wParam & platform::MK_LBUTTON) && !m_pending[0].livePressed)
            Press(0, kMouseFromTouch, kMouseWentDown);
        break;
    case platform::WM_LBUTTONDOWN:
        if (!touch) Press(0, pen ? kMouseFromPen : kMouseFromMouse, kMouseWentDown);
        break;
    case platform::WM_LBUTTONUP: OnLeftButtonUp(touch); break;
    case platform::WM_LBUTTONDBLCLK: Press(0, 0, kMouseDoubleClick); break;
    case platform::WM_RBUTTONDOWN: Press(1, kMouseFromMouse, kMouseWentDown); break;
    case platform::WM_RBUTTONUP: Release(1); break;
    case platform::WM_RBUTTONDBLCLK: Press(1, 0, kMouseDoubleClick); break;
    case platform::WM_MBUTTONDOWN: Press(2, kMouseFromMouse, kMouseWentDown); break;
    case platform::WM_MBUTTONUP: Release(2); break;
    case platform::WM_MBUTTONDBLCLK: Press(2, 0, kMouseDoubleClick); break;
    case platform::WM_MOUSEWHEEL: m_wheelAccumulator += platform::SignedHiWord(wParam); break;
    case platform::WM_CAPTURECHANGED: CancelAll(); break;
    default: break;
    }
    return 0;
}

// --- The frame ---

void KLibMouse::Update(bool) {
    m_suppressed = false;
    bool moreWaiting = false;
    for (std::size_t b = 0; b < m_frameBits.size(); ++b) {
        Button& pending = m_pending[b];
        std::uint32_t event = 0;
        if (pending.waitingCount > 0) {
            const Transition next = NextTransition(pending);
            event = next.bits & ~kMouseDeviceKind;
            pending.kind = next.bits & kMouseDeviceKind;
            pending.pressed = next.pressedAfter;
        }
        m_frameBits[b] = pending.kind | event | (pending.pressed ? kMouseHeld : 0);
        moreWaiting = moreWaiting || pending.waitingCount > 0;
    }
    // What came in meanwhile goes on at the normal pacing, not an idle one.
    if (moreWaiting) frame_activity::NoteBusy();
    // This frame's movement only: every reader takes it as such.
    m_frameWheel = m_wheelAccumulator;
    m_wheelAccumulator = 0;

    m_previousCursor = m_cursor;
    if (m_forceMoved) m_previousCursor.x += 1;
    if (!m_gliding) {
        const KLibPoint now = CursorPosition();
        if (!SamePoint(now, m_cursor)) {
            m_cursor = now;
            m_glideStart = now;
        }
    } else {
        UpdateGlide();
    }
    m_forceMoved = false;
}

void KLibMouse::UpdateGlide() {
    const KLibPoint now = CursorPosition();
    if (!SamePoint(now, m_glidePosition)) {
        // The player moved the mouse (or the pointer could not be moved).
        m_gliding = false;
        return;
    }
    const std::int32_t t = std::clamp(static_cast<std::int32_t>(m_glideTimer.GetTime()), 0, kGlideMs);
    KLibPoint point = m_cursor;
    if (t < kGlideMs) {
        const float d = static_cast<float>(t - kGlideMs);
        const float k = 1.0f - d * d * kGlideCurve;
        point = {GlideAxis(m_glideStart.x, m_cursor.x, k), GlideAxis(m_glideStart.y, m_cursor.y, k)};
    }
    platform::SetCursorPos(point.x, point.y);
    m_glidePosition = point;
    if (t >= kGlideMs)
        m_gliding = false;
    else
        frame_activity::NoteBusy();  // the pointer moves every frame of the glide
}

HRESULT KLibMouse::SetPos(std::int32_t x, std::int32_t y, bool smooth) {
    if (m_mapping) {
        x = ToView(x, m_view.left, m_view.right - m_view.left, m_logical.left, m_logical.right - m_logical.left);
        y = ToView(y, m_view.top, m_view.bottom - m_view.top, m_logical.top, m_logical.bottom - m_logical.top);
    }
    void* window = Handle();
    if (!window || HasMoved()) return S_OK;
    platform::WindowRect client;
    if (!platform::GetClientRect(window, &client)) return S_OK;
    if (x < 0 || y < 0 || x >= client.right || y >= client.bottom) return S_OK;
    platform::WindowPoint screen{x, y};
    platform::ClientToScreen(window, &screen);
    if (!InsideVirtualScreen(screen)) return S_OK;
    const KLibPoint target{screen.x, screen.y};
    if (SamePoint(target, m_cursor)) return S_OK;

    m_glideStart = m_cursor;
    m_cursor = target;
    m_previousCursor = target;
    m_glidePosition = m_glideStart;
    m_gliding = smooth;
    if (smooth)
        m_glidePosition = CursorPosition();
    else
        platform::SetCursorPos(target.x, target.y);
    m_glideTimer.Reset();
    return S_OK;
}

const KLibPoint* KLibMouse::GetPos() {
    void* window = Handle();
    if (!window) {
        m_result = {};
        return &m_result;
    }
    platform::WindowPoint client{m_cursor.x, m_cursor.y};
    platform::ScreenToClient(window, &client);
    m_result = {client.x, client.y};
    if (m_mapping) {
        m_result.x = ToLogical(client.x, m_view.left, m_view.right - m_view.left, m_logical.left,
                               m_logical.right - m_logical.left);
        m_result.y = ToLogical(client.y, m_view.top, m_view.bottom - m_view.top, m_logical.top,
                               m_logical.bottom - m_logical.top);
    }
    return &m_result;
}
