// Motion paths: positions over time along straight segments, a B-spline and
// a natural spline, once or looping, with a defined answer for every input.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "sprite/motion_path.h"

namespace {

constexpr std::int32_t kNaNCoordinate = std::numeric_limits<std::int32_t>::min();

std::vector<KLibPoint> Corner() { return {{0, 0}, {100, 0}, {100, 100}}; }

KLibPoint At(KLibMovePointLiner& path, std::int32_t duration, std::int32_t t) {
    KLibPoint out{-7, -7};
    path.GetPoint(out, duration, t);
    return out;
}

KLibPoint LoopAt(KLibMovePointLiner& path, std::int32_t duration, std::int32_t t, std::int32_t loopTime) {
    KLibPoint out{-7, -7};
    path.GetPointLoop(out, duration, t, loopTime);
    return out;
}

#define EXPECT_POINT(point, ex, ey)  \
    do {                             \
        const KLibPoint p_ = point;  \
        EXPECT_EQ(p_.x, ex);         \
        EXPECT_EQ(p_.y, ey);         \
    } while (0)

struct TimedPoint {
    std::int32_t t;
    KLibPoint expected;
};

TEST(MovePointLinerTest, StraightPathAcrossItsDuration) {
    const std::vector<KLibPoint> points = Corner();
    KLibMovePointLiner path(points.data(), 3);
    const TimedPoint cases[] = {{500, {50, 0}},     {1000, {100, 0}},   {1500, {100, 50}},
                                {2000, {100, 100}}, {9999, {100, 100}}, {-1, {0, 0}},
                                {0, {0, 0}},        {250, {25, 0}}};
    for (const TimedPoint& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_POINT(At(path, 2000, c.t), c.expected.x, c.expected.y);
    }
}

TEST(MovePointLinerTest, LoopCyclesFromTheLoopPointAfterTheEnd) {
    const std::vector<KLibPoint> points = Corner();
    KLibMovePointLiner path(points.data(), 3);
    // Loop time 1000 with segments of 2000 / 3: loop point 1. The first pass
    // runs (0,0) -> (100,0) -> (100,100) -> back to (100,0), then the last two
    // points alternate.
    const double s = 2000.0 / 3.0;
    const TimedPoint cases[] = {
        {0, {0, 0}},
        {static_cast<std::int32_t>(s), {99, 0}},  // just before the first point, truncated
        {static_cast<std::int32_t>(s * 1.5), {100, 49}},
        {2000, {100, 100}},
        {static_cast<std::int32_t>(s * 3.5), {100, 50}},
        {static_cast<std::int32_t>(s * 4.0) + 1, {100, 99}},
        {static_cast<std::int32_t>(s * 5.0) + 1, {100, 0}},
        {-1, {0, 0}},
    };
    for (const TimedPoint& c : cases) {
        SCOPED_TRACE(c.t);
        const KLibPoint p = LoopAt(path, 2000, c.t, 1000);
        EXPECT_NEAR(p.x, c.expected.x, 1);
        EXPECT_NEAR(p.y, c.expected.y, 1);
    }
    // A loop time equal to the duration is the path run once.
    EXPECT_POINT(LoopAt(path, 2000, 5000, 2000), 100, 100);
}

TEST(MovePointBSplineTest, PassesNearThePointsAndThroughAMidpointOfALine) {
    const std::vector<KLibPoint> line{{0, 0}, {100, 0}, {200, 0}};
    KLibMovePointBSpline path(line.data(), 3);
    EXPECT_POINT(At(path, 1000, 500), 100, 0);
    EXPECT_POINT(At(path, 1000, 1000), 200, 0);
    EXPECT_POINT(At(path, 1000, -5), 0, 0);
    // Near the ends the clamped end points pull: weights 1, 4, 1 over
    // (0, 0, 100) and (100, 200, 200), truncated.
    EXPECT_POINT(At(path, 1000, 250), 16, 0);
    EXPECT_POINT(At(path, 1000, 750), 183, 0);

    // Fewer than three points run as straight segments.
    KLibMovePointBSpline two(line.data(), 2);
    EXPECT_POINT(At(two, 1000, 500), 50, 0);
    EXPECT_POINT(LoopAt(two, 1000, 500, 200), 50, 0);
}

TEST(MovePointBSplineTest, LoopStaysInsideThePointsForeverAfter) {
    const std::vector<KLibPoint> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    KLibMovePointBSpline path(square.data(), 4);
    for (std::int32_t t = 0; t < 20000; t += 37) {
        const KLibPoint p = LoopAt(path, 1000, t, 250);
        ASSERT_GE(p.x, 0) << t;
        ASSERT_LE(p.x, 100) << t;
        ASSERT_GE(p.y, 0) << t;
        ASSERT_LE(p.y, 100) << t;
    }
}

TEST(MovePointSplineTest, PassesThroughEveryPoint) {
    const std::vector<KLibPoint> arch{{0, 0}, {100, 100}, {200, 0}};
    KLibMovePointSpline path(arch.data(), 3);
    EXPECT_POINT(At(path, 1000, 500), 100, 100);
    EXPECT_POINT(At(path, 1000, 0), 0, 0);
    EXPECT_POINT(At(path, 1000, 1000), 200, 0);
    // Overshoots the straight line on the way up (a curve, not segments).
    const KLibPoint quarter = At(path, 1000, 250);
    EXPECT_GT(quarter.y, 50);
    EXPECT_EQ(quarter.x, 50);
}

TEST(MovePointSplineTest, LoopRepeatsItsSectionAndPreparationFollowsTheLoopPoint) {
    const std::vector<KLibPoint> points{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    KLibMovePointSpline path(points.data(), 4);
    // Loop point 2 (4 x 500 / 1000): the section (100,100), (0,100) repeats
    // with a period of two segments of 1000 / 3.
    const std::int32_t period = 2 * 1000 / 3;
    for (std::int32_t t = 3000; t < 3000 + 3 * period; t += 41) {
        const KLibPoint a = LoopAt(path, 1000, t, 500);
        const KLibPoint b = LoopAt(path, 1000, t + 2000, 500);
        SCOPED_TRACE(t);
        EXPECT_NEAR(a.x, b.x, 2);
        EXPECT_NEAR(a.y, b.y, 2);
    }
    // Switching between the modes re-prepares: the once-through path is back.
    EXPECT_POINT(At(path, 1000, 1000), 0, 100);
    EXPECT_POINT(LoopAt(path, 1000, 0, 500), 0, 0);
    EXPECT_POINT(At(path, 1000, 1000), 0, 100);
}

// Every kind answers degenerate inputs without dividing by zero.
TEST(MotionPathTest, DegenerateInputsHaveDefinedAnswers) {
    const std::vector<KLibPoint> corner = Corner();
    const KLibPoint single{7, 9};
    std::vector<std::unique_ptr<KLibMovePointLiner>> empties;
    empties.push_back(std::make_unique<KLibMovePointLiner>());
    empties.push_back(std::make_unique<KLibMovePointBSpline>());
    empties.push_back(std::make_unique<KLibMovePointSpline>());
    for (auto& path : empties) {
        EXPECT_POINT(At(*path, 1000, 10), 0, 0);
        EXPECT_POINT(LoopAt(*path, 1000, 10, 500), 0, 0);
    }
    std::vector<std::unique_ptr<KLibMovePointLiner>> paths;
    paths.push_back(std::make_unique<KLibMovePointLiner>(corner.data(), 3));
    paths.push_back(std::make_unique<KLibMovePointBSpline>(corner.data(), 3));
    paths.push_back(std::make_unique<KLibMovePointSpline>(corner.data(), 3));
    std::vector<std::unique_ptr<KLibMovePointLiner>> singles;
    singles.push_back(std::make_unique<KLibMovePointLiner>(&single, 1));
    singles.push_back(std::make_unique<KLibMovePointBSpline>(&single, 1));
    singles.push_back(std::make_unique<KLibMovePointSpline>(&single, 1));
    for (std::size_t k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(k);
        KLibMovePointLiner& path = *paths[k];
        for (const std::int32_t duration : {0, -5}) {
            EXPECT_POINT(At(path, duration, -1), 0, 0);
            EXPECT_POINT(At(path, duration, 0), 100, 100);
            EXPECT_POINT(LoopAt(path, duration, 50, 0), 100, 100);
        }
        // Loop times beyond either end are clamped; no modulo by zero.
        for (const std::int32_t loopTime : {-100, 1000, 5000, std::numeric_limits<std::int32_t>::max()}) {
            for (const std::int32_t t : {0, 999, 1000, 123456, std::numeric_limits<std::int32_t>::max()}) {
                const KLibPoint p = LoopAt(path, 1000, t, loopTime);
                EXPECT_GE(p.x, -1);
                EXPECT_LE(p.x, 101);
            }
        }
        for (const std::int32_t t : {-100, 0, 500, 100000}) {
            EXPECT_POINT(At(*singles[k], 1000, t), 7, 9);
            EXPECT_POINT(LoopAt(*singles[k], 1000, t, 300), 7, 9);
        }
    }
}

TEST(MotionPathTest, CoordinatesOutsideTheIntegerRangeGiveTheIndefiniteValue) {
    const std::vector<KLibPoint> far{{std::numeric_limits<std::int32_t>::max(), 0},
                                     {std::numeric_limits<std::int32_t>::max(), 0},
                                     {std::numeric_limits<std::int32_t>::max(), 0}};
    KLibMovePointLiner line(far.data(), 3);
    // 2147483647 as a float is 2^31, one past the range.
    EXPECT_EQ(At(line, 1000, 300).x, kNaNCoordinate);
    EXPECT_EQ(At(line, 1000, 300).y, 0);
    // The end point itself is handed back as it is.
    EXPECT_EQ(At(line, 1000, 1000).x, std::numeric_limits<std::int32_t>::max());
}

TEST(MotionPathTest, CopyTakesThePoints) {
    const std::vector<KLibPoint> corner = Corner();
    const KLibMovePointLiner line(corner.data(), 3);
    KLibMovePointSpline spline(line);
    KLibMovePointBSpline bspline(line);
    EXPECT_EQ(spline.PointCount(), 3u);
    EXPECT_POINT(At(spline, 2000, 1000), 100, 0);
    EXPECT_EQ(bspline.PointCount(), 3u);
    KLibMovePointLiner negative(corner.data(), -3);
    EXPECT_EQ(negative.PointCount(), 0u);
}

}  // namespace
