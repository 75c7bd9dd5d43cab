// Calendar time in the local time zone, as the engine stamps its files.
#pragma once

#include <cstdint>

namespace platform {

struct CalendarTime {
    int year;    // e.g. 1970
    int month;   // 1 to 12
    int day;     // 1 to 31
    int hour;    // 0 to 23
    int minute;  // 0 to 59
    int second;  // 0 to 60
};

// Seconds since 1970-01-01 00:00:00 UTC as local calendar time (the TZ
// rules of the process). Negative values and values past 2038 convert too;
// false only when the C library cannot represent the time.
bool LocalCalendarTime(std::int64_t seconds, CalendarTime& out);

}  // namespace platform
