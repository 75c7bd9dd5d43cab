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

// a + b in 32 bits, stopping at the ends of the range instead of overflowing
// (pixel coordinates built from such values).
inline std::int32_t AddClampedInt32(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

// A double as a 32-bit integer, truncated toward zero; values beyond the
// range stop at its ends and NaN gives 0 (scaled drawing places).
inline std::int32_t TruncDoubleToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}
