// The rule-table builder of the SIMD rule transitions: the same ramp as the
// portable builder, written as 16-bit weights of the first row over 32768.
#pragma once

#include "pixel/kernel_types.h"

// Entry i of weights16 = 128 x (255 - the portable builder's entry): 0 below
// phase - vague, floor((i - (phase - vague)) x 255 / vague) x 128 capped at
// 32640 up to phase + vague, and 32640 from there (vague 0: a hard step at
// the phase).
void BuildRuleTable16(RuleTable* table, int phase, int vague);
