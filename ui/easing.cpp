#include "ui/easing.h"

#include <cmath>

#include "kernel/numeric.h"

namespace {

constexpr double kPi = 3.141592;

// The angle is formed in double and rounded to single before the sine or
// cosine, whose value is rounded to single again.
float SinOf(double angle) { return static_cast<float>(std::sin(static_cast<double>(static_cast<float>(angle)))); }
float CosOf(double angle) { return static_cast<float>(std::cos(static_cast<double>(static_cast<float>(angle)))); }

// The share of the way (0 to 1) at t, or a negative value for an unknown kind.
bool ShareOf(std::int32_t kind, std::int32_t duration, std::int32_t t, float& share) {
    const float d = static_cast<float>(duration);
    const float r = static_cast<float>(t) / d;
    switch (kind) {
    case kEaseLinear:
        share = r;
        return true;
    case kEaseQuadraticOut: {
        const float back = static_cast<float>(t) - d;
        share = 1.0f - 1.0f / (d * d) * back * back;
        return true;
    }
    case kEaseSineOut:
        share = SinOf(static_cast<double>(r) * kPi * 0.5);
        return true;
    case kEaseCosineIn:
        share = 1.0f - CosOf(static_cast<double>(r) * kPi * 0.5);
        return true;
    case kEaseCosineInOut:
        share = (CosOf(kPi - static_cast<double>(r) * kPi) + 1.0f) * 0.5f;
        return true;
    default:
        return false;
    }
}

}  // namespace

float EaseFloat(std::int32_t kind, std::int32_t duration, std::int32_t t, float from, float to) {
    if (from == to) return from;
    if (t >= duration) return to;
    if (t < 0) return from;
    float share = 0.0f;
    if (!ShareOf(kind, duration, t, share)) return from;
    return (1.0f - share) * from + share * to;
}

std::int32_t EaseInt(std::int32_t kind, std::int32_t duration, std::int32_t t, std::int32_t from, std::int32_t to) {
    return TruncToInt32(EaseFloat(kind, duration, t, static_cast<float>(from), static_cast<float>(to)));
}
