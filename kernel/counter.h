// The frame clock. All time in the game is frame time: once at the start of
// every frame the clock advances by the milliseconds that passed since the
// previous frame, so everything read during a frame sees one time, and a
// stopped clock lets whole frames pass without time.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"

struct IKCounter : IUnknown {
    // Sets the time; the next Update adds nothing, and the clock runs.
    virtual void SetTime(std::uint32_t time) = 0;
    virtual std::uint32_t GetTime() = 0;
    // What the last Update added.
    virtual std::uint32_t GetDelta() = 0;
    // While stopped, updates add nothing; the time that passes meanwhile is
    // never added later.
    virtual void SetStop(bool stop) = 0;
    virtual bool IsStopped() = 0;
    // Adds the tick difference since the previous update (32-bit, wrapping)
    // and returns it: 0 for the first update after construction or SetTime,
    // and while stopped.
    virtual std::uint32_t Update() = 0;
};

class KLibCounter final : public KLibCounted<IKCounter> {
public:
    KLibCounter() = default;

    void SetTime(std::uint32_t time) override;
    std::uint32_t GetTime() override { return m_time; }
    std::uint32_t GetDelta() override { return m_delta; }
    void SetStop(bool stop) override { m_stopped = stop ? 1 : 0; }
    bool IsStopped() override { return m_stopped != 0; }
    std::uint32_t Update() override;

private:
    std::uint32_t m_firstUpdate = 1;
    std::uint32_t m_time = 0;
    std::uint32_t m_delta = 0;
    std::uint8_t m_stopped = 0;
    std::uint32_t m_lastReading = 0;
};
