#include "platform/local_time.h"

#include <time.h>

namespace platform {

static_assert(sizeof(time_t) >= 8, "times past 2038 need a 64-bit time_t");

bool LocalCalendarTime(std::int64_t seconds, CalendarTime& out) {
    const time_t value = static_cast<time_t>(seconds);
    struct tm parts {};
    if (!localtime_r(&value, &parts)) return false;
    out = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
    return true;
}

}  // namespace platform
