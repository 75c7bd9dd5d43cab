/*
 * Fills the 256 weights of a ramp that reaches 32640 at the phase.
 */
#include "pixel/rule_table16.h"

#include <cstdint>

void BuildRuleTable16(RuleTable* table, int phase, int vague) {
    constexpr std::int64_t kFull = 255 * 128;
    // 64-bit: phase and vague may be anything an int holds.
    const std::int64_t start = static_cast<std::int64_t>(phase) - vague;
    const std::int64_t end = static_cast<std::int64_t>(phase) + vague;
    for (int i = 0; i < 256; ++i) {
        std::int64_t weight = kFull;
        if (i < start)
            weight = 0;
        else if (i < end) {
            // With vague 0, start equals end, so this division is never reached. Phase 100, vague
            // 50, i 75: step 127, weight 16256.
            const std::int64_t step = (i - start) * 255 / vague;
            weight = step >= 255 ? kFull : step * 128;
        }
        table->weights16[i] = static_cast<std::uint16_t>(weight);
    }
}
