/*
 * Builds a stopwatch by adding up differences of the published clock. The base holds the clock's
 * time at the last look; GetTime and Pause add the distance from it to the elapsed time, while
 * Reset and SetTime replace the elapsed time and move the base. These four go through ReadClock,
 * which also picks up a clock published late. The scope timer at the end is separate and measures
 * with the platform's performance counter.
 */
#include "kernel/time_counter.h"

#include "kernel/error_reporter.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "platform/system/clock.h"
#include "platform/system/debug_output.h"

namespace {

// The published clock with a new reference, or null.
IKCounter* FindClock() {
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng) return nullptr;
    IUnknown* object = nullptr;
    if (FAILED(mng->QueryInstance(IID_IKCounter, reinterpret_cast<void**>(&object))) || !object) return nullptr;
    return static_cast<IKCounter*>(object);
}

}  // namespace

KLibTimeCounter::KLibTimeCounter() : m_clock(FindClock()) {
    if (m_clock)
        m_base = m_clock->GetTime();
    else
        g_errorReporter.Show("KLibTimeCounter:ベースとなるカウンターがセットされていません");
}

KLibTimeCounter::KLibTimeCounter(const KLibTimeCounter& other)
    : m_state(other.m_state),
      m_elapsed(other.m_elapsed),
      m_base(other.m_base),
      m_paused(other.m_paused),
      m_clock(other.m_clock) {
    if (m_clock) m_clock->AddRef();
}

KLibTimeCounter& KLibTimeCounter::operator=(const KLibTimeCounter& other) {
    // The new reference is taken before the old one is dropped, so self-assignment, or two
    // counters sharing a clock, cannot release its last reference in between.
    if (other.m_clock) other.m_clock->AddRef();
    if (m_clock) m_clock->Release();
    m_state = other.m_state;
    m_elapsed = other.m_elapsed;
    m_base = other.m_base;
    m_paused = other.m_paused;
    m_clock = other.m_clock;
    return *this;
}

KLibTimeCounter::~KLibTimeCounter() {
    if (m_clock) m_clock->Release();
}

bool KLibTimeCounter::ReadClock(std::uint32_t& now) {
    if (!m_clock) {
        m_clock = FindClock();
        if (!m_clock) return false;
        // Nothing was counted without a clock: counting starts here.
        m_base = m_clock->GetTime();
    }
    now = m_clock->GetTime();
    return true;
}

// The paused flag stays as it is: a paused counter remains paused at its new time.
void KLibTimeCounter::Reset(std::uint32_t elapsed, std::int32_t state) {
    m_elapsed = elapsed;
    m_state = state;
    std::uint32_t now = 0;
    if (ReadClock(now)) m_base = now;
}

void KLibTimeCounter::SetTime(std::uint32_t elapsed) {
    m_elapsed = elapsed;
    std::uint32_t now = 0;
    if (ReadClock(now)) m_base = now;
}

void KLibTimeCounter::Pause(bool pause) {
    const std::uint8_t paused = pause ? 1 : 0;
    if (paused == m_paused) return;
    m_paused = paused;
    std::uint32_t now = 0;
    if (!ReadClock(now)) return;
    // With elapsed 200 and base 1000, a pause at 1300 stores 500. Resuming at 1800 adds nothing
    // and only moves the base to 1800.
    if (m_paused) m_elapsed += now - m_base;
    m_base = now;
}

std::uint32_t KLibTimeCounter::GetTime() {
    std::uint32_t now = 0;
    if (ReadClock(now) && now != m_base) {
        // Unsigned subtraction survives a wrap of the clock: from 4294967290 to 4 is 10. While
        // paused, the base still follows the clock, so the span is dropped.
        if (!m_paused) m_elapsed += now - m_base;
        m_base = now;
    }
    return m_elapsed;
}

// Only the pointer to the label is kept, so the label must stay valid until the report is written.
KLibPCount::KLibPCount(const char* label)
    : m_frequency(platform::PerformanceFrequency()), m_start(platform::PerformanceCounter()), m_label(label) {}

KLibPCount::~KLibPCount() { Report(); }

void KLibPCount::Report() {
    if (m_reported) return;
    m_reported = 1;
    // At 10000000 ticks a second, 25000000 ticks give 2 * 1000000 + 500000 = 2500000 microseconds.
    const std::int64_t ticks = platform::PerformanceCounter() - m_start;
    // Whole seconds and the remainder apart, so long spans cannot overflow.
    const std::int64_t microseconds =
        m_frequency > 0 ? ticks / m_frequency * 1000000 + ticks % m_frequency * 1000000 / m_frequency : 0;
    // The trace sink ends each text with a line break.
    platform::WriteDebugOutput(
        FormatString("%s %d", m_label ? m_label : "", static_cast<std::int32_t>(static_cast<std::uint32_t>(microseconds))));
}
