// Which kernel entries take a processor-specific twin under which feature
// bits. Each replaceable entry has one rule; the rule reads the feature word
// and picks a tier, and the entry takes its twin of that tier. An entry
// named by no rule keeps its portable kernel, and so does an entry whose
// picked tier has no twin built.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pixel/kernel_table.h"

enum class SimdRule : std::uint8_t {
    Mmx,          // MMX alone decides
    MmxExt,       // MMX; the MMX-extension twin when 0x400000 is set too
    BoxAverage,   // MMX, MMX-ext, and SSE on top of both
    BlockDecode,  // MMX; SSE only with MMX and its extensions
    Fill,         // SSE whatever the MMX bit, else MMX
    FillLarge,    // SSE only
    ColorKey,     // CMOV, whatever else is set
    Lzss,         // the plain-processor twin always
    Golomb,       // the plain-processor twin without MMX, else MMX, MMX-ext
    RuleTable,    // the 16-bit rule-table builder under MMX
};

enum class SimdTier : std::uint8_t { Portable, X86, Mmx, MmxExt, Sse, Cmov };

// The tier a rule picks for a feature word.
SimdTier TierForRule(SimdRule rule, std::uint32_t word);

const char* SimdTierName(SimdTier tier);

struct SimdPick {
    std::string_view entry;
    SimdRule rule;
    SimdTier tier;
};

// For each replaceable entry, in table order: its rule and the tier the rule
// picks for the word.
std::vector<SimdPick> SimdPicksFor(std::uint32_t word);

// Overwrites the entries of a table (filled with the portable kernels) with
// the twins the word picks; with useAvx2, a twin's AVX2 body where it has one.
void SelectSimdKernels(PixelKernelTable& table, std::uint32_t word, bool useAvx2);

// The process-wide table, for CpuFeatureFlags, with AVX2 bodies when the
// platform says AVX2 code may run. Runs after InitPixelKernelTable.
void SelectSimdKernels();

// A table as the set-up would leave it for a word: the portable kernels, then
// the selection.
PixelKernelTable MakePixelKernelTable(std::uint32_t word, bool useAvx2);
