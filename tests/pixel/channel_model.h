// Per-channel arithmetic for the scalar models the kernel tests compare
// against: each channel on its own, floors written out, nothing packed, so a
// model shares no code with the kernels it checks.
#pragma once

#include <algorithm>
#include <cstdint>

namespace channel_model {

// Channel i of a pixel: 0 blue, 1 green, 2 red, 3 alpha.
inline int Ch(std::uint32_t p, int i) { return static_cast<int>(p >> (8 * i) & 0xFF); }

inline std::uint32_t Pixel(int blue, int green, int red, int alpha) {
    return static_cast<std::uint32_t>(blue) | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(alpha) << 24;
}

// A pixel from channel(i) for i = 0..3.
template <typename Channel>
std::uint32_t FromChannels(Channel channel) {
    return Pixel(channel(0), channel(1), channel(2), channel(3));
}

inline int FloorDiv(int x, int divisor) { return x >= 0 ? x / divisor : -((-x + divisor - 1) / divisor); }

// d + floor((s - d) * w / 256).
inline int Mix(int d, int s, int w) { return d + FloorDiv((s - d) * w, 256); }

inline int Clamp255(int v) { return std::clamp(v, 0, 255); }

}  // namespace channel_model

// A row kernel made of a per-pixel model, so a model can stand as the oracle
// of the SIMD harness.
template <std::uint32_t (*Model)(std::uint32_t d, std::uint32_t s)>
void ModelRow(std::uint32_t* dst, const std::uint32_t* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = Model(dst[i], src[i]);
}

template <std::uint32_t (*Model)(std::uint32_t d, std::uint32_t s, int k)>
void ModelOpaRow(std::uint32_t* dst, const std::uint32_t* src, int count, int k) {
    for (int i = 0; i < count; ++i) dst[i] = Model(dst[i], src[i], k);
}
