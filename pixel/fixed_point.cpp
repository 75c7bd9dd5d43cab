/*
 * Divides and multiplies 16.16 numbers through a 64-bit intermediate and turns them into integers;
 * division saturates, while multiplication wraps.
 */
#include "pixel/fixed_point.h"

#include <limits>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

}  // namespace

std::int32_t FixToInt(std::int32_t x) { return x < 0 ? (x >> 16) - 1 : x >> 16; }

std::int32_t FixDiv(std::int32_t a, std::int32_t b) {
    if (b == 0) return a < 0 ? kMin : kMax;
    // Scaling before dividing keeps the fraction: 65536 / 131072 (1.0 / 2.0) gives 32768, which is
    // 0.5.
    const std::int64_t quotient = static_cast<std::int64_t>(a) * 65536 / b;
    if (quotient > kMax) return kMax;
    if (quotient < kMin) return kMin;
    return static_cast<std::int32_t>(quotient);
}

std::int32_t FixMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(a) * b / 65536));
}
