// The per-pixel rules of the picture blits, on 32-bit pixels 0xAARRGGBB.
// s is the source pixel, d the destination pixel, op an opacity 0..255.
// Every rule is exact integer arithmetic; the row loops and their SIMD forms
// give the same bytes.
#pragma once

#include <cstdint>

#include "image/blend_tables.h"

namespace blt {

inline constexpr std::uint32_t kColourBytes = 0x00FFFFFFu;

inline constexpr std::uint32_t ByteOf(std::uint32_t p, int index) { return (p >> (index * 8)) & 255u; }

// min(255, floor(s * u / 256) + floor(d * v / 256)) for weights u, v in
// 0..256: the two products are truncated before they are added.
inline constexpr std::uint32_t HighByteSum(std::uint32_t s, std::uint32_t u, std::uint32_t d, std::uint32_t v) {
    const std::uint32_t sum = (s * u >> 8) + (d * v >> 8);
    return sum > 255 ? 255 : sum;
}

// HighByteSum on the three colour bytes; byte 3 becomes 0.
inline constexpr std::uint32_t HighByteMix(std::uint32_t s, std::uint32_t u, std::uint32_t d, std::uint32_t v) {
    return HighByteSum(ByteOf(s, 0), u, ByteOf(d, 0), v) | HighByteSum(ByteOf(s, 1), u, ByteOf(d, 1), v) << 8 |
           HighByteSum(ByteOf(s, 2), u, ByteOf(d, 2), v) << 16;
}

// clamp(d + 2 * floor((s - d) * w / 512), 0, 255), the floor toward minus
// infinity: the half-weight mix of the 16-bit lane arithmetic.
inline constexpr std::uint32_t LaneMix(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
    const std::int32_t diff = static_cast<std::int32_t>(s) - static_cast<std::int32_t>(d);
    const std::int32_t mixed = static_cast<std::int32_t>(d) + 2 * ((diff * static_cast<std::int32_t>(w)) >> 9);
    return static_cast<std::uint32_t>(mixed < 0 ? 0 : (mixed > 255 ? 255 : mixed));
}

// LaneMix on all four bytes.
inline constexpr std::uint32_t LaneMixPixel(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
    return LaneMix(ByteOf(d, 0), ByteOf(s, 0), w) | LaneMix(ByteOf(d, 1), ByteOf(s, 1), w) << 8 |
           LaneMix(ByteOf(d, 2), ByteOf(s, 2), w) << 16 | LaneMix(ByteOf(d, 3), ByteOf(s, 3), w) << 24;
}

// Straight alpha over a destination with alpha, for a source weight a:
// t = mul(d.a, 255 - a), A = a + t becomes the alpha; the colour bytes are
// mul(255a/A, s.c) + mul(255t/A, d.c), or stay when A is 0.
inline std::uint32_t OverPixel(std::uint32_t d, std::uint32_t s, std::uint32_t a) {
    const std::uint32_t t = BlendMul(d >> 24, 255 - a);
    const std::uint32_t total = a + t;
    if (total == 0) return d & kColourBytes;
    const std::uint32_t ws = 255 * a / total;
    const std::uint32_t wd = 255 * t / total;
    std::uint32_t out = total << 24;
    for (int i = 0; i < 3; ++i) out |= (BlendMul(ws, ByteOf(s, i)) + BlendMul(wd, ByteOf(d, i))) << (i * 8);
    return out;
}

// The source weight of an alpha a at opacity op below 255: floor(a * op / 256),
// except that a fully opaque pixel weighs op.
inline constexpr std::uint32_t OpacityWeight(std::uint32_t a, std::uint32_t op) { return a == 255 ? op : a * op >> 8; }

}  // namespace blt
