// Channel arithmetic on packed 32-bit pixels (0xAARRGGBB). The kernels work
// on two channels at once with the masks 0xff00ff (blue and red) and 0xff00
// (green); these forms are part of what the kernels compute and are exact per
// channel for every input in their range.
#pragma once

#include <cstdint>

namespace packed {

inline constexpr std::uint32_t kBlueRed = 0x00ff00ff;
inline constexpr std::uint32_t kGreen = 0x0000ff00;
inline constexpr std::uint32_t kColour = 0x00ffffff;
inline constexpr std::uint32_t kAlpha = 0xff000000;

// Each colour channel of d moved towards s by w / 256 (w 0..256):
// d + floor((s - d) * w / 256), in wrap-around arithmetic whose borrows never
// reach the neighbouring channel. Alpha byte 0.
constexpr std::uint32_t Mix(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
    const std::uint32_t blueRed = ((((s & kBlueRed) - (d & kBlueRed)) * w >> 8) + (d & kBlueRed)) & kBlueRed;
    const std::uint32_t green = ((((s & kGreen) - (d & kGreen)) * w >> 8) + (d & kGreen)) & kGreen;
    return blueRed + green;
}

// Each colour channel c becomes floor(c * k / 256) (k 0..256); alpha byte 0.
constexpr std::uint32_t Scale(std::uint32_t p, std::uint32_t k) {
    return (((p & kBlueRed) * k >> 8) & kBlueRed) | (((p & kGreen) * k >> 8) & kGreen);
}

// Scale on all four channels.
constexpr std::uint32_t Scale4(std::uint32_t p, std::uint32_t k) {
    return (((p & kBlueRed) * k >> 8) & kBlueRed) | (((p >> 8) & kBlueRed) * k & 0xff00ff00);
}

// Per byte min(255, a + b), without carries between bytes.
constexpr std::uint32_t SatAdd(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t low = (a & 0x7f7f7f7f) + (b & 0x7f7f7f7f);  // no byte carries out of its bit 7
    const std::uint32_t topA = a & 0x80808080;
    const std::uint32_t topB = b & 0x80808080;
    const std::uint32_t carryIn = low & 0x80808080;
    const std::uint32_t overflow = (topA & topB) | (carryIn & (topA | topB));
    const std::uint32_t sum = (low & 0x7f7f7f7f) | (topA ^ topB ^ carryIn);
    return sum | ((overflow >> 7) * 0xff);
}

// Per byte max(0, a - b).
constexpr std::uint32_t SatSub(std::uint32_t a, std::uint32_t b) { return ~SatAdd(~a, b); }

// Per byte max(0, a + b - 255).
constexpr std::uint32_t SumSub255(std::uint32_t a, std::uint32_t b) { return SatSub(a, ~b); }

// Per byte minimum and maximum (no byte borrows or carries: the saturated
// difference never exceeds its byte).
constexpr std::uint32_t ByteMin(std::uint32_t a, std::uint32_t b) { return a - SatSub(a, b); }
constexpr std::uint32_t ByteMax(std::uint32_t a, std::uint32_t b) { return b + SatSub(a, b); }

}  // namespace packed
