// How a row splits into an alignment pixel, groups and a tail.
#include "pixel/row_phases.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The phases as text: "s0" a single pixel, "g1-2" a group.
std::string Phases(std::uintptr_t address, int count, int groupSize, int lookahead) {
    std::string text;
    ForEachRowPhase(
        address, count, groupSize, lookahead,
        [&](int index) { text += (text.empty() ? "" : " ") + std::string("s") + std::to_string(index); },
        [&](int first) {
            text += (text.empty() ? "" : " ") + std::string("g") + std::to_string(first) + "-" +
                    std::to_string(first + groupSize - 1);
        });
    return text;
}

TEST(RowPhases, SplitsAsTheRoutinesDo) {
    struct Case {
        std::uintptr_t address;
        int count, groupSize, lookahead;
        const char* phases;
    };
    const Case cases[] = {
        {0x1000, 0, 2, 2, ""},
        {0x1004, -3, 2, 2, ""},
        {0x1004, 1, 2, 2, "s0"},
        {0x1000, 1, 2, 2, "s0"},
        {0x1004, 3, 2, 2, "s0 s1 s2"},  // L + 1 pixels at 4 mod 8: no group
        {0x1004, 5, 4, 4, "s0 s1 s2 s3 s4"},
        {0x1000, 4, 2, 2, "g0-1 s2 s3"},
        {0x1004, 4, 2, 2, "s0 g1-2 s3"},
        {0x1004, 9, 4, 4, "s0 g1-4 s5 s6 s7 s8"},
        {0x1000, 9, 4, 4, "g0-3 g4-7 s8"},
        {0x1000, 10, 2, 1, "g0-1 g2-3 g4-5 g6-7 g8-9"},
        {0x1000, 2, 4, 0, "s0 s1"},  // a group never reaches past the row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Phases(c.address, c.count, c.groupSize, c.lookahead), c.phases)
            << c.count << " pixels at " << c.address % 8 << " mod 8, G " << c.groupSize << ", L " << c.lookahead;
        const RowPhases split = SplitRow(c.address, c.count, c.groupSize, c.lookahead);
        EXPECT_EQ(split.alignment + split.groups * c.groupSize + split.tail, c.count > 0 ? c.count : 0);
    }
}

}  // namespace
