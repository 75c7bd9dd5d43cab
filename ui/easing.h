// Values eased over time for the widgets' and the director's animations.
// Both functions are pure; their arithmetic is fixed (single precision, the
// angle through double with the constant 3.141592) so that every build and
// every caller sees the same values.
#pragma once

#include <cstdint>

enum KLibEaseKind : std::int32_t {
    kEaseLinear = 0,
    kEaseQuadraticOut = 1,
    kEaseSineOut = 2,
    kEaseCosineIn = 3,  // one minus cosine
    kEaseCosineInOut = 4,
};

// from before t = 0, to from t = duration on; an unknown kind stays at from.
float EaseFloat(std::int32_t kind, std::int32_t duration, std::int32_t t, float from, float to);
// EaseFloat on the integers, truncated toward zero.
std::int32_t EaseInt(std::int32_t kind, std::int32_t duration, std::int32_t t, std::int32_t from, std::int32_t to);
