/*
 * Splits a count of seconds, or the current moment, into local calendar fields through
 * localtime_r; a replaceable source function can stand in for the clock.
 */
#include "platform/local_time.h"

#include <time.h>

#include <atomic>

namespace platform {

static_assert(sizeof(time_t) >= 8, "times past 2038 need a 64-bit time_t");

bool LocalCalendarTime(std::int64_t seconds, CalendarTime& out) {
    const time_t value = static_cast<time_t>(seconds);
    struct tm parts {};
    if (!localtime_r(&value, &parts)) return false;
    // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
    // year 2024, month 1.
    out = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
    return true;
}

namespace {
std::atomic<LocalTimeSource> g_localTimeSource{nullptr};
}  // namespace

LocalDateTime LocalTimeNow() {
    // Loaded once, so the pointer tested is the pointer called even if it is replaced meanwhile.
    if (const LocalTimeSource source = g_localTimeSource.load()) return source();
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts {};
    localtime_r(&now.tv_sec, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_wday,  parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec,   static_cast<int>(now.tv_nsec / 1000000)};
}

void SetLocalTimeSourceForTesting(LocalTimeSource source) { g_localTimeSource = source; }

}  // namespace platform
