// The message queue of the main thread: posted and input messages in
// arrival order, the quit request, paint, window timers, and the
// message-aware wait that paces frames. SDL's events become messages when
// they are pumped, which only PeekMessage, GetMessage and the wait do, on the
// main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/system/frame_timing.h"
#include "platform/window/window_messages.h"

namespace platform {

// Posts to a window or, with a null window, to the thread. Any thread. False
// for a window that does not exist.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_QUIT with the exit code comes once nothing posted is waiting any more.
void PostQuitMessage(int exitCode);

// The first waiting message for the window (null: for any window or the
// thread): posted and input messages in arrival order, then WM_QUIT, then
// WM_PAINT of a window with an invalid area, then one WM_TIMER of a due
// timer. Removes it when remove is set. False when nothing waits.
bool PeekMessage(Message& message, HWND window, bool remove);

// Waits for a message and removes it; false when it is WM_QUIT.
bool GetMessage(Message& message, HWND window);

// The extra information of the last message taken from the queue: for mouse
// messages that came from a finger kTouchExtraInfo, else 0.
std::uint32_t GetMessageExtraInfo();

// Of a WM_KEYDOWN: posts what the key typed, one WM_CHAR per CP932 byte (a
// double-byte character lead byte first); Enter, Backspace, Tab and Esc give
// 0x0D, 0x08, 0x09 and 0x1B. What does not convert gives nothing, and there
// is no input-method composition. Of a WM_SYSKEYDOWN of a letter or a digit
// (Alt held): WM_SYSCHAR with it, a letter lower-case unless Shift is held.
// True when something was posted.
bool TranslateMessage(const Message& message);

// Hands the message to its window's procedure; a WM_TIMER of a timer that
// has a procedure calls that procedure instead. The procedure's result; 0
// for a thread message or a window that is gone.
LRESULT DispatchMessage(const Message& message);

// Timer procedure: (window, WM_TIMER, id, tick time).
using TimerProcedure = void (*)(HWND window, UINT message, std::uintptr_t id, std::uint32_t time);

// Starts or restarts the timer (window, id): a WM_TIMER every intervalMs while
// nothing else waits, never more than one pending per timer. A thread timer
// (null window) gets a fresh id. The id; 0 on failure.
std::uintptr_t SetTimer(HWND window, std::uintptr_t id, std::uint32_t intervalMs, TimerProcedure procedure);
bool KillTimer(HWND window, std::uintptr_t id);
// The timer (window, id) next comes dueInMs from now, then every interval
// again; false when there is no such timer.
bool RestartTimerIn(HWND window, std::uintptr_t id, std::uint32_t dueInMs);
// When the earliest of the window and thread timers that run at least
// minIntervalMs apart is next due, on the monotonic clock
// (MonotonicNanoseconds); none without such a timer.
std::optional<std::int64_t> NextTimerDueNs(std::uint32_t minIntervalMs);

// Keys as the pump has seen them: bit 0x8000 while down, bit 0x0001 when it
// went down since the previous question about that key. 1, 2 and 4 are the
// left, right and middle mouse buttons. Keys and clicks that the platform's
// UI took never read as down; losing the keyboard focus releases every key.
std::int16_t GetAsyncKeyState(int virtualKey);
// GetAsyncKeyState for every key code k below 256 with wanted[k] set, taken
// at one moment: states[k] gets its reading (0 for the others).
void GetAsyncKeyStates(const std::uint8_t* wanted, std::int16_t* states);
// How many times the key states were taken (a GetAsyncKeyState or a
// GetAsyncKeyStates each).
std::uint64_t AsyncKeyReadsForTesting();
// Keys as of the last key message taken from the queue (bit 0x8000 while
// down); what accelerators compare Shift, Ctrl and Alt with.
std::int16_t GetKeyState(int virtualKey);

enum class WaitResult { Event, Message, Timeout };

// Waits until the event is set (which resets it; a set event wins over
// waiting messages), a message waits, SDL has an event, a window needs
// painting or a window timer is due, or the timeout has passed. Sleeps in
// SDL's event wait meanwhile. wakeMask: which input counts; QS_ALLEVENTS.
WaitResult MsgWaitForMultipleObjects(Event& event, std::uint32_t timeoutMs, DWORD wakeMask);

// Empties the queue, the quit request, the timers and the key states.
void ResetMessageQueueForTesting();

// How often the message-aware waits have looked at their sources, and how
// often they have gone to sleep, since the program started.
std::uint64_t WaitLooksForTesting();
std::uint64_t WaitSleepsForTesting();
// How often a look at the sources has pumped SDL's events (without a display
// a look skips the pump when nothing can have come since the last one).
std::uint64_t FullPumpsForTesting();
// The time those pumps took, in nanoseconds of the monotonic clock, with
// the handling of what they found.
std::int64_t FullPumpNanosecondsForTesting();

}  // namespace platform
