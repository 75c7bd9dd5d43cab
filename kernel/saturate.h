// Arithmetic on outside values (picture sizes, layout rectangles, positions
// read from data) is done in 64 bits and brought back into 32 bits by
// saturating, never by wrapping.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "kernel/rect.h"

inline std::int32_t SaturateToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// A rectangle's extents, where an inverted rectangle is empty.
inline std::int32_t SaturatedWidth(const KLibRect& rect) {
    return SaturateToInt32(std::max<std::int64_t>(0, static_cast<std::int64_t>(rect.right) - rect.left));
}
inline std::int32_t SaturatedHeight(const KLibRect& rect) {
    return SaturateToInt32(std::max<std::int64_t>(0, static_cast<std::int64_t>(rect.bottom) - rect.top));
}
