// Small text rules of the scenario player over Shift-JIS byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace klib_scenario {

// Equal texts when single-byte letters are compared without regard to case;
// double-byte characters compare exactly (their trail bytes are never folded).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Whether the last character is "/" or "\" (the trail byte of a double-byte
// character is never a separator).
bool EndsWithSeparator(std::string_view path);

// The engine's decimal conversion: leading blanks, an optional sign, digits
// up to the first other character; 0 without digits; clamped to the 32-bit
// range.
std::int32_t DecimalValue(const char* text);

}  // namespace klib_scenario
