// Small text rules of the scenario player over Shift-JIS byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/string_util.h"

namespace klib_scenario {

// Equal texts when single-byte letters are compared without regard to case;
// double-byte characters compare exactly (their trail bytes are never folded).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Whether the last character is "/" or "\" (the trail byte of a double-byte
// character is never a separator).
bool EndsWithSeparator(std::string_view path);

// The engine's decimal conversion (kernel/string_util.h); a null text gives 0.
using ::DecimalValue;
inline std::int32_t DecimalValue(const char* text) { return text ? ::DecimalValue(text) : 0; }

}  // namespace klib_scenario
