// The rectangle intersection the clips and fills are cut with, and the union
// the dirty areas grow by.
#include "kernel/rect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// One pair of rectangles with the expected answer. When they do not meet, the expected result is
// all zeros.
struct Meeting {
    const char* name;
    KLibRect a;
    KLibRect b;
    bool meets;
    KLibRect out;
};

class RectIntersectTest : public ::testing::TestWithParam<Meeting> {};

void ExpectRect(const KLibRect& actual, const KLibRect& expected) {
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

TEST_P(RectIntersectTest, GivesTheCommonPartOrAnEmptyRectangle) {
    const Meeting& c = GetParam();
    // Filled with nines so that a result left unwritten is noticed: the pairs that do not meet
    // must still set it to zeros.
    KLibRect out{9, 9, 9, 9};
    EXPECT_EQ(RectIntersect(out, c.a, c.b), c.meets);
    ExpectRect(out, c.out);
    // The result may be written over the first rectangle.
    KLibRect a = c.a;
    EXPECT_EQ(RectIntersect(a, a, c.b), c.meets);
    ExpectRect(a, c.out);
}

// Right and bottom edges are exclusive, so "Touching", which shares only x = 10, has no common
// part. "Overlapping" takes the larger left and top and the smaller right and bottom: 5, 0, 10, 8.
// "Inverted" would run from 8 to 2 and counts as empty. "FarEdges" spans the whole 32-bit range,
// where computing a width would overflow.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, RectIntersectTest,
    ::testing::Values(Meeting{"Overlapping", {0, 0, 10, 10}, {5, -5, 20, 8}, true, {5, 0, 10, 8}},
                      Meeting{"Inside", {0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
                      Meeting{"Touching", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},
                      Meeting{"Apart", {0, 0, 10, 10}, {-9, 20, -1, 30}, false, {0, 0, 0, 0}},
                      Meeting{"EmptyInput", {3, 3, 3, 8}, {0, 0, 10, 10}, false, {0, 0, 0, 0}},
                      Meeting{"Inverted", {8, 0, 2, 10}, {0, 0, 10, 10}, false, {0, 0, 0, 0}},
                      Meeting{"FarEdges",
                              {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                              {-1, -1, 1, 1},
                              true,
                              {-1, -1, 1, 1}}),
    [](const auto& info) { return info.param.name; });

// The least left and top and the greatest right and bottom: 0, -5, 30, 10 for the first pair. The
// gap between the two is covered as well.
TEST(RectUnionTest, HoldsBothRectangles) {
    const KLibRect apart = RectUnion({0, 0, 10, 10}, {20, -5, 30, 4});
    EXPECT_EQ((std::vector<std::int32_t>{apart.left, apart.top, apart.right, apart.bottom}),
              (std::vector<std::int32_t>{0, -5, 30, 10}));
    const KLibRect inside = RectUnion({0, 0, 10, 10}, {2, 3, 4, 5});
    EXPECT_EQ((std::vector<std::int32_t>{inside.left, inside.top, inside.right, inside.bottom}),
              (std::vector<std::int32_t>{0, 0, 10, 10}));
}

// Edges on the outer ones count as inside; one edge a pixel past does not.
TEST(RectInsideTest, HoldsOnlyRectanglesWithinEveryEdge) {
    const KLibRect outer{0, 0, 16, 32};
    struct Case {
        KLibRect inner;
        bool inside;
    };
    // Each of the four false cases pushes a different edge out by one pixel, so a missing
    // comparison fails by itself.
    const Case cases[] = {
        {{0, 0, 16, 32}, true},  {{4, 8, 12, 16}, true},  {{-1, 0, 16, 32}, false},
        {{0, -1, 16, 32}, false}, {{0, 0, 17, 32}, false}, {{0, 0, 16, 33}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectInside(c.inner, outer), c.inside)
            << c.inner.left << "," << c.inner.top << "," << c.inner.right << "," << c.inner.bottom;
}

}  // namespace
