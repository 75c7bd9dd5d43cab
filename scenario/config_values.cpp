/*
 * Looks a setting text up by exact match: "5sec" gives 5000 milliseconds, "disable" gives 0, and
 * an unlisted text gives no value.
 */
#include "scenario/config_values.h"

namespace {

struct HideDelay {
    std::string_view text;
    std::int32_t milliseconds;
};

constexpr HideDelay kHideDelays[] = {{"2sec", 2000}, {"5sec", 5000}, {"10sec", 10000}, {"disable", 0}};

}  // namespace

std::optional<std::int32_t> CursorHideDelayFromSetting(std::string_view text) {
    for (const HideDelay& delay : kHideDelays)
        if (delay.text == text) return delay.milliseconds;
    return std::nullopt;
}
