// The arithmetic the transition plug-ins share: their π as written, sines and
// cosines of angles rounded to single precision, and conversions to integers
// that truncate toward zero and stop at the ends of the range.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/numeric.h"

namespace fade {

inline constexpr float kPi = 3.141592f;

inline float Sin(float angle) { return std::sin(angle); }
inline float Cos(float angle) { return std::cos(angle); }

// A double as a 32-bit integer, truncated toward zero; beyond the range it
// stops at the ends, NaN gives 0.
inline std::int32_t TruncDouble(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// An opacity 0 to 255 from a float, truncated; outside the range it stops at
// its ends.
inline std::uint8_t TruncToOpacity(float value) {
    const std::int32_t level = TruncToInt32(value);
    return static_cast<std::uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
}

}  // namespace fade
