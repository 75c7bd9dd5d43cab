#include "platform/message_boxes/modal_box.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/system/frame_timing.h"
#include "platform/window/message_queue.h"
#include "platform/present/presenter.h"
#include "platform/ui/ui_layer.h"
#include "platform/ui/ui_message_box.h"
#include "platform/window/window_geometry.h"
#include "platform/window/sdl_setup.h"
#include "platform/window/window_rect.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

// Above every other UI element of the window.
constexpr int kModalBoxZOrder = 1000;
// The loop wakes at least this often even when nothing arrives.
constexpr std::uint32_t kModalWaitSliceMs = 250;
// The screen a box of its own window is laid out for where the displays
// cannot be read.
constexpr std::int32_t kOwnBoxScreenWidth = 1024;
constexpr std::int32_t kOwnBoxScreenHeight = 768;

struct OpenBoxes {
    std::mutex mutex;
    std::map<HWND, int> byOwner;
    int total = 0;
};

OpenBoxes& TheOpenBoxes() {
    static OpenBoxes boxes;
    return boxes;
}

// Counts the box as open for its life.
class OpenBox {
public:
    explicit OpenBox(HWND owner) : m_owner(owner) {
        OpenBoxes& boxes = TheOpenBoxes();
        std::lock_guard lock(boxes.mutex);
        ++boxes.byOwner[owner];
        ++boxes.total;
    }
    ~OpenBox() {
        OpenBoxes& boxes = TheOpenBoxes();
        std::lock_guard lock(boxes.mutex);
        if (--boxes.byOwner[m_owner] == 0) boxes.byOwner.erase(m_owner);
        --boxes.total;
    }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;

private:
    HWND m_owner;
};

bool IsModalKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

bool IsPointerMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL; }

bool IsInputMessage(UINT message) {
    return IsModalKeyMessage(message) || IsPointerMessage(message) || message == WM_CHAR || message == WM_SETCURSOR;
}

// Pointer messages carry client coordinates (the wheel's, screen ones); the
// UI takes window coordinates.
WindowPoint WindowPointOf(const Message& message, std::int32_t stripHeight) {
    WindowPoint point{SignedLoWord(static_cast<std::uintptr_t>(message.lParam)),
                      SignedHiWord(static_cast<std::uintptr_t>(message.lParam))};
    if (message.message == WM_MOUSEWHEEL) ScreenToClient(message.window, &point);
    return {point.x, point.y + stripHeight};
}

UiPointerEvent PointerEventOf(const Message& message, std::int32_t stripHeight) {
    UiPointerEvent event;
    event.at = WindowPointOf(message, stripHeight);
    switch (message.message) {
    case WM_MOUSEMOVE: event.kind = UiPointerEvent::Kind::Move; break;
    case WM_MOUSEWHEEL:
        event.kind = UiPointerEvent::Kind::Wheel;
        event.wheelNotches = SignedHiWord(message.wParam) / WHEEL_DELTA;
        break;
    default: {
        const UINT offset = message.message - WM_LBUTTONDOWN;  // three per button
        event.button = static_cast<int>(offset / 3);
        const UINT action = offset % 3;
        event.kind = action == 1 ? UiPointerEvent::Kind::Up : UiPointerEvent::Kind::Down;
        event.clicks = action == 2 ? 2 : 1;
        break;
    }
    }
    return event;
}

std::uint8_t ButtonKeyOf(int button) { return button == 0 ? VK_LBUTTON : button == 1 ? VK_RBUTTON : VK_MBUTTON; }

// Input that was queued for the window before its box opened goes to the
// box, as it would have had it come later: never to the window, and never
// read as down afterwards.
void RouteQueuedInput(const Message& message) {
    std::shared_ptr<UiLayer> layer = detail::UiLayerOf(message.window);
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(message.window);
    if (!layer || !state) return;
    if (IsModalKeyMessage(message.message)) {
        UiKeyEvent key;
        key.virtualKey = static_cast<std::uint8_t>(message.wParam);
        key.down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
        key.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        key.control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        key.alt = (static_cast<std::uint32_t>(message.lParam) & (1u << 29)) != 0;
        detail::ForgetKeyPress(key.virtualKey);
        layer->RouteKey(key);
        return;
    }
    if (!IsPointerMessage(message.message)) return;
    const UiPointerEvent event = PointerEventOf(message, state->stripHeight);
    if (event.kind == UiPointerEvent::Kind::Down || event.kind == UiPointerEvent::Kind::Up)
        detail::ForgetKeyPress(ButtonKeyOf(event.button));
    layer->RoutePointer(event);
}

void Present(HWND owner, const WindowRect* area) {
    if (Presenter* presenter = GetPresenter(owner)) presenter->Recompose(area);
}

// Serves the queue until it is empty or the box has its answer. A WM_QUIT
// ends the box and is kept for the caller to post again.
void ServeMessages(HWND owner, MessageBoxElement& box, bool& quit, int& quitCode, bool& repaint) {
    Message message;
    while (!box.Answer() && PeekMessage(message, nullptr, true)) {
        if (message.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(message.wParam);
            box.SetAnswer(box.QuitAnswer());
            return;
        }
        if (IsInputMessage(message.message) && message.window && detail::HasModalBox(message.window)) {
            RouteQueuedInput(message);
            continue;
        }
        TranslateMessage(message);
        DispatchMessage(message);
        if (message.message == WM_PAINT && message.window == owner) repaint = true;
    }
}

}  // namespace

bool CanDrawMessageBox(void* owner, bool withoutScreen) {
    if (!owner || !IsWindow(owner)) return false;
    return withoutScreen || !detail::IsHeadlessVideo();
}

namespace {

// The box's nested loop. closeAnswers: the owner is the box's own window, and
// a close request to it answers the box.
MessageBoxResult RunBox(HWND owner, const MessageBoxRequest& request, bool closeAnswers) {
    std::shared_ptr<UiLayer> layer = detail::UiLayerOf(owner);
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(owner);
    if (!layer || !state) return request.defaultButton;
    auto box = std::make_shared<MessageBoxElement>(request, state->width, state->height, state->stripHeight);
    bool quit = false;
    int quitCode = 0;
    {
        OpenBox open(owner);
        layer->Add(box, box->Placement(), kModalBoxZOrder, true);
        Present(owner, &box->Placement());
        Event never(false);
        while (!box->Answer()) {
            bool repaint = false;
            ServeMessages(owner, *box, quit, quitCode, repaint);
            if (closeAnswers && !box->Answer() && detail::TakePendingCloseOf(owner)) box->SetAnswer(box->QuitAnswer());
            // Once the session ends nobody is left to answer.
            if (!box->Answer() && IsSessionEnding()) box->SetAnswer(box->QuitAnswer());
            if (box->Answer() || !IsWindow(owner)) break;
            // The box changed, or the window was uncovered: show it again.
            if (repaint) Present(owner, nullptr);
            MsgWaitForMultipleObjects(never, kModalWaitSliceMs, QS_ALLEVENTS);
        }
        if (IsWindow(owner)) {
            const WindowRect area = box->Placement();
            layer->Remove(box.get());
            Present(owner, &area);
        }
    }
    if (quit) PostQuitMessage(quitCode);
    if (detail::OpenModalBoxes() == 0) detail::DeliverPendingClose();
    return box->Answer().value_or(request.defaultButton);
}

// The newest box of its own window still open (main thread).
HWND g_ownBoxWindow = nullptr;

// Where a box of its own window would sit: the first display's area.
WindowRect ScreenForOwnBox() {
    const std::vector<WindowRect> displays = DisplayBounds();
    if (!displays.empty() && !IsEmptyRect(displays.front())) return displays.front();
    return {0, 0, kOwnBoxScreenWidth, kOwnBoxScreenHeight};
}

// The own window's procedure: what a window does by default, except that a
// close request waits for the box (which answers it) instead of destroying
// the window under it.
LRESULT OwnBoxWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) return 0;
    return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

MessageBoxResult RunModalMessageBox(void* owner, const MessageBoxRequest& request) {
    return RunBox(owner, request, false);
}

std::optional<MessageBoxResult> RunMessageBoxInOwnWindow(const MessageBoxRequest& request, bool withoutScreen) {
    if (!StartSdl() || !IsSdlThread()) return std::nullopt;
    if (!withoutScreen && (!HasDisplay() || detail::IsHeadlessVideo())) return std::nullopt;
    const WindowRect screen = ScreenForOwnBox();
    const std::int32_t screenWidth = screen.right - screen.left;
    const std::int32_t screenHeight = screen.bottom - screen.top;
    const WindowRect size = MessageBoxElement(request, screenWidth, screenHeight, 0).Placement();
    const std::int32_t width = size.right - size.left;
    const std::int32_t height = size.bottom - size.top;
    HWND window = CreateNativeWindow(request.caption, WS_CAPTION | WS_VISIBLE, screen.left + (screenWidth - width) / 2,
                                     screen.top + (screenHeight - height) / 2, width, height,
                                     &OwnBoxWindowProcedure);
    if (!window) return std::nullopt;
    const HWND outer = std::exchange(g_ownBoxWindow, window);
    // Over every other window, a full-screen game's included, and given
    // the keyboard.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
    const MessageBoxResult answer = RunBox(window, request, true);
    g_ownBoxWindow = outer;
    DestroyWindow(window);
    return answer;
}

HWND OwnBoxWindowForTesting() { return g_ownBoxWindow; }

namespace detail {

int OpenModalBoxes() {
    OpenBoxes& boxes = TheOpenBoxes();
    std::lock_guard lock(boxes.mutex);
    return boxes.total;
}

bool HasModalBox(HWND window) {
    OpenBoxes& boxes = TheOpenBoxes();
    std::lock_guard lock(boxes.mutex);
    return boxes.byOwner.contains(window);
}

}  // namespace detail
}  // namespace platform
