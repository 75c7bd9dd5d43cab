#include "platform/window/message_queue.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/desktop/copy_data_channel.h"
#include "platform/system/frame_timing.h"
#include "platform/menus/menu_bar_internal.h"
#include "platform/window/native_window.h"
#include "platform/window/sdl_setup.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_paint.h"

namespace platform {
namespace {

// Windows does not run timers faster than this.
constexpr std::uint32_t kShortestTimerMs = 10;

std::uint64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

struct QueuedMessage {
    Message message;
    // A key message changes the key state seen by GetKeyState once taken.
    std::uint8_t key = 0;
    bool keyDown = false;
    // What a key-down typed (CP932), for TranslateMessage.
    std::string typed;
};

struct Timer {
    HWND window = nullptr;
    std::uintptr_t id = 0;
    std::uint32_t intervalMs = 0;
    TimerProcedure procedure = nullptr;
    std::uint64_t dueMs = 0;
};

// The timer a window (or, with none, the thread) knows by this id.
auto IsTimer(HWND window, std::uintptr_t id) {
    return [window, id](const Timer& timer) { return timer.window == window && timer.id == id; };
}

std::vector<Timer>::iterator FindTimer(std::vector<Timer>& timers, HWND window, std::uintptr_t id) {
    return std::find_if(timers.begin(), timers.end(), IsTimer(window, id));
}

using KeyTable = std::array<std::uint8_t, 256>;

struct TakenKeyDown {
    Message message;
    std::string typed;
};

struct Queue {
    std::mutex mutex;
    std::deque<QueuedMessage> messages;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    std::uintptr_t lastThreadTimerId = 0;
    KeyTable asyncDown{};
    KeyTable asyncPressed{};
    KeyTable syncDown{};
    std::uint32_t lastExtraInfo = 0;
    std::optional<TakenKeyDown> lastKeyDown;
    // The last wait returned the event while messages were waiting.
    bool eventWonOverMessages = false;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

bool Matches(HWND messageWindow, HWND filter) { return !filter || messageWindow == filter; }

bool IsKeyDownMessage(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

bool SameMessage(const Message& a, const Message& b) {
    return a.window == b.window && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
           a.time == b.time;
}

// A generic modifier is down while its left or right key is.
void SetKeyDown(KeyTable& table, std::uint8_t key, bool down) {
    table[key] = down ? 1 : 0;
    const std::uint8_t generic = GenericModifierKey(key);
    if (generic) {
        const std::uint8_t left = static_cast<std::uint8_t>(key & ~1u);
        table[generic] = (table[left] || table[left + 1]) ? 1 : 0;
    }
}

std::atomic<std::uint64_t> g_fullPumps{0};
std::atomic<std::int64_t> g_fullPumpNs{0};

// Where a termination signal could not be taken as a wake-up, it is found
// only by a pump: it comes at most this late when nothing else calls for a
// pump.
constexpr std::int64_t kLongestUnpumpedNs = 250 * std::int64_t{1000000};

// A push counted just before the last full pump may reach SDL's queue only
// after it: SDL's queue is asked at every look for this long after a full
// pump, and after that at least this often, which bounds how late such an
// event comes when its thread is held up between the count and the queue.
constexpr std::int64_t kSdlQueueSettlesNs = 250 * std::int64_t{1000000};

// Without a display SDL's queue fills only through pushes, and every push
// (another thread's, an SDL timer's) counts a wake-up before it is queued,
// as does a termination signal caught here: with the count where it was
// when the last full pump began and SDL's queue empty (a push counted and
// not yet queued then is found there once it is), a pump would find nothing,
// and the look skips it. A real display's connection is read only by
// pumping.
class PumpSkipper {
public:
    bool CanSkip() {
        if (SdlWaitBlocks() || WakeCount() != m_wakesAtPump.load(std::memory_order_acquire)) return false;
        const std::int64_t now = MonotonicNanoseconds();
        const std::int64_t sincePump = now - m_pumpedAtNs.load(std::memory_order_acquire);
        if (SignalsWaitForPump() && sincePump >= kLongestUnpumpedNs) return false;
        if (sincePump >= kSdlQueueSettlesNs && now - m_queueAskedAtNs < kSdlQueueSettlesNs) return true;
        m_queueAskedAtNs = now;
        return !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Before a full pump: a push counted from here on calls for the next.
    // When the pump began.
    std::int64_t NotePump() {
        m_wakesAtPump.store(WakeCount(), std::memory_order_release);
        const std::int64_t now = MonotonicNanoseconds();
        m_pumpedAtNs.store(now, std::memory_order_release);
        return now;
    }

private:
    std::atomic<std::uint64_t> m_wakesAtPump{0};
    std::atomic<std::int64_t> m_pumpedAtNs{0};
    // Only the main thread pumps.
    std::int64_t m_queueAskedAtNs = 0;
};

PumpSkipper& ThePumpSkipper() {
    static PumpSkipper skipper;
    return skipper;
}

void Pump() {
    const bool started = StartSdl();
    // Even where SDL's events could not start, a signal still ends the program.
    if (const unsigned signals = TakeTerminationSignals()) detail::HandleSessionEnd(signals);
    if (!started) return;
    PumpSkipper& skipper = ThePumpSkipper();
    if (skipper.CanSkip()) return;
    const std::int64_t start = skipper.NotePump();
    g_fullPumps.fetch_add(1, std::memory_order_relaxed);
    detail::PumpSdlEvents();
    g_fullPumpNs.fetch_add(MonotonicNanoseconds() - start, std::memory_order_relaxed);
}

// The due timer for the window filter with the earliest due time.
Timer* DueTimer(Queue& queue, HWND filter, std::uint64_t now) {
    Timer* due = nullptr;
    for (Timer& timer : queue.timers) {
        if (!Matches(timer.window, filter) || timer.dueMs > now) continue;
        if (!due || timer.dueMs < due->dueMs) due = &timer;
    }
    return due;
}

bool HasQueuedMessages(Queue& queue) {
    std::lock_guard lock(queue.mutex);
    return !queue.messages.empty() || queue.quitPending;
}

std::optional<std::uint64_t> NextTimerDueLocked(const Queue& queue) {
    std::optional<std::uint64_t> next;
    for (const Timer& timer : queue.timers)
        if (!next || timer.dueMs < *next) next = timer.dueMs;
    return next;
}

std::optional<std::uint64_t> NextTimerDue(Queue& queue) {
    std::lock_guard lock(queue.mutex);
    return NextTimerDueLocked(queue);
}

// What one look of the wait finds in the queue, under one lock: whether a
// message, the quit request or a due timer waits, and when the next timer
// is due.
struct QueueLook {
    bool waiting = false;
    std::optional<std::uint64_t> nextTimerDueMs;
};

QueueLook LookAtQueue(Queue& queue, std::uint64_t now) {
    std::lock_guard lock(queue.mutex);
    QueueLook look;
    look.waiting = !queue.messages.empty() || queue.quitPending || DueTimer(queue, nullptr, now) != nullptr;
    look.nextTimerDueMs = NextTimerDueLocked(queue);
    return look;
}

std::atomic<std::uint64_t> g_waitLooks{0};
std::atomic<std::uint64_t> g_asyncKeyReads{0};
std::atomic<std::uint64_t> g_waitSleeps{0};

// The sleeps of one wait between its looks at the sources. A real display's
// connection is waited on by SDL itself; the headless drivers have nothing
// to wait on but the wake-ups. A wake-up by an event pushed from another
// thread comes just before SDL queues the event: when the look after it
// finds nothing, the next look comes a millisecond later.
class WaitSleeper {
public:
    // Before the sources are looked at: a wake-up after this point ends the
    // next sleep at once.
    void BeforeLook() { m_seen = WakeCount(); }

    void Sleep(std::uint64_t waitMs) {
        g_waitSleeps.fetch_add(1, std::memory_order_relaxed);
        const int timeout = static_cast<int>(std::clamp<std::uint64_t>(waitMs, 1, INT_MAX));
        if (IsSdlStarted() && SdlWaitBlocks()) {
            SDL_WaitEventTimeout(nullptr, timeout);
            return;
        }
        const auto limit = static_cast<std::uint32_t>(m_woken ? 1 : timeout);
        m_woken = WaitForWakeAfter(m_seen, limit);
    }

    // As Sleep, but no later than an event's due time when that comes first
    // (to the nanosecond where the wait is ours; SDL's wait counts whole
    // milliseconds, rounded to the nearest).
    void Sleep(std::uint64_t waitMs, std::int64_t dueNs) {
        if (dueNs == 0) return Sleep(waitMs);
        const std::int64_t untilDue = dueNs - MonotonicNanoseconds();
        if (untilDue <= 0) return;
        if (static_cast<std::uint64_t>(untilDue) >= waitMs * 1000000) return Sleep(waitMs);
        if (IsSdlStarted() && SdlWaitBlocks()) return Sleep(static_cast<std::uint64_t>((untilDue + 500000) / 1000000));
        g_waitSleeps.fetch_add(1, std::memory_order_relaxed);
        // After a wake that found nothing, look again within a millisecond.
        const std::int64_t until = m_woken ? std::min(dueNs, dueNs - untilDue + 1000000) : dueNs;
        m_woken = WaitForWakeUntil(m_seen, until);
    }

private:
    std::uint64_t m_seen = 0;
    bool m_woken = false;
};

// How long to sleep before the deadline or the next timer, whichever is first.
std::uint64_t WaitTime(std::uint64_t now, std::uint64_t deadline, std::optional<std::uint64_t> timerDueMs) {
    std::uint64_t wait = deadline > now ? deadline - now : 0;
    if (timerDueMs) wait = std::min(wait, *timerDueMs > now ? *timerDueMs - now : 0);
    return wait;
}

std::uint64_t WaitTime(Queue& queue, std::uint64_t now, std::uint64_t deadline) {
    return WaitTime(now, deadline, NextTimerDue(queue));
}

// The window that gets WM_PAINT now, for the window filter; null for none.
HWND WindowToPaint(HWND filter) {
    if (!filter) return detail::NextWindowToPaint();
    return GetUpdateRect(filter, nullptr) ? filter : nullptr;
}

// Takes a message out of the queue: what GetKeyState, GetMessageExtraInfo
// and TranslateMessage later read comes from it. Queue lock held.
void Take(Queue& queue, std::deque<QueuedMessage>::iterator it) {
    if (it->key) SetKeyDown(queue.syncDown, it->key, it->keyDown);
    queue.lastExtraInfo = it->message.extraInfo;
    if (IsKeyDownMessage(it->message.message)) queue.lastKeyDown = TakenKeyDown{it->message, std::move(it->typed)};
    queue.messages.erase(it);
}

// The bytes a key-down typed: the control keys' own, else the text the pump
// gave it.
std::string TypedBy(Queue& queue, const Message& message) {
    switch (message.wParam) {
    case VK_RETURN: return "\r";
    case VK_BACK: return "\b";
    case VK_TAB: return "\t";
    case VK_ESCAPE: return "\x1B";
    default: break;
    }
    if (queue.lastKeyDown && SameMessage(queue.lastKeyDown->message, message)) return queue.lastKeyDown->typed;
    return {};
}

}  // namespace

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !IsWindow(window)) return false;
    Queue& queue = TheQueue();
    {
        std::lock_guard lock(queue.mutex);
        QueuedMessage queued;
        queued.message = {window, message, wParam, lParam, TickMilliseconds(), 0};
        queue.messages.push_back(std::move(queued));
    }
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
    Pump();
    Queue& queue = TheQueue();
    {
        std::lock_guard lock(queue.mutex);
        for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
            if (!Matches(it->message.window, window)) continue;
            message = it->message;
            if (remove) Take(queue, it);
            return true;
        }
        if (queue.quitPending && !window) {
            message = {nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, TickMilliseconds(), 0};
            if (remove) {
                queue.quitPending = false;
                queue.lastExtraInfo = 0;
            }
            return true;
        }
    }
    // Painting is asked for again until the window validates its area.
    HWND paint = WindowToPaint(window);
    std::lock_guard lock(queue.mutex);
    if (paint) {
        message = {paint, WM_PAINT, 0, 0, TickMilliseconds(), 0};
        if (remove) queue.lastExtraInfo = 0;
        return true;
    }
    const std::uint64_t now = NowMs();
    Timer* timer = DueTimer(queue, window, now);
    if (!timer) return false;
    message = {timer->window, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->procedure), TickMilliseconds(), 0};
    // Taking the message restarts the interval: ticks missed meanwhile are
    // not queued up.
    if (remove) {
        timer->dueMs = now + timer->intervalMs;
        queue.lastExtraInfo = 0;
    }
    return true;
}

bool GetMessage(Message& message, HWND window) {
    StartSdl();
    Queue& queue = TheQueue();
    WaitSleeper sleeper;
    for (;;) {
        sleeper.BeforeLook();
        if (PeekMessage(message, window, true)) break;
        const std::uint64_t now = NowMs();
        sleeper.Sleep(WaitTime(queue, now, now + 1000));
    }
    return message.message != WM_QUIT;
}

std::uint32_t GetMessageExtraInfo() {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    return queue.lastExtraInfo;
}

namespace {

// Alt with a letter or a digit: WM_SYSCHAR with the character, which the
// default procedure turns into the menu of that mnemonic.
bool TranslateSystemKey(const Message& message) {
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const char character = detail::SystemCharacterOf(message.wParam, shift);
    if (!character) return false;
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    QueuedMessage queued;
    queued.message = {message.window, WM_SYSCHAR, static_cast<unsigned char>(character), message.lParam,
                      message.time, 0};
    queue.messages.insert(queue.messages.begin(), std::move(queued));
    return true;
}

}  // namespace

bool TranslateMessage(const Message& message) {
    if (message.message == WM_SYSKEYDOWN && message.window) return TranslateSystemKey(message);
    if (message.message != WM_KEYDOWN || !message.window) return false;
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    const std::string typed = TypedBy(queue, message);
    if (typed.empty()) return false;
    // Posted messages come before input: the characters come next.
    std::size_t position = 0;
    for (char byte : typed) {
        QueuedMessage queued;
        queued.message = {message.window, WM_CHAR, static_cast<unsigned char>(byte), message.lParam,
                          message.time, 0};
        queue.messages.insert(queue.messages.begin() + static_cast<std::ptrdiff_t>(position++), std::move(queued));
    }
    return true;
}

LRESULT DispatchMessage(const Message& message) {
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
        if (procedure) procedure(message.window, WM_TIMER, message.wParam, message.time);
        return 0;
    }
    if (!message.window) return 0;
    if (message.message == WM_COPYDATA && message.wParam == kPostedCopyDataNotice && message.lParam == 0)
        return DispatchPostedCopyData(message.window);
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

std::uintptr_t SetTimer(HWND window, std::uintptr_t id, std::uint32_t intervalMs, TimerProcedure procedure) {
    if (window && !IsWindow(window)) return 0;
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    if (!window) {
        // A thread timer gets an id of its own.
        do {
            id = ++queue.lastThreadTimerId;
        } while (id == 0 || std::any_of(queue.timers.begin(), queue.timers.end(), IsTimer(nullptr, id)));
    }
    auto found = FindTimer(queue.timers, window, id);
    if (found == queue.timers.end()) found = queue.timers.insert(queue.timers.end(), Timer{});
    found->window = window;
    found->id = id;
    found->intervalMs = std::max(intervalMs, kShortestTimerMs);
    found->procedure = procedure;
    found->dueMs = NowMs() + found->intervalMs;
    return id ? id : 1;
}

bool KillTimer(HWND window, std::uintptr_t id) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    const auto before = queue.timers.size();
    std::erase_if(queue.timers, IsTimer(window, id));
    return queue.timers.size() != before;
}

bool RestartTimerIn(HWND window, std::uintptr_t id, std::uint32_t dueInMs) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    auto found = FindTimer(queue.timers, window, id);
    if (found == queue.timers.end()) return false;
    found->dueMs = NowMs() + dueInMs;
    return true;
}

std::optional<std::int64_t> NextTimerDueNs(std::uint32_t minIntervalMs) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    std::optional<std::uint64_t> next;
    for (const Timer& timer : queue.timers)
        if (timer.intervalMs >= minIntervalMs && (!next || timer.dueMs < *next)) next = timer.dueMs;
    if (!next) return std::nullopt;
    // NowMs counts whole milliseconds of the same clock.
    return static_cast<std::int64_t>(*next) * 1000000;
}

namespace {

// A key's asynchronous state (0x8000 while down, 0x0001 when pressed since
// the last reading), which the reading takes: the caller holds the lock.
std::int16_t TakeAsyncKeyState(Queue& queue, std::size_t key) {
    std::uint16_t state = queue.asyncDown[key] ? 0x8000 : 0;
    if (queue.asyncPressed[key]) state |= 0x0001;
    queue.asyncPressed[key] = 0;
    return static_cast<std::int16_t>(state);
}

}  // namespace

std::int16_t GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    g_asyncKeyReads.fetch_add(1, std::memory_order_relaxed);
    return TakeAsyncKeyState(queue, static_cast<std::size_t>(virtualKey));
}

void GetAsyncKeyStates(const std::uint8_t* wanted, std::int16_t* states) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    g_asyncKeyReads.fetch_add(1, std::memory_order_relaxed);
    for (std::size_t key = 0; key < 256; ++key) states[key] = wanted[key] ? TakeAsyncKeyState(queue, key) : 0;
}

std::uint64_t AsyncKeyReadsForTesting() { return g_asyncKeyReads.load(std::memory_order_relaxed); }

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
    // The event wins over waiting messages, but not twice in a row: a caller
    // whose work outlasts its frame interval (the event is always set when it
    // comes back) still hears its input every other wait. With the event not
    // set and no turn owed to the messages, the first look below does the
    // same, without pumping twice.
    if (wakeMask != 0 && (queue.eventWonOverMessages || event.IsSet())) {
        Pump();
        const bool waiting = HasQueuedMessages(queue);
        if (queue.eventWonOverMessages && waiting) {
            queue.eventWonOverMessages = false;
            return WaitResult::Message;
        }
        if (event.TryConsume()) {
            queue.eventWonOverMessages = waiting;
            return WaitResult::Event;
        }
    }
    WaitSleeper sleeper;
    for (;;) {
        sleeper.BeforeLook();
        g_waitLooks.fetch_add(1, std::memory_order_relaxed);
        if (event.TryConsume()) return WaitResult::Event;
        Pump();
        const std::uint64_t now = NowMs();
        const QueueLook look = LookAtQueue(queue, now);
        if (wakeMask != 0 && (look.waiting || detail::NextWindowToPaint() != nullptr)) return WaitResult::Message;
        if (now >= deadline) return WaitResult::Timeout;
        // Set while SDL's queue was being emptied: its wake-up may be gone.
        if (event.IsSet()) continue;
        sleeper.Sleep(WaitTime(now, deadline, look.nextTimerDueMs), event.DueNs());
    }
}

void ResetMessageQueueForTesting() {
    if (IsSdlStarted()) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (HWND window : detail::AllWindows()) ValidateRect(window, nullptr);
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    queue.messages.clear();
    queue.quitPending = false;
    queue.quitCode = 0;
    queue.timers.clear();
    queue.asyncDown.fill(0);
    queue.asyncPressed.fill(0);
    queue.syncDown.fill(0);
    queue.lastExtraInfo = 0;
    queue.lastKeyDown.reset();
    queue.eventWonOverMessages = false;
}

std::uint64_t WaitLooksForTesting() { return g_waitLooks.load(std::memory_order_relaxed); }

std::uint64_t WaitSleepsForTesting() { return g_waitSleeps.load(std::memory_order_relaxed); }

std::uint64_t FullPumpsForTesting() { return g_fullPumps.load(std::memory_order_relaxed); }

std::int64_t FullPumpNanosecondsForTesting() { return g_fullPumpNs.load(std::memory_order_relaxed); }

namespace detail {

void QueueInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::uint32_t extraInfo) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    QueuedMessage queued;
    queued.message = {window, message, wParam, lParam, TickMilliseconds(), extraInfo};
    queue.messages.push_back(std::move(queued));
}

void QueueKeyMessage(HWND window, UINT message, WPARAM virtualKey, LPARAM lParam, std::uint8_t sidedKey,
                     bool down) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    SetKeyDown(queue.asyncDown, sidedKey, down);
    if (down) {
        queue.asyncPressed[sidedKey] = 1;
        queue.asyncPressed[static_cast<std::uint8_t>(virtualKey)] = 1;
    }
    QueuedMessage queued;
    queued.message = {window, message, virtualKey, lParam, TickMilliseconds(), 0};
    queued.key = sidedKey;
    queued.keyDown = down;
    queue.messages.push_back(std::move(queued));
}

bool AttachTypedText(HWND window, const std::string& cp932) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    for (auto it = queue.messages.rbegin(); it != queue.messages.rend(); ++it) {
        if (it->message.window != window || !IsKeyDownMessage(it->message.message)) continue;
        it->typed += cp932;
        return true;
    }
    return false;
}

void SetAsyncKey(std::uint8_t sidedKey, bool down) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    SetKeyDown(queue.asyncDown, sidedKey, down);
    if (down) {
        queue.asyncPressed[sidedKey] = 1;
        if (const std::uint8_t generic = GenericModifierKey(sidedKey)) queue.asyncPressed[generic] = 1;
    }
}

void ReleaseKeyWithoutMessage(std::uint8_t sidedKey) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    SetKeyDown(queue.asyncDown, sidedKey, false);
    SetKeyDown(queue.syncDown, sidedKey, false);
    for (QueuedMessage& queued : queue.messages)
        if (queued.key == sidedKey) queued.key = 0;
}

bool IsAsyncKeyDown(std::uint8_t virtualKey) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    return queue.asyncDown[virtualKey] != 0;
}

void ForgetKeyPress(std::uint8_t virtualKey) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    queue.asyncDown[virtualKey] = 0;
    queue.asyncPressed[virtualKey] = 0;
    if (GenericModifierKey(virtualKey) == 0 && virtualKey >= VK_SHIFT && virtualKey <= VK_MENU) {
        // A generic modifier: both of its keys.
        const auto left = static_cast<std::uint8_t>(0xA0 + 2 * (virtualKey - VK_SHIFT));
        queue.asyncDown[left] = queue.asyncDown[left + 1] = 0;
        queue.asyncPressed[left] = queue.asyncPressed[left + 1] = 0;
    }
}

void ReleaseAllKeys() {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    queue.asyncDown.fill(0);
    queue.syncDown.fill(0);
}

void KillWindowTimers(HWND window) {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    std::erase_if(queue.timers, [window](const Timer& timer) { return timer.window == window; });
}

}  // namespace detail
}  // namespace platform
