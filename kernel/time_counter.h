// Stopwatches over the frame clock, and a scope timer over real time.
#pragma once

#include <cstdint>

#include "kernel/counter.h"
#include "kernel/unknown.h"

// Milliseconds of frame time since the counter's reset. Every animation, wait
// and timeout measures with one, so all of them see the same time within a
// frame and all stand still while the clock is stopped. The counter catches
// up with the clock only when it is read or paused.
//
// The counter reads the clock published under IID_IKCounter and keeps a
// reference to it. Made while no clock is published, it shows an error box
// once, keeps its stored time, and looks for the clock again at each use
// until one is published; the count then starts from that clock's time.
class KLibTimeCounter : public KLibObject {
public:
    KLibTimeCounter();
    KLibTimeCounter(const KLibTimeCounter& other);
    KLibTimeCounter& operator=(const KLibTimeCounter& other);
    ~KLibTimeCounter() override;

    // Elapsed time and state take the arguments; counting goes on from now.
    void Reset(std::uint32_t elapsed = 0, std::int32_t state = 0);
    // A free value of the owner's (an animation phase, for instance).
    void SetState(std::int32_t state) { m_state = state; }
    std::int32_t GetState() const { return m_state; }
    // Elapsed time takes the argument; counting goes on from now.
    void SetTime(std::uint32_t elapsed);
    // Pausing keeps the time up to the pause; resuming skips the paused span.
    // Pausing a paused counter or resuming a running one changes nothing.
    void Pause(bool pause);
    bool IsPaused() const { return m_paused != 0; }
    // Catches up with the clock and returns the elapsed milliseconds
    // (32-bit, wrapping). Callers that read it signed cast it.
    std::uint32_t GetTime();

private:
    // The clock's time; false while no clock is published.
    bool ReadClock(std::uint32_t& now);

    std::int32_t m_state = 0;
    std::uint32_t m_elapsed = 0;
    std::uint32_t m_base = 0;
    std::uint8_t m_paused = 0;
    IKCounter* m_clock = nullptr;  // one reference held
};

// Times a scope in real time: on Report, or at the latest when it goes out of
// scope, writes "<label> <microseconds>" to the debug trace, once.
class KLibPCount {
public:
    explicit KLibPCount(const char* label);
    virtual ~KLibPCount();
    KLibPCount(const KLibPCount&) = delete;
    KLibPCount& operator=(const KLibPCount&) = delete;

    void Report();

private:
    std::int64_t m_frequency;
    std::int64_t m_start;
    const char* m_label;
    std::uint8_t m_reported = 0;
};
