/*
 * Turns the system clock into Windows file times and keeps the value taken at start-up.
 */
#include "platform/files/file_time.h"

#include <time.h>

namespace platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kFileTimeEpochSeconds = 11644473600ull;
constexpr std::uint64_t kFileTimeIntervalsPerSecond = 10000000ull;

}  // namespace

std::uint64_t UtcFileTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto seconds = static_cast<std::uint64_t>(now.tv_sec) + kFileTimeEpochSeconds;
    return seconds * kFileTimeIntervalsPerSecond + static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

namespace {
// Set during dynamic initialization, whose order across source files is not fixed: a static
// initializer elsewhere may still read 0 here.
const std::uint64_t g_programStart = UtcFileTime();
}  // namespace

std::uint64_t ProgramStartFileTime() { return g_programStart; }

}  // namespace platform
