// The per-pixel rules of the quadrilateral mappings and the colour fills, on
// 32-bit pixels 0xAARRGGBB: d is the destination pixel, s the source pixel
// (or the colour, taken as a source without alpha), op the opacity. Byte 3 of
// a destination without alpha keeps its value unless a rule says otherwise.
#pragma once

#include <cstdint>

#include "image/blt_pixels.h"

namespace quad {

// d.c = mul(w, s.c) + inv(w, d.c) on the colour bytes; byte 3 kept.
inline std::uint32_t MixColour(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
    std::uint32_t out = d & 0xFF000000u;
    for (int i = 0; i < 3; ++i)
        out |= (BlendMul(w, blt::ByteOf(s, i)) + BlendInv(w, blt::ByteOf(d, i))) << (i * 8);
    return out;
}

// d.c = min(255, d.c + mul(w, s.c)) on the colour bytes; byte 3 kept.
inline std::uint32_t AddColour(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
    std::uint32_t out = d & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t sum = blt::ByteOf(d, i) + BlendMul(w, blt::ByteOf(s, i));
        out |= (sum > 255 ? 255 : sum) << (i * 8);
    }
    return out;
}

// The colour copied, byte 3 kept.
inline std::uint32_t ReplaceColour(std::uint32_t d, std::uint32_t s) { return (d & 0xFF000000u) | (s & 0x00FFFFFFu); }

}  // namespace quad
