// The modal menu loop, the Windows way: entering it sends WM_ENTERMENULOOP;
// while it runs no engine frame runs, window timers, paint and posted
// messages keep being dispatched, input goes to the menus, and the last
// picture is shown with the menus over it; leaving it closes every
// drop-down and sends WM_EXITMENULOOP; a chosen command is then posted as
// WM_COMMAND (low word the identifier, high word 0, lParam 0).
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/system/clock.h"
#include "platform/menus/menu_bar.h"
#include "platform/menus/menu_bar_internal.h"
#include "platform/menus/menu_elements.h"
#include "platform/window/message_queue.h"
#include "platform/present/presenter.h"
#include "platform/ui/ui_layer.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

// Above the strip; the loop's sink above the drop-downs; message boxes
// (a timer hook may show one meanwhile) above all of them.
constexpr int kDropDownZOrder = 200;
constexpr int kSinkZOrder = 500;
// The loop wakes at least this often even when nothing arrives.
constexpr std::uint32_t kWaitSliceMs = 250;

// EndMenu's request, seen by every running loop.
std::uint64_t& EndRequests() {
    static std::uint64_t requests = 0;
    return requests;
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ||
           message == WM_CHAR || message == WM_SYSCHAR;
}

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL; }

// A press on the strip asks for the loop with a posted message; one that
// comes while the loop runs is a press like any other.
bool IsStripPress(const Message& message) {
    return message.message == WM_SYSCOMMAND && (message.wParam & 0xFFF0) == SC_MOUSEMENU;
}

bool IsInput(const Message& message) {
    return IsKeyMessage(message.message) || IsMouseMessage(message.message) || IsStripPress(message);
}

class MenuLoop {
public:
    MenuLoop(HWND window, std::shared_ptr<detail::MenuBarState> bar, std::shared_ptr<UiLayer> layer,
             std::shared_ptr<detail::WindowState> state, MenuRecord record)
        : m_window(window),
          m_bar(std::move(bar)),
          m_layer(std::move(layer)),
          m_state(std::move(state)),
          m_tracker(std::move(record), m_bar->layout, WindowRect{0, 0, m_state->width, m_state->height},
                    detail::MenuTextWidthOf) {}

    MenuTracker& Tracker() { return m_tracker; }

    void Run() {
        const std::uint64_t endRequests = EndRequests();
        m_bar->loop = &m_tracker;
        m_bar->f10Down = false;
        SendMessage(m_window, WM_ENTERMENULOOP, 0, 0);
        m_sink = std::make_shared<MenuLoopSink>([this](const UiKeyEvent& event) { OnKey(event); },
                                                [this](const UiPointerEvent& event) { OnPointer(event); });
        m_layer->Add(m_sink, {}, kSinkZOrder, true);
        Sync();
        bool quit = false;
        int quitCode = 0;
        Event never(false);
        while (Runs() && IsWindow(m_window)) {
            bool repaint = false;
            ServeMessages(quit, quitCode, repaint);
            // Nothing is chosen once the session ends.
            if (EndRequests() != endRequests || IsSessionEnding()) End();
            m_tracker.OnTime(TickMilliseconds());
            Sync();
            if (repaint) Present(nullptr);
            if (!Runs() || !IsWindow(m_window)) break;
            MsgWaitForMultipleObjects(never, WaitTime(), QS_ALLEVENTS);
        }
        m_tracker.End();
        Close();
        if (quit) PostQuitMessage(quitCode);
        if (!IsWindow(m_window)) return;
        SendMessage(m_window, WM_EXITMENULOOP, 0, 0);
        if (const std::optional<UINT> chosen = m_tracker.Chosen())
            PostMessage(m_window, WM_COMMAND, MakeWParam(static_cast<std::int32_t>(*chosen), 0), 0);
    }

private:
    // The loop goes on until the tracker is done and a press that ended it
    // has been released: that press was the menus' and so is its release.
    bool Runs() const { return !m_tracker.Ended() || m_awaitRelease; }

    void End() {
        m_tracker.End();
        m_awaitRelease = false;
    }

    void KeyDown(std::uint8_t virtualKey) {
        m_awaitRelease = false;
        m_tracker.OnKeyDown(virtualKey);
        if (virtualKey == VK_MENU && m_tracker.Ended()) m_bar->altEndedLoop = true;
    }

    void PointerDown(std::int32_t x, std::int32_t y) {
        if (m_tracker.Ended()) return;
        m_tracker.OnPointerDown(x, y, TickMilliseconds());
        if (m_tracker.Ended()) m_awaitRelease = true;
    }

    void PointerUp(std::int32_t x, std::int32_t y) {
        if (m_awaitRelease) {
            m_awaitRelease = false;
            return;
        }
        m_tracker.OnPointerUp(x, y);
    }

    // Until the tracker's next deadline (a submenu the pointer rests on),
    // at most a slice.
    std::uint32_t WaitTime() const {
        const std::optional<std::uint32_t> deadline = m_tracker.NextDeadline();
        if (!deadline) return kWaitSliceMs;
        const auto left = static_cast<std::int32_t>(*deadline - TickMilliseconds());
        return left <= 0 ? 0 : std::min(static_cast<std::uint32_t>(left), kWaitSliceMs);
    }

    // Serves the queue until it is empty or the loop is over: input for the
    // window goes to the menus, everything else to the window as usual.
    void ServeMessages(bool& quit, int& quitCode, bool& repaint) {
        Message message;
        while (Runs() && PeekMessage(message, nullptr, true)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(message.wParam);
                End();
                return;
            }
            if (message.window == m_window && IsInput(message)) {
                TakeInput(message);
                Sync();
                continue;
            }
            TranslateMessage(message);
            DispatchMessage(message);
            if (message.message == WM_PAINT && message.window == m_window) repaint = true;
        }
    }

    // Input that was queued as window messages before the loop took over.
    void TakeInput(const Message& message) {
        if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
            KeyDown(static_cast<std::uint8_t>(message.wParam));
            return;
        }
        if (IsStripPress(message)) {
            // Its release went to the strip before the loop began.
            const auto screen = static_cast<std::uintptr_t>(message.lParam);
            m_tracker.OnPointerDown(SignedLoWord(screen) - m_state->x, SignedHiWord(screen) - m_state->y,
                                    TickMilliseconds());
            return;
        }
        const WindowPoint at{SignedLoWord(static_cast<std::uintptr_t>(message.lParam)),
                             SignedHiWord(static_cast<std::uintptr_t>(message.lParam)) + m_state->stripHeight};
        const std::uint32_t now = TickMilliseconds();
        switch (message.message) {
        case WM_MOUSEMOVE: m_tracker.OnPointerMove(at.x, at.y, now); break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: PointerDown(at.x, at.y); break;
        case WM_LBUTTONUP: PointerUp(at.x, at.y); break;
        default: break;
        }
    }

    void OnKey(const UiKeyEvent& event) {
        if (event.down) KeyDown(event.virtualKey);
        Sync();
    }

    void OnPointer(const UiPointerEvent& event) {
        const std::uint32_t now = TickMilliseconds();
        switch (event.kind) {
        case UiPointerEvent::Kind::Move: m_tracker.OnPointerMove(event.at.x, event.at.y, now); break;
        case UiPointerEvent::Kind::Down:
            if (event.button == 0) PointerDown(event.at.x, event.at.y);
            break;
        case UiPointerEvent::Kind::Up:
            if (event.button == 0) PointerUp(event.at.x, event.at.y);
            break;
        case UiPointerEvent::Kind::Wheel: break;
        }
        Sync();
    }

    // Brings the drop-down elements and the strip in line with the tracker
    // and shows what changed.
    void Sync() {
        if (m_tracker.Revision() == m_shownRevision) return;
        m_shownRevision = m_tracker.Revision();
        const std::vector<MenuTracker::OpenMenu>& open = m_tracker.Open();
        while (m_dropDowns.size() > open.size()) {
            m_layer->Remove(m_dropDowns.back().get());
            m_dropDowns.pop_back();
        }
        for (std::size_t level = 0; level < open.size(); ++level) {
            if (level == m_dropDowns.size()) m_dropDowns.push_back(std::make_shared<DropDownElement>(m_tracker, level));
            // Added again: its place may have changed (another menu at this level).
            m_layer->Add(m_dropDowns[level], open[level].placement, kDropDownZOrder + static_cast<int>(level), false);
        }
        if (m_bar->strip) m_bar->strip->Invalidate();
        Present(nullptr);
    }

    void Present(const WindowRect* area) {
        if (!IsWindow(m_window)) return;
        m_layer->Render();
        if (Presenter* presenter = GetPresenter(m_window)) presenter->Recompose(area);
    }

    void Close() {
        for (const std::shared_ptr<DropDownElement>& dropDown : m_dropDowns) m_layer->Remove(dropDown.get());
        m_dropDowns.clear();
        if (m_sink) m_layer->Remove(m_sink.get());
        m_sink.reset();
        m_bar->loop = nullptr;
        if (m_bar->strip) m_bar->strip->Invalidate();
        Present(nullptr);
    }

    HWND m_window;
    std::shared_ptr<detail::MenuBarState> m_bar;
    std::shared_ptr<UiLayer> m_layer;
    std::shared_ptr<detail::WindowState> m_state;
    MenuTracker m_tracker;
    std::shared_ptr<MenuLoopSink> m_sink;
    std::vector<std::shared_ptr<DropDownElement>> m_dropDowns;
    std::uint64_t m_shownRevision = ~std::uint64_t{0};
    bool m_awaitRelease = false;
};

// A loop for the window when it has a bar and none runs yet; null otherwise.
std::unique_ptr<MenuLoop> MakeLoop(HWND window) {
    std::shared_ptr<detail::MenuBarState> bar = detail::MenuBarOf(window);
    std::shared_ptr<UiLayer> layer = detail::UiLayerOf(window);
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    MenuRecord record;
    if (!bar || !layer || !state || bar->loop || !bar->bar || !ReadMenu(bar->bar, record)) return nullptr;
    return std::make_unique<MenuLoop>(window, bar, layer, state, std::move(record));
}

}  // namespace

bool EndMenu() {
    ++EndRequests();
    return true;
}

namespace detail {

void RunMenuLoopWithPointer(HWND window, WindowPoint screen) {
    std::unique_ptr<MenuLoop> loop = MakeLoop(window);
    std::shared_ptr<WindowState> state = FindWindowState(window);
    if (!loop || !state) return;
    const int top = MenuItemAt(MenuBarOf(window)->layout.items, screen.x - state->x, screen.y - state->y);
    if (top < 0) return;
    loop->Tracker().StartWithPointer(top);
    loop->Run();
}

void RunMenuLoopWithKeyboard(HWND window, char mnemonic) {
    std::unique_ptr<MenuLoop> loop = MakeLoop(window);
    if (!loop) return;
    if (mnemonic == 0)
        loop->Tracker().StartWithKeyboard();
    else if (!loop->Tracker().StartWithMnemonic(mnemonic))
        return;
    loop->Run();
}

bool MenuLoopRuns(HWND window) {
    std::shared_ptr<MenuBarState> bar = MenuBarOf(window);
    return bar && bar->loop;
}

}  // namespace detail
}  // namespace platform
