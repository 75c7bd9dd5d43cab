// Starting SDL for windows and events. Only the main thread pumps SDL's
// events; other threads only wake it.
#pragma once

#include <cstdint>

namespace platform {

// With neither DISPLAY nor WAYLAND_DISPLAY, points SDL at its dummy video and
// audio drivers unless the user chose drivers. Run before any thread starts.
void PrepareSdlEnvironment();

// True when a real display is there: a display variable is set and SDL is not
// told to use its dummy (or offscreen) video driver.
bool HasDisplay();

// Starts SDL's video and events on first use (main thread). False when not
// even SDL's events could start.
bool StartSdl();

// True once StartSdl succeeded.
bool IsSdlStarted();

// True on the thread that started SDL, the one that makes windows and pumps
// their events; false on every other and before SDL has started.
bool IsSdlThread();

// Wakes the main thread out of its message-aware wait. Any thread; nothing
// before SDL has started (the wait then starts by looking at its sources).
void WakeMessageWait();

// The SDL event type of the wake-up events; 0 before SDL has started.
std::uint32_t WakeEventType();

// How many wake-ups there have been: every WakeMessageWait and every event
// put into SDL's queue by any thread. A waiter reads it before it looks at
// its sources and then blocks with WaitForWakeAfter, so a wake-up that comes
// in between is never lost.
std::uint64_t WakeCount();

// True when SDL's own wait for events sleeps in the operating system (a real
// display's connection); false for the headless drivers, whose wait would
// look at the queue every millisecond.
bool SdlWaitBlocks();

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, a service stop, Ctrl+C,
// a closed terminal) are caught here where nothing else took them (one the
// program was started with ignored stays ignored), never by SDL: each counts
// a wake-up, and the pump that follows hands them on as the session's end
// (see TakeTerminationSignals). True before SDL has started, and where a
// handler not ours holds one of them: the looks then pump now and then
// rather than trust the wake-ups alone.
bool SignalsWaitForPump();
// How many termination signals came since the last call. Main thread.
unsigned TakeTerminationSignals();

// Blocks until the wake count differs from `seen` or timeoutMs has passed;
// true when a wake-up ended it. A wake-up ends the wait of every thread
// blocked in it.
bool WaitForWakeAfter(std::uint64_t seen, std::uint32_t timeoutMs);
// The same until the monotonic clock reaches deadlineNs (a deadline to the
// nanosecond, for paced frames; the wake comes up to the thread's timer
// slack late, as a clock_nanosleep to it does).
bool WaitForWakeUntil(std::uint64_t seen, std::int64_t deadlineNs);

}  // namespace platform
