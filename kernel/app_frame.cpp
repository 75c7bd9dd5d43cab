// The frame step: the only place where time passes. Every wait of the game
// is a loop over it.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "device/display.h"
#include "device/input.h"
#include "device/mouse.h"
#include "device/sound.h"
#include "kernel/app.h"
#include "kernel/counter.h"
#include "kernel/frame_activity.h"
#include "kernel/root_job.h"
#include "kernel/time_counter.h"
#include "platform/window/accelerator.h"
#include "platform/system/clock.h"
#include "platform/dialogs/dialog.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"

namespace {

// The application counts as active this long after it regained the
// foreground or Alt was released, so the click that activates the window, or
// an Alt+Tab, is not taken as game input.
constexpr std::uint32_t kActivationDelayMs = 200;
constexpr std::uint32_t kInactiveSleepMs = 4;
constexpr std::uint32_t kWaitTimeoutMs = 20000;
// The wait after a frame that changed nothing. What steps on the frame clock
// and tells the wait when it is due (the wait cursor, blinks, delays, a
// page's timed wait, a notice's expiry) comes on time; anything that does
// not is at most this late. Input, posted messages and paints end the wait
// at the normal pacing. On the idle title a quiet wait of 20 ms (the inactive
// pacing) left the game at about 1.4 % of a core, 50 ms at about 1 %; at
// 100 ms the title wakes 10 times a second and the story's page about 14
// (the wait cursor steps about 7 times a second) instead of 20.
constexpr std::uint32_t kQuietIntervalMs = 100;
// Something due this little past the quiet interval ends the quiet wait
// itself: one frame serves both instead of two a few ms apart (the wait
// cursor's steps would otherwise now and then come just after a quiet
// frame). What does not tell its time is then at most this much later.
constexpr std::uint32_t kQuietStretchMs = 5;

struct CpuShareRow {
    std::string_view value;
    FrameTiming timing;
};

constexpr std::array<CpuShareRow, 6> kCpuShares{{
    {"-2", {50, 100, 1}},
    {"-1", {15, 50, 1}},
    {"0", {5, 20, 1}},
    {"1", {5, 10, 1}},
    {"2", {0, 5, 1}},
    {"max", {0, 0, 1}},
}};

}  // namespace

std::optional<FrameTiming> FrameTimingFromCpuShare(std::string_view value) {
    for (const CpuShareRow& row : kCpuShares)
        if (row.value == value) return row.timing;
    return std::nullopt;
}

HRESULT KLibApp::SetFrameTiming(const FrameTiming* timing) {
    if (!timing) return S_FALSE;
    m_activeInterval = timing->activeInterval;
    m_inactiveInterval = timing->inactiveInterval;
    m_runJobs = static_cast<std::uint8_t>(timing->runJobs & 0xFF);
    return S_OK;
}

bool KLibApp::IsMainWindowForeground() {
    void* window = MainWindowHandle();
    return window && platform::GetForegroundWindow() == window;
}

bool KLibApp::IsActive() {
    return IsMainWindowForeground() && m_focusCounter.IsValid() && m_focusCounter->GetTime() > kActivationDelayMs;
}

void KLibApp::DoFrame() {
    if (m_clock.IsValid()) m_clock->Update();
    if (m_window.IsValid()) {
        const bool active = IsActive();
        if (m_mouse.IsValid()) m_mouse->Update(active);
        if (m_input.IsValid()) m_input->Poll(active);
        if (m_seMng.IsValid()) m_seMng->Update();
        if (m_musicMng.IsValid()) m_musicMng->Update();
        // The sound streams' service rides this wake when it is near, and
        // their timer waits for the frames: the next comes within the
        // longest wait the frame step makes while frames run.
        if (m_pcmDevice.IsValid()) m_pcmDevice->ServeWithFrame(QuietInterval() + kQuietStretchMs);
    }
    const bool altHeld = (platform::GetAsyncKeyState(platform::VK_MENU) & 0x8000) != 0;
    if ((!IsMainWindowForeground() || altHeld) && m_focusCounter.IsValid()) m_focusCounter->Reset();

    if (m_display.IsValid())
        m_display->Frame(m_runJobs != 0);
    else if (m_rootJob.IsValid())
        m_rootJob->RunFrame();

    const bool active = IsActive();
    // Active, the frame gives up the processor only when its wait will not:
    // a wait for a frame event not yet set sleeps in the system anyway.
    const bool waitWillSleep = m_window.IsValid() && m_frameEvent && !m_frameEvent->IsSet();
    if (!active)
        platform::Sleep(kInactiveSleepMs);
    else if (!waitWillSleep)
        platform::Sleep(0);
    if (m_window.IsValid() && m_frameEvent) RunPacedWait(active);
    KLibAppBase::DoFrame();
}

// Waits for the frame event while serving the window's messages, then arms
// the timer for the next frame: the next frame's work runs while the
// interval passes. So the frame that follows this wait was paced by the
// frame before this one; what this frame changed, or has due, cuts a quiet
// wait armed before it ran, and a frame that came for what the frame before
// had due lengthens the wait that due time shortened (LengthenDueWait); a
// due time just past a plain quiet wait's end stretches it (StretchQuietWait).
void KLibApp::RunPacedWait(bool active) {
    const frame_activity::Noted noted = frame_activity::Take();
    const std::uint32_t interval = NextInterval(active, noted);
    CutQuietWait(interval);
    LengthenDueWait(interval);
    StretchQuietWait(interval);
    while (platform::MsgWaitForMultipleObjects(*m_frameEvent, kWaitTimeoutMs, platform::QS_ALLEVENTS) !=
           platform::WaitResult::Event) {
        if (PumpMessages()) CutQuietWait(m_activeInterval);
    }
    m_frameEvent->Reset();
    m_quietWait = false;
    m_quietPlain = false;
    m_dueWait = false;
    // Frames back to back (no timer) yield between them; with the timer
    // armed the next frame's wait sleeps, and a yield here would only cost.
    // The timer counts from the due time that ended this wait, so the frames
    // keep their period whatever this frame's work and wake took.
    if (!platform::ArmNextFrameTimer(interval, m_timerResolution, m_frameEvent)) {
        m_frameEvent->Set();
        platform::Sleep(0);
    } else if (active) {
        m_quietArmTick = platform::TickMilliseconds();
        m_quietArmNs = ArmedPeriodStartNs(interval);
        m_armedInterval = interval;
        m_dueWait = IsQuietFrame(noted) && interval < QuietInterval();
        if (interval > m_activeInterval) NoteQuietWait(interval);
    }
    if (m_clock.IsValid()) m_clock->SetStop(false);
}

// Active, a frame that drew and changed nothing, with nothing moving or due
// sooner, is followed by a quiet wait: nothing on screen would differ, so
// the frames between would only cost. Anything else keeps the normal pacing,
// and so does a timing that asks for frames back to back even when inactive.
std::uint32_t KLibApp::NextInterval(bool active, const frame_activity::Noted& noted) const {
    if (!active) return m_inactiveInterval;
    const std::uint32_t normal = m_activeInterval;
    if (!IsQuietFrame(noted)) return normal;
    const std::uint32_t quiet = QuietInterval();
    if (noted.dueInMs > quiet && noted.dueInMs - quiet <= kQuietStretchMs) return noted.dueInMs;
    return std::clamp(noted.dueInMs, normal, quiet);
}

bool KLibApp::IsQuietFrame(const frame_activity::Noted& noted) const {
    return m_inactiveInterval != 0 && noted.drawn && !noted.changed && !noted.busy;
}

std::uint32_t KLibApp::QuietInterval() const {
    return std::max({kQuietIntervalMs, m_inactiveInterval, m_activeInterval});
}

void KLibApp::NoteQuietWait(std::uint32_t interval) {
    m_quietWait = true;
    m_quietInterval = interval;
    m_quietPlain = interval == QuietInterval();
}

// The wait armed as this frame began was shortened by what the frame before
// had due (the wait cursor's next picture, say), and this frame is the one
// that came for it: the frame before's due time is spent. When this frame's
// own next due time (or the quiet interval) is later, the wait lengthens to
// it, counted from the same moment, instead of bringing a frame that would
// present nothing. A wait kept short by a change or by something moving
// stays as it is: content that changes every other frame keeps its pacing.
// Input, messages and paints cut the lengthened wait as any quiet wait.
void KLibApp::LengthenDueWait(std::uint32_t interval) {
    if (!m_dueWait || interval <= m_armedInterval) return;
    if (!platform::ArmOneShotTimerAt(ArmedWaitNsPlus(interval), m_frameEvent)) return;
    m_dueWait = false;
    m_armedInterval = interval;
    NoteQuietWait(interval);
}

// Where the period of the wait just armed started: its due time less the
// interval (the due time that ended the wait before, unless that wait ended
// otherwise), or now when a test's timer keeps no due time.
std::int64_t KLibApp::ArmedPeriodStartNs(std::uint32_t interval) const {
    const std::int64_t due = m_frameEvent->DueNs();
    return due != 0 ? due - static_cast<std::int64_t>(interval) * 1000000 : platform::MonotonicNanoseconds();
}

// The monotonic moment `ms` milliseconds after the active wait was armed.
std::int64_t KLibApp::ArmedWaitNsPlus(std::uint32_t ms) const {
    return m_quietArmNs + static_cast<std::int64_t>(ms) * 1000000;
}

// This frame has something due just past the end of the plain quiet wait
// armed as it began (see kQuietStretchMs): the wait ends at that due time
// instead, counted from the same moment. A wait cut to something due, or
// to the normal pacing, keeps its end.
void KLibApp::StretchQuietWait(std::uint32_t interval) {
    if (!m_quietWait || !m_quietPlain || interval <= m_quietInterval) return;
    if (!platform::ArmOneShotTimerAt(ArmedWaitNsPlus(interval), m_frameEvent)) return;
    m_quietInterval = interval;
    m_quietPlain = false;
}

// Ends the armed quiet wait this long after it was armed (at once when that
// has passed), when that is sooner. The player's input, a posted message or a
// paint cut it to the normal pacing: what they change shows as soon as it
// did before.
void KLibApp::CutQuietWait(std::uint32_t interval) {
    if (!m_quietWait || interval >= m_quietInterval) return;
    m_quietPlain = false;
    m_quietInterval = interval;
    m_quietWait = interval > m_activeInterval;
    const std::uint32_t passed = platform::TickMilliseconds() - m_quietArmTick;
    if (passed < interval && platform::ArmOneShotTimer(interval - passed, m_timerResolution, m_frameEvent)) return;
    m_quietWait = false;
    m_frameEvent->SetAt(0);
    m_frameEvent->Set();
}

bool KLibApp::PumpMessages() {
    bool woken = false;
    platform::Message message;
    while (platform::PeekMessage(message, nullptr, false)) {
        platform::GetMessage(message, nullptr);
        // Window timers feed the sound streams on their own clock; they do
        // not call for a frame.
        if (message.message != platform::WM_TIMER) woken = true;
        TranslateAndDispatch(message);
    }
    return woken;
}

void KLibApp::TranslateAndDispatch(const platform::Message& message) {
    // A running dialog's keyboard handling comes first while its window is there.
    if (m_dialogWindow && platform::IsWindow(m_dialogWindow) && platform::IsDialogMessageA(m_dialogWindow, message))
        return;
    const bool translated =
        m_accel.HasTable() && platform::TranslateAccelerator(message.window, m_accel.Entries(), message);
    if (!translated) {
        platform::TranslateMessage(message);
        platform::DispatchMessage(message);
    }
    if (message.message == platform::WM_QUIT) Quit(0);
}
