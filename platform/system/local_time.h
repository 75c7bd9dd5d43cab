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

// The moment now as local calendar time, down to the millisecond.
struct LocalDateTime {
    int year;       // e.g. 2017
    int month;      // 1 to 12
    int dayOfWeek;  // 0 Sunday to 6 Saturday
    int day;        // 1 to 31
    int hour;       // 0 to 23
    int minute;     // 0 to 59
    int second;     // 0 to 60
    int milliseconds;
};

// Now in the local time zone. Every clock of the save system (names per
// second, stamps) reads it, so one test source replaces them all.
LocalDateTime LocalTimeNow();
// While set, LocalTimeNow answers the source; null restores the real clock.
using LocalTimeSource = LocalDateTime (*)();
void SetLocalTimeSourceForTesting(LocalTimeSource source);

// Conversions between file times (100-nanosecond units since 1601-01-01) and
// calendar records. The plain pair reads both as the same clock, with no time
// zone; the local pair reads the file time as universal time and the record
// as the local time zone's (daylight saving left to the C library). False
// when the C library cannot represent the moment; a calendar record out of
// range is normalised as mktime does.
bool CalendarOfFileTime(std::uint64_t fileTime, LocalDateTime& out);
bool FileTimeOfCalendar(const LocalDateTime& calendar, std::uint64_t& out);
bool LocalCalendarOfFileTime(std::uint64_t universalFileTime, LocalDateTime& out);
bool FileTimeOfLocalCalendar(const LocalDateTime& local, std::uint64_t& universalOut);

}  // namespace platform
