// The number conversions of the table reader. They never depend on the
// process's locale: they give what the C library gives in the "C" locale,
// and read numbers of any length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Leading blanks, an optional sign, digits with an optional decimal point,
// then an optional exponent ("e" or "E", optional sign, digits); 0 when
// nothing converts. Beyond the range of a double: an infinity or 0.
double TableRealValue(std::string_view text);

// "%d" and "%f" (six decimals).
std::string TableIntegerText(std::int32_t value);
std::string TableRealText(float value);

// Truncated toward zero and clamped to the signed 32-bit range; NaN gives 0.
std::int32_t TableRealToInteger(float value);
