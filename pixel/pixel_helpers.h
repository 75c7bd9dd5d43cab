// Per-pixel building blocks shared by the kernels of several families: pure
// functions of 32-bit pixels (0xAARRGGBB). d is the destination pixel, s the
// source, k an opacity 0..255; "Da" forms keep the alpha byte of d.
#pragma once

#include <cstdint>

#include "pixel/packed.h"

inline constexpr std::uint32_t AlphaOf(std::uint32_t p) { return p >> 24; }

// The alpha of one premultiplied layer over another: t - (t >> 8) with
// t = dA + a - floor(dA * a / 256), so a sum of 256 becomes 255.
inline constexpr std::uint32_t PremulOverAlpha(std::uint32_t dA, std::uint32_t a) {
    const std::uint32_t t = dA + a - (dA * a >> 8);
    return t - (t >> 8);
}

inline constexpr std::uint32_t SatAddPixel(std::uint32_t a, std::uint32_t b) { return packed::SatAdd(a, b); }

// satadd(scale(d, 255 - sA), s): the colour of d scaled down, plus s; the
// alpha byte becomes sA.
inline constexpr std::uint32_t PremulAlphaPixel(std::uint32_t d, std::uint32_t s) {
    return packed::SatAdd(packed::Scale(d, 255 - AlphaOf(s)), s);
}

inline constexpr std::uint32_t PremulAlphaDaPixel(std::uint32_t d, std::uint32_t s) {
    return (PremulAlphaPixel(d, s) & packed::kColour) | (d & packed::kAlpha);
}

// PremulAlphaPixel with all four bytes of s scaled by k first.
inline constexpr std::uint32_t PremulAlphaOpaPixel(std::uint32_t d, std::uint32_t s, std::uint32_t k) {
    return PremulAlphaPixel(d, packed::Scale4(s, k));
}

inline constexpr std::uint32_t PremulAlphaDaOpaPixel(std::uint32_t d, std::uint32_t s, std::uint32_t k) {
    return (PremulAlphaOpaPixel(d, s, k) & packed::kColour) | (d & packed::kAlpha);
}

// Premultiplied s over d: colour satadd(scale(d, 255 - sA), s's colour),
// alpha the union of the two alphas.
inline constexpr std::uint32_t PremulAlphaOverPixel(std::uint32_t d, std::uint32_t s) {
    const std::uint32_t colour = packed::SatAdd(packed::Scale(d, 255 - AlphaOf(s)), s & packed::kColour);
    return (colour & packed::kColour) | PremulOverAlpha(AlphaOf(d), AlphaOf(s)) << 24;
}

inline constexpr std::uint32_t PremulAlphaOverOpaPixel(std::uint32_t d, std::uint32_t s, std::uint32_t k) {
    return PremulAlphaOverPixel(d, packed::Scale4(s, k));
}

// A premultiplied colour c (alpha byte 0) of alpha a over d, the destination
// weighted by w: callers pass w = 255 - a and c = scale(colour, a).
inline constexpr std::uint32_t PremulColorOverPixel(std::uint32_t d, std::uint32_t a, std::uint32_t w,
                                                    std::uint32_t c) {
    const std::uint32_t colour = packed::SatAdd(packed::Scale(d, w), c);
    return (colour & packed::kColour) | PremulOverAlpha(AlphaOf(d), a) << 24;
}

inline constexpr std::uint32_t ScaleColorPixel(std::uint32_t p, std::uint32_t k) { return packed::Scale(p, k); }

// Note the argument order: the factor first.
inline constexpr std::uint32_t ScaleColorKeepAlphaPixel(std::uint32_t k, std::uint32_t p) {
    return packed::Scale(p, k) | (p & packed::kAlpha);
}

// Each colour channel c becomes floor(c * pA / 256); alpha kept.
inline constexpr std::uint32_t PremultiplyPixel(std::uint32_t p) {
    return packed::Scale(p, AlphaOf(p)) | (p & packed::kAlpha);
}

// Straight s premultiplied, then over d.
inline constexpr std::uint32_t AlphaPremulOverPixel(std::uint32_t d, std::uint32_t s) {
    return PremulAlphaOverPixel(d, PremultiplyPixel(s));
}

// Straight s at opacity k: a = floor(sA * k / 256), the colour premultiplied
// by a, then over d.
inline constexpr std::uint32_t AlphaPremulOverOpaPixel(std::uint32_t d, std::uint32_t s, std::uint32_t k) {
    const std::uint32_t a = AlphaOf(s) * k >> 8;
    return PremulAlphaOverPixel(d, packed::Scale(s, a) | a << 24);
}

// All four channels a + floor((b - a) * w / 256) (w 0..256): the mix form on
// blue and red, and on green and alpha.
inline constexpr std::uint32_t LerpPixel(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    return (packed::Mix(a, b, w) & packed::kBlueRed) | (packed::Mix(a >> 8, b >> 8, w) & packed::kBlueRed) << 8;
}

// Runs pixel(d, s) over the row: each result depends only on the two pixels
// at its own position.
template <typename Pixel>
void BlendRow(std::uint32_t* dst, const std::uint32_t* src, int count, Pixel pixel) {
    for (int i = 0; i < count; ++i) dst[i] = pixel(dst[i], src[i]);
}
