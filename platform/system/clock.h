// Time sources: a wrapping millisecond tick and a fine performance counter,
// both on the steady clock, both replaceable by tests.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds of the steady clock as an unsigned 32-bit value that wraps.
std::uint32_t TickMilliseconds();

// Nanoseconds of the steady clock; frequency 1000000000 per second.
std::int64_t PerformanceCounter();
std::int64_t PerformanceFrequency();

// Tests replace the sources; an empty function restores the steady clock.
void SetTickSourceForTesting(std::function<std::uint32_t()> source);
void SetPerformanceCounterForTesting(std::function<std::int64_t()> source);

}  // namespace platform
