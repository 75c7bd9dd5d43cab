// Arithmetic on the four bytes of a 32-bit word taken as four independent
// lanes, modulo 256: no carry or borrow ever crosses from one byte into the
// next. The row-prediction decoders rebuild pixels with these.
#pragma once

#include <cstdint>

#include "pixel/packed.h"

// Per byte 0xFF where the byte of a is greater than that of b, else 0x00.
inline constexpr std::uint32_t BytesGreaterMask(std::uint32_t a, std::uint32_t b) {
    // A byte of a - b (saturated) is nonzero exactly where a's byte is greater;
    // its bits folded down to bit 0 say so.
    std::uint32_t diff = packed::SatSub(a, b);
    diff |= (diff >> 4) & 0x0f0f0f0f;
    diff |= (diff >> 2) & 0x03030303;
    diff |= (diff >> 1) & 0x01010101;
    return (diff & 0x01010101) * 0xff;
}

// Per byte (a + b) mod 256.
inline constexpr std::uint32_t AddBytes(std::uint32_t a, std::uint32_t b) {
    return ((a & 0x7f7f7f7f) + (b & 0x7f7f7f7f)) ^ ((a ^ b) & 0x80808080);
}

// Per byte: min(a, b) when c is above both, max(a, b) when c is below both,
// else a + b - c. With lo and hi the smaller and greater of a and b and c
// clamped into [lo, hi], that is lo + (hi - clamped c), which never leaves
// its byte.
inline constexpr std::uint32_t MedianEdgePredictor(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const std::uint32_t lo = packed::ByteMin(a, b);
    const std::uint32_t hi = packed::ByteMax(a, b);
    const std::uint32_t clamped = packed::ByteMin(packed::ByteMax(c, lo), hi);
    return lo + (hi - clamped);
}

// Per byte floor((a + b + 1) / 2): the average with halves rounded up.
inline constexpr std::uint32_t AverageBytesUp(std::uint32_t a, std::uint32_t b) {
    return (a | b) - (((a ^ b) >> 1) & 0x7f7f7f7f);
}

inline constexpr std::uint32_t MedianEdgePredictAdd(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                                    std::uint32_t d) {
    return AddBytes(MedianEdgePredictor(a, b, c), d);
}

// The third argument is not read: the two predict-add forms share one list.
inline constexpr std::uint32_t AveragePredictAdd(std::uint32_t a, std::uint32_t b, std::uint32_t /*c*/,
                                                 std::uint32_t d) {
    return AddBytes(AverageBytesUp(a, b), d);
}
