// Transitions between two rows: a cross-fade by one weight, and rule blends,
// where each pixel's weight is looked up in a rule table by the grey value of
// a rule picture at that pixel (its rule byte). lerp(x, y, t) below is
// x + floor((y - x) * t / 256) per channel; "first" and "second" are the two
// rows; the destination may be either of them.
#pragma once

#include <cstdint>

#include "pixel/kernel_types.h"

// Colour lerp(first, second, t), alpha 0. t is clamped to 0..256.
void CrossFadeLine(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second, int count, int t);
// All four channels lerp(first, second, t).
void CrossFadeArgbLine(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second, int count, int t);
// Both rows carry alpha: t' = t + 1 above 127 (at most 256); alpha
// lerp(a1, a2, t'); colour lerp(first, second, OverWeightTable[a2 * t' / 256]
// [a1 * (256 - t') / 256]).
void CrossFadeDaLine(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second, int count, int t);

// The 32-bit rule table the portable rule blends read: entry i is 255 below
// phase - vague, 255 + (phase - vague - i) * 255 / vague (truncated) up to
// the phase, 0 from the phase on (vague 0: a hard step at the phase). As
// the phase grows, pixels pass from the first row to the second, darkest
// rule bytes first.
void BuildRuleTable(RuleTable* table, int phase, int vague);

// For the rule blends t = table->weights[rule byte], clamped to 0..256.
// Colour lerp(first, second, t), alpha 0.
void RuleBlendLine(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                   const std::uint8_t* rule, const RuleTable* table, int count);
// A rule byte at or above hi copies the first pixel whole, one below lo the
// second; the others as RuleBlendLine.
void RuleBlendRampLine(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                       const std::uint8_t* rule, const RuleTable* table, int count, int hi, int lo);
// Both rows carry alpha: alpha lerp(a1, a2, t); with k = (a2 * t / 256,
// a1 * (256 - t) / 256), colour lerp(first, second, OverWeightTable[k]).
void RuleBlendDaLine(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                     const std::uint8_t* rule, const RuleTable* table, int count);
// The copies of the Ramp form; between them the colour of RuleBlendDaLine and
// alpha OverAlphaTable[k].
void RuleBlendDaRampLine(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                         const std::uint8_t* rule, const RuleTable* table, int count, int hi, int lo);
// All four channels lerp(first, second, t), with and without the copies.
void RuleBlendArgbLine(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                       const std::uint8_t* rule, const RuleTable* table, int count);
void RuleBlendArgbRampLine(std::uint32_t* dst, const std::uint32_t* first, const std::uint32_t* second,
                           const std::uint8_t* rule, const RuleTable* table, int count, int hi, int lo);
