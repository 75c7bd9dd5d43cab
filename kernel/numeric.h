// Number conversions the C++ conversions leave undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// A float as a 32-bit integer, truncated toward zero; values beyond the range
// stop at its ends and NaN gives 0. Sprite positions and table values are the
// game maker's to choose, so they may lie anywhere.
inline std::int32_t TruncToInt32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}
