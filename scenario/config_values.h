// Configuration texts that choose a value of a running service. Each is
// compared exactly, with case; a text outside its table chooses nothing, and
// the service keeps what it has.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// "control/mouse_hide": the mouse cursor's idle time before it hides, in
// milliseconds ("2sec", "5sec", "10sec"; "disable" 0, never hidden).
std::optional<std::int32_t> CursorHideDelayFromSetting(std::string_view text);
