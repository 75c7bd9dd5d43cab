/*
 * Mixes two pixel rows into a third at weights from 0, the first row, to 256, the second. The
 * cross-fades use one weight for the whole row, while the rule blends look one up per pixel in a
 * table that has to be filled beforehand, as BuildRuleTable does. Weights are clamped before they
 * reach a lerp or form an over-table index. The row loops read pixel i of both inputs before
 * writing pixel i, which is why dst may be either row, and a count of zero or less writes nothing.
 */
#include "pixel/transition_kernels.h"

#include "pixel/packed.h"
#include "pixel/pixel_helpers.h"
#include "pixel/pixel_tables.h"

namespace {

using std::uint32_t;

// The 64-bit parameter holds both int and uint32_t inputs unchanged, so a table entry of
// 0xFFFFFFFF clamps to 256 instead of turning into -1 and then 0.
uint32_t ClampedWeight(std::int64_t t) { return static_cast<uint32_t>(t < 0 ? 0 : t > 256 ? 256 : t); }

// A caller's table may hold anything; the weights index the over tables.
uint32_t RuleWeight(const RuleTable* table, std::uint8_t rule) { return ClampedWeight(table->weights[rule]); }

std::uint32_t Lerp(std::uint32_t x, std::uint32_t y, std::uint32_t t) {
    // The signed shift rounds down, and unsigned wrap-around makes adding a negative change work:
    // x = 10, y = 9, t = 1 gives -1 >> 8 = -1, so 9.
    return x + static_cast<uint32_t>((static_cast<int>(y) - static_cast<int>(x)) * static_cast<int>(t) >> 8);
}

// The OverWeightTable / OverAlphaTable cell of two straight-alpha pixels
// mixed at weight t: the second pixel's share of alpha is the row, the
// first's the column.
std::uint32_t OverWeightIndexRow(uint32_t a2, uint32_t t) { return a2 * t >> 8; }
// Needs t at most 256, or the unsigned subtraction wraps. Two alphas of 255 at t = 128 give row
// 127 and column 127.
std::uint32_t OverWeightIndexColumn(uint32_t a1, uint32_t t) { return a1 * (256 - t) >> 8; }

// Copies for the Ramp forms: 1 the first pixel, 2 the second, 0 neither.
int RampCopy(int rule, int hi, int lo) {
    // Tested first, so hi wins if the caller passes lo above hi. A byte equal to lo is blended,
    // not copied.
    if (rule >= hi) return 1;
    if (rule < lo) return 2;
    return 0;
}

}  // namespace

void CrossFadeLine(uint32_t* dst, const uint32_t* first, const uint32_t* second, int count, int t) {
    const uint32_t w = ClampedWeight(t);
    for (int i = 0; i < count; ++i) dst[i] = packed::Mix(first[i], second[i], w);
}

void CrossFadeArgbLine(uint32_t* dst, const uint32_t* first, const uint32_t* second, int count, int t) {
    const uint32_t w = ClampedWeight(t);
    for (int i = 0; i < count; ++i) dst[i] = LerpPixel(first[i], second[i], w);
}

// t' = t + 1 above 127 evens out the 255/256 of the weight; it stays at most
// 256 so that both over-table indexes stay inside the table.
void CrossFadeDaLine(uint32_t* dst, const uint32_t* first, const uint32_t* second, int count, int t) {
    const uint32_t clamped = ClampedWeight(t);
    // 127 stays 127 while 128 becomes 129 and 255 becomes 256, so a fade at 255 already gives the
    // second pixel's full alpha.
    const uint32_t w = clamped > 127 && clamped < 256 ? clamped + 1 : clamped;
    for (int i = 0; i < count; ++i) {
        const uint32_t a1 = AlphaOf(first[i]), a2 = AlphaOf(second[i]);
        const uint32_t share = OverWeightTable[OverWeightIndexRow(a2, w)][OverWeightIndexColumn(a1, w)];
        dst[i] = packed::Mix(first[i], second[i], share) | Lerp(a1, a2, w) << 24;
    }
}

// With phase 100 and vague 50, entries below 50 are 255, entry 75 is 255 - 127 = 128, and entries
// from 100 on are 0. A negative vague puts start past the phase, leaving a hard step at start and
// no division.
void BuildRuleTable(RuleTable* table, int phase, int vague) {
    // 64-bit: phase and vague may be anything an int holds.
    const std::int64_t start = static_cast<std::int64_t>(phase) - vague;
    for (int i = 0; i < 256; ++i) {
        std::int64_t weight = 0;
        if (i < start)
            weight = 255;
        else if (i < phase) {  // start <= i < phase, so vague > 0
            weight = 255 + (start - i) * 255 / vague;
            weight = weight < 0 ? 0 : weight > 255 ? 255 : weight;
        }
        table->weights[i] = static_cast<uint32_t>(weight);
    }
}

void RuleBlendLine(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                   const RuleTable* table, int count) {
    for (int i = 0; i < count; ++i) dst[i] = packed::Mix(first[i], second[i], RuleWeight(table, rule[i]));
}

// The copies keep the source pixel's alpha byte, whereas blended pixels get alpha 0. For a table
// built by BuildRuleTable with a positive vague, hi = phase and lo = phase - vague match its flat
// ends.
void RuleBlendRampLine(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                       const RuleTable* table, int count, int hi, int lo) {
    for (int i = 0; i < count; ++i) {
        switch (RampCopy(rule[i], hi, lo)) {
            case 1: dst[i] = first[i]; break;
            case 2: dst[i] = second[i]; break;
            default: dst[i] = packed::Mix(first[i], second[i], RuleWeight(table, rule[i])); break;
        }
    }
}

// The weight is used without the step up that CrossFadeDaLine makes, so at 255 alphas 0 and 255
// give 254.
void RuleBlendDaLine(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                     const RuleTable* table, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t t = RuleWeight(table, rule[i]);
        const uint32_t a1 = AlphaOf(first[i]), a2 = AlphaOf(second[i]);
        const uint32_t share = OverWeightTable[OverWeightIndexRow(a2, t)][OverWeightIndexColumn(a1, t)];
        dst[i] = packed::Mix(first[i], second[i], share) | Lerp(a1, a2, t) << 24;
    }
}

void RuleBlendDaRampLine(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                         const RuleTable* table, int count, int hi, int lo) {
    for (int i = 0; i < count; ++i) {
        const int copy = RampCopy(rule[i], hi, lo);
        if (copy != 0) {
            dst[i] = copy == 1 ? first[i] : second[i];
            continue;
        }
        const uint32_t t = RuleWeight(table, rule[i]);
        const uint32_t row = OverWeightIndexRow(AlphaOf(second[i]), t);
        const uint32_t column = OverWeightIndexColumn(AlphaOf(first[i]), t);
        // One row and column pair serves both tables, so colour share and alpha belong to the same
        // cell.
        dst[i] = packed::Mix(first[i], second[i], OverWeightTable[row][column]) |
                 static_cast<uint32_t>(OverAlphaTable[row][column]) << 24;
    }
}

void RuleBlendArgbLine(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                       const RuleTable* table, int count) {
    for (int i = 0; i < count; ++i) dst[i] = LerpPixel(first[i], second[i], RuleWeight(table, rule[i]));
}

void RuleBlendArgbRampLine(uint32_t* dst, const uint32_t* first, const uint32_t* second, const std::uint8_t* rule,
                           const RuleTable* table, int count, int hi, int lo) {
    for (int i = 0; i < count; ++i) {
        switch (RampCopy(rule[i], hi, lo)) {
            case 1: dst[i] = first[i]; break;
            case 2: dst[i] = second[i]; break;
            default: dst[i] = LerpPixel(first[i], second[i], RuleWeight(table, rule[i])); break;
        }
    }
}
