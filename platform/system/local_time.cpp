/*
 * Converts between Unix seconds, file times and calendar records on top of the C library's time
 * functions. The file-time conversions all pass through whole Unix seconds plus milliseconds: one
 * helper pair splits and joins the file time, another maps between struct tm and LocalDateTime.
 * The plain and local variants differ only in the C library call in the middle. Apart from these,
 * the current time comes from the real-time clock unless a replacement source is set.
 */
#include "platform/system/local_time.h"

#include <time.h>

#include <atomic>
#include <cstdint>

namespace platform {

static_assert(sizeof(time_t) >= 8, "times past 2038 need a 64-bit time_t");

bool LocalCalendarTime(std::int64_t seconds, CalendarTime& out) {
    const time_t value = static_cast<time_t>(seconds);
    struct tm parts {};
    if (!localtime_r(&value, &parts)) return false;
    // struct tm counts years from 1900 and months from 0, so 70 and 0 become 1970 and 1.
    out = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
    return true;
}

namespace {
std::atomic<LocalTimeSource> g_localTimeSource{nullptr};
}  // namespace

LocalDateTime LocalTimeNow() {
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread changes the source in between.
    if (const LocalTimeSource source = g_localTimeSource.load()) return source();
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm parts {};
    localtime_r(&now.tv_sec, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_wday,  parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec,   static_cast<int>(now.tv_nsec / 1000000)};
}

void SetLocalTimeSourceForTesting(LocalTimeSource source) { g_localTimeSource = source; }

namespace {

// Seconds from 1601-01-01 to 1970-01-01, and file-time units per second.
constexpr std::int64_t kEpochGapSeconds = 11644473600;
constexpr std::int64_t kUnitsPerSecond = 10000000;

LocalDateTime RecordOf(const struct tm& parts, int milliseconds) {
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_wday, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec,  milliseconds};
}

// The day of week is not carried over, because mktime and timegm ignore it and work it out from
// the date.
struct tm PartsOf(const LocalDateTime& calendar) {
    struct tm parts {};
    parts.tm_year = calendar.year - 1900;
    parts.tm_mon = calendar.month - 1;
    parts.tm_mday = calendar.day;
    parts.tm_hour = calendar.hour;
    parts.tm_min = calendar.minute;
    parts.tm_sec = calendar.second;
    // A negative value makes mktime decide from the time zone's rules whether daylight saving
    // applies.
    parts.tm_isdst = -1;
    return parts;
}

// Unix seconds and the milliseconds of a file time; false before 1601 can
// not happen (unsigned) but a value past what time_t holds can.
bool SplitFileTime(std::uint64_t fileTime, time_t& seconds, int& milliseconds) {
    const std::uint64_t whole = fileTime / kUnitsPerSecond;
    if (whole > static_cast<std::uint64_t>(INT64_MAX / 2)) return false;
    seconds = static_cast<time_t>(static_cast<std::int64_t>(whole) - kEpochGapSeconds);
    // What is finer than a millisecond is dropped: a remainder of 1234567 units gives 123.
    milliseconds = static_cast<int>((fileTime % kUnitsPerSecond) / 10000);
    return true;
}

bool JoinFileTime(time_t seconds, int milliseconds, std::uint64_t& out) {
    const std::int64_t since1601 = static_cast<std::int64_t>(seconds) + kEpochGapSeconds;
    // Unlike the other fields, milliseconds outside 0 to 999 are refused, not carried into the
    // seconds.
    if (since1601 < 0 || milliseconds < 0 || milliseconds > 999) return false;
    // For example, second 0 with 5 milliseconds gives 116444736000050000.
    out = static_cast<std::uint64_t>(since1601) * kUnitsPerSecond + static_cast<std::uint64_t>(milliseconds) * 10000;
    return true;
}

}  // namespace

bool CalendarOfFileTime(std::uint64_t fileTime, LocalDateTime& out) {
    time_t seconds = 0;
    int milliseconds = 0;
    struct tm parts {};
    if (!SplitFileTime(fileTime, seconds, milliseconds) || !gmtime_r(&seconds, &parts)) return false;
    out = RecordOf(parts, milliseconds);
    return true;
}

bool FileTimeOfCalendar(const LocalDateTime& calendar, std::uint64_t& out) {
    struct tm parts = PartsOf(calendar);
    parts.tm_isdst = 0;
    const time_t seconds = timegm(&parts);
    // -1 is both the error value and the valid second 1969-12-31 23:59:59, whose tm_year is 69.
    if (seconds == static_cast<time_t>(-1) && parts.tm_year != 69) return false;
    return JoinFileTime(seconds, calendar.milliseconds, out);
}

bool LocalCalendarOfFileTime(std::uint64_t universalFileTime, LocalDateTime& out) {
    time_t seconds = 0;
    int milliseconds = 0;
    struct tm parts {};
    if (!SplitFileTime(universalFileTime, seconds, milliseconds) || !localtime_r(&seconds, &parts)) return false;
    out = RecordOf(parts, milliseconds);
    return true;
}

bool FileTimeOfLocalCalendar(const LocalDateTime& local, std::uint64_t& universalOut) {
    struct tm parts = PartsOf(local);
    const time_t seconds = mktime(&parts);
    if (seconds == static_cast<time_t>(-1) && parts.tm_year != 69) return false;
    return JoinFileTime(seconds, local.milliseconds, universalOut);
}

}  // namespace platform
