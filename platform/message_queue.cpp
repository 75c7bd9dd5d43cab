/*
 * Gives SDL's events the shape of a Windows message queue. Pump turns keyboard, window and quit
 * events into queued messages; PeekMessage hands these out ahead of a pending quit and of due
 * timers, and DispatchMessage passes them to a timer or window procedure. GetMessage and
 * MsgWaitForMultipleObjects repeat pumping, checking and sleeping until they have an answer. One
 * Queue holds messages, timers and key states behind a mutex that is not recursive, so pumping and
 * calling procedures must happen while it is released.
 */
#include "platform/message_queue.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/native_window.h"
#include "platform/sdl_setup.h"
#include "platform/virtual_keys.h"
#include "platform/window_internal.h"

namespace platform {
namespace {

// Windows does not run timers faster than this.
constexpr std::uint32_t kShortestTimerMs = 10;

// The monotonic clock keeps timers and deadlines unaffected when the system time is set. 2 s and
// 500000000 ns give 2500.
std::uint64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

// Messages from PostMessage and QueueInputMessage leave key at 0, so taking them does not touch
// the key state, even if they are key messages.
struct QueuedMessage {
    Message message;
    // A key message changes the key state seen by GetKeyState once taken.
    std::uint8_t key = 0;
    bool keyDown = false;
};

// Window and id together identify a timer; a null window marks a thread timer.
struct Timer {
    HWND window = nullptr;
    std::uintptr_t id = 0;
    std::uint32_t intervalMs = 0;
    TimerProcedure procedure = nullptr;
    std::uint64_t dueMs = 0;
};

using KeyTable = std::array<std::uint8_t, 256>;

struct Queue {
    std::mutex mutex;
    std::deque<QueuedMessage> messages;
    // Quit is a flag and not a queued message: posting it twice before it is taken yields one
    // WM_QUIT with the later code.
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    std::uintptr_t lastThreadTimerId = 0;
    // The async tables change as soon as Pump sees the key event; syncDown follows only when
    // PeekMessage removes the key message.
    KeyTable asyncDown{};
    KeyTable asyncPressed{};
    KeyTable syncDown{};
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

bool Matches(HWND messageWindow, HWND filter) { return !filter || messageWindow == filter; }

// A generic modifier is down while its left or right key is.
void SetKeyDown(KeyTable& table, std::uint8_t key, bool down) {
    table[key] = down ? 1 : 0;
    const std::uint8_t generic = GenericModifierKey(key);
    if (generic) {
        // Left and right codes are an even and odd pair: VK_RSHIFT 0xA1 and VK_LSHIFT 0xA0 both
        // give 0xA0. Releasing one while the other is held therefore keeps the generic key down.
        const std::uint8_t left = static_cast<std::uint8_t>(key & ~1u);
        table[generic] = (table[left] || table[left + 1]) ? 1 : 0;
    }
}

std::uint8_t MessageKey(std::uint8_t key) {
    const std::uint8_t generic = GenericModifierKey(key);
    return generic ? generic : key;
}

void QueueKey(const SDL_KeyboardEvent& event) {
    const std::uint8_t key = VirtualKeyFromScancode(event.keysym.scancode);
    if (key == 0) return;
    HWND window = detail::WindowOfSdlId(event.windowID);
    // A key event whose window is unknown goes to the main window; with no window at all it is
    // dropped and the key tables stay as they were.
    if (!window) window = GetMainWindow();
    if (!window) return;

    const bool down = event.type == SDL_KEYDOWN;
    // The message carries the generic code, as Windows sends VK_SHIFT for either shift key. The
    // sided code is kept in queued.key so that GetKeyState can still tell left from right.
    const std::uint8_t messageKey = MessageKey(key);
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
    // Alt without Ctrl makes a system key, and so does F10 on its own.
    const bool system = (alt && !ctrl) || messageKey == VK_F10;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);

    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    // Must be read before SetKeyDown overwrites it. It becomes bit 30, which tells an
    // auto-repeated press from a first one.
    const bool wasDown = queue.asyncDown[messageKey] != 0;
    SetKeyDown(queue.asyncDown, key, down);
    if (down) {
        queue.asyncPressed[key] = 1;
        queue.asyncPressed[messageKey] = 1;
    }
    // The low word is a repeat count of 1 and bits 16 to 23 hold SDL's scancode. SDL scancode 4
    // gives 0x00040001 on a first press and 0xC0040001 on release without Alt.
    std::uint32_t lParam = 1 | ((static_cast<std::uint32_t>(event.keysym.scancode) & 0xFF) << 16);
    if (alt) lParam |= 1u << 29;
    if (wasDown) lParam |= 1u << 30;
    if (!down) lParam |= 1u << 31;
    QueuedMessage queued;
    queued.message = {window, message, messageKey, static_cast<LPARAM>(lParam), TickMilliseconds(), 0};
    queued.key = key;
    queued.keyDown = down;
    queue.messages.push_back(queued);
}

// Turns SDL's waiting events into messages. Main thread.
void Pump() {
    if (!StartSdl()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_WINDOWEVENT:
            detail::HandleWindowEvent(event.window);
            break;
        case SDL_QUIT:
            detail::HandleQuitRequest();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            QueueKey(event.key);
            break;
        default:
            break;  // wake-ups, and input that comes with the devices
        }
    }
}

// The due timer for the window filter with the earliest due time.
Timer* DueTimer(Queue& queue, HWND filter, std::uint64_t now) {
    // The caller must hold the queue's lock, and the pointer is good only until the timer list
    // changes. On equal due times the timer earlier in the list wins.
    Timer* due = nullptr;
    for (Timer& timer : queue.timers) {
        if (!Matches(timer.window, filter) || timer.dueMs > now) continue;
        if (!due || timer.dueMs < due->dueMs) due = &timer;
    }
    return due;
}

bool HasWaitingInput(Queue& queue) {
    std::lock_guard lock(queue.mutex);
    return !queue.messages.empty() || queue.quitPending || DueTimer(queue, nullptr, NowMs()) != nullptr;
}

std::optional<std::uint64_t> NextTimerDue(Queue& queue) {
    std::lock_guard lock(queue.mutex);
    std::optional<std::uint64_t> next;
    for (const Timer& timer : queue.timers)
        if (!next || timer.dueMs < *next) next = timer.dueMs;
    return next;
}

void SleepOneMillisecond() {
    timespec request{0, 1000000};
    nanosleep(&request, nullptr);
}

// Sleeps until SDL has an event or waitMs has passed.
void WaitForSdlEvent(std::uint64_t waitMs) {
    // A wait of 0 becomes 1 ms, so the callers' loops yield the processor, and the upper bound
    // keeps the cast to int from overflowing. The null event pointer leaves the event in SDL's
    // queue for the next Pump. Without SDL the sleep is 1 ms whatever was asked, and the callers
    // loop.
    const int timeout = static_cast<int>(std::clamp<std::uint64_t>(waitMs, 1, INT_MAX));
    if (IsSdlStarted())
        SDL_WaitEventTimeout(nullptr, timeout);
    else
        SleepOneMillisecond();
}

// How long to sleep before the deadline or the next timer, whichever is first.
std::uint64_t WaitTime(Queue& queue, std::uint64_t now, std::uint64_t deadline) {
    // With now 1000, deadline 2000 and a timer due at 1016 the result is 16; a deadline or timer
    // already past gives 0. The comparisons come first because the unsigned subtraction would
    // wrap.
    std::uint64_t wait = deadline > now ? deadline - now : 0;
    const std::optional<std::uint64_t> timer = NextTimerDue(queue);
    if (timer) wait = std::min(wait, *timer > now ? *timer - now : 0);
    return wait;
}

}  // namespace

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is allowed and queues a message for the thread, which DispatchMessage then
    // ignores unless it is a timer message with a procedure.
    if (window && !IsWindow(window)) return false;
    Queue& queue = TheQueue();
    {
        std::lock_guard lock(queue.mutex);
        QueuedMessage queued;
        queued.message = {window, message, wParam, lParam, TickMilliseconds(), 0};
        queue.messages.push_back(queued);
    }
    // Called after the lock is released; a GetMessage asleep in SDL would otherwise notice the
    // message only when its wait runs out.
    WakeMessageWait();
    return true;
}

void PostQuitMessage(int exitCode) {
    Queue& queue = TheQueue();
    {
        std::lock_guard lock(queue.mutex);
        queue.quitPending = true;
        queue.quitCode = exitCode;
    }
    WakeMessageWait();
}

bool PeekMessage(Message& message, HWND window, bool remove) {
    // Before the lock, since handling an SDL event queues messages and takes the same mutex.
    Pump();
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
        if (!Matches(it->message.window, window)) continue;
        message = it->message;
        if (remove) {
            // With remove false the message stays queued and the key state must stay too, or a
            // later taking would apply it a second time.
            if (it->key) SetKeyDown(queue.syncDown, it->key, it->keyDown);
            queue.messages.erase(it);
        }
        return true;
    }
    // Reached only when no queued message matches, so messages posted before the quit are still
    // delivered. A call with a window filter leaves the quit pending.
    if (queue.quitPending && !window) {
        message = {nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, TickMilliseconds(), 0};
        if (remove) queue.quitPending = false;
        return true;
    }
    const std::uint64_t now = NowMs();
    Timer* timer = DueTimer(queue, window, now);
    if (!timer) return false;
    message = {timer->window, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->procedure), TickMilliseconds(), 0};
    // Taking the message restarts the interval: ticks missed meanwhile are
    // not queued up.
    if (remove) timer->dueMs = now + timer->intervalMs;
    return true;
}

bool GetMessage(Message& message, HWND window) {
    StartSdl();
    Queue& queue = TheQueue();
    while (!PeekMessage(message, window, true)) {
        const std::uint64_t now = NowMs();
        // Sleeps at most a second before looking again, so a lost wake-up delays a message but
        // cannot hang the loop.
        WaitForSdlEvent(WaitTime(queue, now, now + 1000));
    }
    return message.message != WM_QUIT;
}

bool TranslateMessage(const Message&) { return false; }

LRESULT DispatchMessage(const Message& message) {
    // A timer without a procedure has lParam 0 and goes on to the window procedure below.
    if (message.message == WM_TIMER && message.lParam != 0) {
        // Only a procedure that was given to SetTimer is ever called.
        TimerProcedure procedure = nullptr;
        {
            Queue& queue = TheQueue();
            std::lock_guard lock(queue.mutex);
            for (const Timer& timer : queue.timers) {
                if (timer.window == message.window && timer.id == message.wParam &&
                    reinterpret_cast<LPARAM>(timer.procedure) == message.lParam)
                    procedure = timer.procedure;
            }
        }
        // Called with the lock released, so the procedure may itself call SetTimer or KillTimer.
        // If the timer was killed after its message was taken, procedure is null and nothing runs.
        if (procedure) procedure(message.window, WM_TIMER, message.wParam, message.time);
        return 0;
    }
    if (!message.window) return 0;
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

std::uintptr_t SetTimer(HWND window, std::uintptr_t id, std::uint32_t intervalMs, TimerProcedure procedure) {
    if (window && !IsWindow(window)) return 0;
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    if (!window) {
        // A thread timer gets an id of its own.
        do {
            // The id passed in is ignored here. 0 is skipped should the counter wrap, as are ids
            // of thread timers still running.
            id = ++queue.lastThreadTimerId;
        } while (id == 0 || std::any_of(queue.timers.begin(), queue.timers.end(), [id](const Timer& timer) {
                     return !timer.window && timer.id == id;
                 }));
    }
    // Setting a window timer again with the same id replaces its interval and procedure and
    // restarts it, instead of adding a second one.
    auto found = std::find_if(queue.timers.begin(), queue.timers.end(),
                              [&](const Timer& timer) { return timer.window == window && timer.id == id; });
    if (found == queue.timers.end()) found = queue.timers.insert(queue.timers.end(), Timer{});
    found->window = window;
    found->id = id;
    // An interval of 0 or 5 becomes 10, so a timer is not due again the moment its message is
    // taken.
    found->intervalMs = std::max(intervalMs, kShortestTimerMs);
    found->procedure = procedure;
    found->dueMs = NowMs() + found->intervalMs;
    // 0 means failure, so a window timer with id 0 reports 1; it is still stored, and must be
    // killed, under id 0.
    return id ? id : 1;
}

bool KillTimer(HWND window, std::uintptr_t id) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    const auto before = queue.timers.size();
    std::erase_if(queue.timers, [&](const Timer& timer) { return timer.window == window && timer.id == id; });
    return queue.timers.size() != before;
}

std::int16_t GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    const auto key = static_cast<std::size_t>(virtualKey);
    // The high bit says the key is down now, the low bit that it was pressed since the last call
    // for this key. Asking clears the low bit, so a short tap between two calls is reported once.
    std::uint16_t state = queue.asyncDown[key] ? 0x8000 : 0;
    if (queue.asyncPressed[key]) state |= 0x0001;
    queue.asyncPressed[key] = 0;
    return static_cast<std::int16_t>(state);
}

std::int16_t GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    return static_cast<std::int16_t>(queue.syncDown[static_cast<std::size_t>(virtualKey)] ? 0x8000 : 0);
}

WaitResult MsgWaitForMultipleObjects(Event& event, std::uint32_t timeoutMs, DWORD wakeMask) {
    StartSdl();
    Queue& queue = TheQueue();
    const std::uint64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        if (event.TryConsume()) return WaitResult::Event;
        Pump();
        // The message is left in the queue: a caller that does not take it gets Message again at
        // once. With a wakeMask of 0 only the event or the timeout ends the wait, though SDL's
        // events are still pumped.
        if (wakeMask != 0 && HasWaitingInput(queue)) return WaitResult::Message;
        const std::uint64_t now = NowMs();
        // Tested after the event and the queue, so a timeout of 0 still checks both once.
        if (now >= deadline) return WaitResult::Timeout;
        // Set while SDL's queue was being emptied: its wake-up may be gone.
        if (event.IsSet()) continue;
        WaitForSdlEvent(WaitTime(queue, now, deadline));
    }
}

void ResetMessageQueueForTesting() {
    // SDL's own queue goes first, or the next Pump would fill the cleared queue again. Thread
    // timer ids keep counting up across a reset.
    if (IsSdlStarted()) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    queue.messages.clear();
    queue.quitPending = false;
    queue.quitCode = 0;
    queue.timers.clear();
    queue.asyncDown.fill(0);
    queue.asyncPressed.fill(0);
    queue.syncDown.fill(0);
}

namespace detail {

// Does not wake the waiting loop: Pump reaches it through the window event handlers, and both
// loops look at the queue after pumping.
void QueueInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    QueuedMessage queued;
    queued.message = {window, message, wParam, lParam, TickMilliseconds(), 0};
    queue.messages.push_back(queued);
}

void KillWindowTimers(HWND window) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    // Only timers go. Messages still queued for the window stay and come to nothing in SendMessage
    // once the window is gone.
    std::erase_if(queue.timers, [window](const Timer& timer) { return timer.window == window; });
}

}  // namespace detail
}  // namespace platform
