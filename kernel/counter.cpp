/*
 * Advances the frame clock by the difference between two tick readings.
 */
#include "kernel/counter.h"

#include "platform/system/clock.h"

void KLibCounter::SetTime(std::uint32_t time) {
    m_time = time;
    m_delta = 0;
    m_stopped = 0;
    m_firstUpdate = 1;
}

std::uint32_t KLibCounter::Update() {
    const std::uint32_t now = platform::TickMilliseconds();
    if (m_firstUpdate) {
        m_delta = 0;
        m_firstUpdate = 0;
    } else {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32.
        m_delta = now - m_lastReading;
    }
    if (m_stopped) m_delta = 0;
    m_time += m_delta;
    // Stored even while stopped, so the pause is not added on resuming.
    m_lastReading = now;
    return m_delta;
}
