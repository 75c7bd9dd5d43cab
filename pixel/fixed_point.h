// 16.16 fixed-point helpers of the pixel library.
#pragma once

#include <cstdint>

// x >> 16, one lower for a negative x (so -1.0 gives -2, not -1).
std::int32_t FixToInt(std::int32_t x);
// (a * 65536) / b in 64 bits, truncated toward zero, saturated to 32 bits:
// a quotient above the range gives 0x7FFFFFFF, below it -0x80000000; a
// division by 0 gives 0x7FFFFFFF for a >= 0 and -0x80000000 for a < 0.
std::int32_t FixDiv(std::int32_t a, std::int32_t b);
// (a * b) / 65536 in 64 bits, truncated toward zero (not a shift), kept to
// its low 32 bits.
std::int32_t FixMul(std::int32_t a, std::int32_t b);
