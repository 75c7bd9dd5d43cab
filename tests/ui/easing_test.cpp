/*
 * Checks the easing functions by kind, duration and elapsed time: exact midpoint values, the
 * limits at both ends, and the integer form's rounding. The curves are compared bit for bit, so
 * the expected values go through the same float roundings.
 */
#include "ui/easing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The steps written out one by one in single precision, as the widgets'
// animations were tuned against them.
float ModelSineOut(float r) {
    // The angle is rounded to float before the sine is taken; staying in double could change the
    // last bit and break the exact comparison.
    const float angle = static_cast<float>(static_cast<double>(r) * 3.141592 * 0.5);
    return static_cast<float>(std::sin(static_cast<double>(angle)));
}

struct EaseCase {
    std::int32_t kind, duration, t;
    float from, to, expected;
};

TEST(Easing, KnownValuesOfEveryKind) {
    const float cosInOut =
        (static_cast<float>(std::cos(static_cast<double>(static_cast<float>(3.141592 - 0.5 * 3.141592))))) + 1.0f;
    // At half time kind 1 has covered three quarters of the way, 255 * 0.75 = 191.25, and kind 0
    // exactly half.
    const EaseCase cases[] = {
        {1, 100, 50, 0, 255, 191.25f},
        {0, 100, 50, 0, 255, 127.5f},
        {2, 100, 50, 0, 1, ModelSineOut(0.5f)},
        {3, 100, 50, 0, 1, 1.0f - static_cast<float>(std::cos(static_cast<double>(static_cast<float>(0.5 * 3.141592 * 0.5))))},
        {4, 100, 50, 0, 1, cosInOut * 0.5f},
    };
    for (const EaseCase& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(EaseFloat(c.kind, c.duration, c.t, c.from, c.to), c.expected);
    }
    EXPECT_NEAR(EaseFloat(2, 100, 50, 0, 1), 0.7071f, 1e-4f);
    EXPECT_NEAR(EaseFloat(3, 100, 50, 0, 1), 0.2929f, 1e-4f);
    // The result is slightly above one half because 3.141592 falls short of pi.
    EXPECT_EQ(EaseFloat(4, 100, 50, 0, 1), 0.5000002f);
}

TEST(Easing, EndsUnknownKindsAndEqualEnds) {
    for (std::int32_t kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        // Times past the end give the end value and negative times the start value.
        EXPECT_EQ(EaseFloat(kind, 100, 100, 3, 9), 9.0f);
        EXPECT_EQ(EaseFloat(kind, 100, 250, 3, 9), 9.0f);
        EXPECT_EQ(EaseFloat(kind, 100, -1, 3, 9), 3.0f);
        EXPECT_EQ(EaseFloat(kind, 100, 40, 5, 5), 5.0f);
        EXPECT_EQ(EaseFloat(kind, 0, 0, 3, 9), 9.0f) << "no time at all is already there";
    }
    // An unknown kind stays at the start value.
    EXPECT_EQ(EaseFloat(7, 100, 50, 3, 9), 3.0f);
    EXPECT_EQ(EaseFloat(-1, 100, 50, 3, 9), 3.0f);
}

TEST(Easing, IntegersTruncateTowardZero) {
    EXPECT_EQ(EaseInt(0, 3, 1, 0, 10), 3);
    EXPECT_EQ(EaseInt(0, 3, 2, 10, 0), 3);
    // -3.33 becomes -3, where rounding down would give -4.
    EXPECT_EQ(EaseInt(0, 3, 1, 0, -10), -3);
    EXPECT_EQ(EaseInt(1, 100, 50, 0, 255), 191);
    EXPECT_EQ(EaseInt(0, 100, 100, 0, 2000000000), 2000000000);
}

}  // namespace
