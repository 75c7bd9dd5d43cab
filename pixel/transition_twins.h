// The processor-specific twins of the cross-fade and of the two rule blends
// read by the SIMD set (x86-64 only); the MmxExt forms give the bits of the
// Mmx forms and add prefetch hints on the rows they read next.
//
// CrossFadeLineMmx gives exactly the results of CrossFadeLine.
//
// The rule blends read the 16-bit table BuildRuleTable16 writes, installed
// with them: entry t is the first row's weight over 32768, and each of the
// four bytes becomes b + 2 * floor((a - b) * t / 65536), clamped to 0..255
// (a from the first row, b from the second). The Ramp form decides per pair
// of pixels from the row's start, on the second pixel's rule byte first: both
// at or above hi copy the first row's pair, both below lo (the second not at
// or above hi) the second row's pair, any other pair is blended; a last odd
// pixel is always blended.
#pragma once

#include <cstdint>

#include "pixel/kernel_types.h"

void CrossFadeLineMmx(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second, int count, int t);
void CrossFadeLineMmxExt(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second, int count, int t);

void RuleBlendLineMmx(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                      const std::uint8_t* rule, const RuleTable* table, int count);
void RuleBlendLineMmxExt(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                         const std::uint8_t* rule, const RuleTable* table, int count);
void RuleBlendRampLineMmx(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                          const std::uint8_t* rule, const RuleTable* table, int count, int hi, int lo);
void RuleBlendRampLineMmxExt(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                             const std::uint8_t* rule, const RuleTable* table, int count, int hi, int lo);
