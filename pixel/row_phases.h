// How a SIMD row routine splits a row into phases, which decides the results
// of routines that work a pixel alone differently from a group: first an
// alignment pixel when the row is longer than the lookahead L and the aligned
// address is not a multiple of 8; then groups of G pixels while more than L
// remain; then the rest (at most L) one at a time. The SIMD routines and the
// scalar models of them in the tests share this split.
#pragma once

#include <cstdint>

struct RowPhases {
    int alignment = 0;  // 0 or 1 pixel worked alone first
    int groups = 0;     // groups of G pixels
    int tail = 0;       // pixels worked alone at the end
};

// The phases of a row of count pixels whose aligned address is `address`
// (a count of 0 or below has none). groupSize is 1 or more.
constexpr RowPhases SplitRow(std::uintptr_t address, int count, int groupSize, int lookahead) {
    RowPhases phases;
    if (count <= 0) return phases;
    int left = count;
    if (count > lookahead && address % 8 != 0) {
        phases.alignment = 1;
        --left;
    }
    // A group needs G pixels, so a lookahead below G - 1 counts as G - 1: no
    // group ever reaches past the row.
    const int threshold = lookahead > groupSize - 1 ? lookahead : groupSize - 1;
    if (left > threshold) {
        phases.groups = (left - threshold - 1) / groupSize + 1;
        left -= phases.groups * groupSize;
    }
    phases.tail = left;
    return phases;
}

// Calls single(index) for each pixel worked alone and group(first) for each
// group, in row order.
template <typename Single, typename Group>
void ForEachRowPhase(std::uintptr_t address, int count, int groupSize, int lookahead, Single&& single,
                     Group&& group) {
    const RowPhases phases = SplitRow(address, count, groupSize, lookahead);
    int index = 0;
    if (phases.alignment) single(index++);
    for (int g = 0; g < phases.groups; ++g, index += groupSize) group(index);
    for (int t = 0; t < phases.tail; ++t) single(index++);
}
