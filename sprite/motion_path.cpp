/*
 * Turns a list of integer points, a duration and a time into one position, by three kinds of
 * interpolation that share the point list and the early answers of GetTrivialPoint. Once
 * degenerate inputs are settled, the arithmetic can count on at least two points, a positive
 * duration and t >= 0. It maps t to a segment and a fraction, or to a curve parameter, blends
 * neighbouring points and truncates the result in PointOf. Loops fold late indices back into the
 * section from the loop point onward. The natural spline alone keeps state between calls: the
 * working list and coefficients that Prepare caches.
 */
#include "sprite/motion_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncation toward zero; NaN and values beyond the 32-bit range give the
// integer indefinite value 0x80000000, as the paths have always answered.
std::int32_t PathCoordinate(double value) {
    // NaN fails both comparisons, so the negated form sends it here too. The lower bound lies one
    // below the 32-bit minimum because a value such as -2147483648.5 still truncates into range.
    // The cast below would be undefined for anything this test lets past.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

KLibPoint PointOf(double x, double y) { return KLibPoint{PathCoordinate(x), PathCoordinate(y)}; }

// floor of a finite quotient as a 64-bit index; quotients of the paths are
// never negative (t >= 0 and positive steps), so the clamp only guards
// rounding at the far end.
std::int64_t FloorIndex(double value) {
    const double floored = std::floor(value);
    // The negated test also catches NaN and infinity. Half the maximum leaves callers room to add
    // 1 to the index without overflow.
    if (!(floored < 9.0e18)) return std::numeric_limits<std::int64_t>::max() / 2;
    if (floored < 0.0) return 0;
    return static_cast<std::int64_t>(floored);
}

// Six times the weight of a point at distance d from the parameter of a
// uniform cubic B-spline. The sums divide by 6 once at the end, so a point
// that lies on whole pixels (a midpoint: weights 1, 4, 1) comes out exact.
double BSplineWeight6(double d) {
    // The weights around a parameter sum to 6. On a point the distances 1, 0, 1 give 1, 4, 1;
    // halfway between two points the distances 1.5, 0.5, 0.5, 1.5 give 0.125, 2.875, 2.875, 0.125.
    if (d < 1.0) return 3.0 * d * d * d - 6.0 * d * d + 4.0;
    if (d < 2.0) {
        const double e = d - 2.0;
        return -(e * e * e);
    }
    return 0.0;
}

std::vector<KLibPoint> CopyPoints(const KLibPoint* points, std::int32_t count) {
    if (!points || count < 1) return {};
    return std::vector<KLibPoint>(points, points + count);
}

// Index into the loop section [loopPoint, n) for an index at or past it.
std::int64_t LoopIndex(std::int64_t index, std::int64_t loopPoint, std::int64_t n) {
    // With n = 5 and loopPoint = 2 the section is 2, 3, 4, so index 7 gives 2 + 5 % 3 = 4. Callers
    // keep loopPoint at n - 1 or below, or the divisor would be 0.
    return loopPoint + (index - loopPoint) % (n - loopPoint);
}

}  // namespace

// ---- straight segments

KLibMovePointLiner::KLibMovePointLiner(const KLibMovePointLiner& other) : KLibObject(), m_points(other.m_points) {}

KLibMovePointLiner::KLibMovePointLiner(const KLibPoint* points, std::int32_t count)
    : m_points(CopyPoints(points, count)) {}

KLibMovePointLiner::~KLibMovePointLiner() = default;

// A false result is a promise to the callers: two or more points, t >= 0 and duration > 0. Their
// divisions by the step and their clamps to 0 ... duration depend on it, so this has to run before
// them.
bool KLibMovePointLiner::GetTrivialPoint(KLibPoint& out, std::int32_t duration, std::int32_t t) const {
    if (m_points.empty()) {
        out = KLibPoint{};
        return true;
    }
    if (m_points.size() == 1 || t < 0) {
        out = m_points.front();
        return true;
    }
    if (duration <= 0) {
        out = m_points.back();
        return true;
    }
    return false;
}

KLibPoint& KLibMovePointLiner::GetLinePoint(KLibPoint& out, std::int32_t duration, std::int32_t t) const {
    const std::int64_t n = static_cast<std::int64_t>(m_points.size());
    // n points make n - 1 segments of equal time, whatever their length. For (0, 0), (10, 0), (10,
    // 10) over 100, the step is 50; t = 75 gives i = 1 and f = 0.5, hence (10, 5).
    const float step = static_cast<float>(duration) / static_cast<float>(n - 1);
    std::int64_t i = FloorIndex(static_cast<double>(static_cast<float>(t) / step));
    float f = std::fmod(static_cast<float>(t), step) / step;
    if (i > n - 2) {
        // Rounding carried t to the last point.
        i = n - 2;
        f = 1.0f;
    }
    const KLibPoint& a = m_points[static_cast<std::size_t>(i)];
    const KLibPoint& b = m_points[static_cast<std::size_t>(i + 1)];
    const float x = static_cast<float>(a.x) * (1.0f - f) + static_cast<float>(b.x) * f;
    const float y = static_cast<float>(a.y) * (1.0f - f) + static_cast<float>(b.y) * f;
    out = PointOf(x, y);
    return out;
}

KLibPoint& KLibMovePointLiner::GetPoint(KLibPoint& out, std::int32_t duration, std::int32_t t) {
    if (GetTrivialPoint(out, duration, t)) return out;
    // Answering the end here gives the last point exactly and leaves GetLinePoint only times
    // inside the path.
    if (t >= duration) {
        out = m_points.back();
        return out;
    }
    return GetLinePoint(out, duration, t);
}

KLibPoint& KLibMovePointLiner::GetPointLoop(KLibPoint& out, std::int32_t duration, std::int32_t t,
                                            std::int32_t loopTime) {
    if (GetTrivialPoint(out, duration, t)) return out;
    // The clamp needs a duration that is not negative, which GetTrivialPoint has just ensured.
    loopTime = std::clamp(loopTime, 0, duration);
    // Looping from the very end means resting on the last point, which is what the single pass
    // does. The qualified call keeps this from dispatching to an override in a derived class.
    if (loopTime == duration) return KLibMovePointLiner::GetPoint(out, duration, t);
    const std::int64_t n = static_cast<std::int64_t>(m_points.size());
    // One duration covers the path and the way back from the last point to
    // the loop point: n segments.
    const float step = static_cast<float>(duration) / static_cast<float>(n);
    // The cap at n - 1 keeps at least one point in the loop section even if the float quotient
    // rounds up to n.
    const std::int64_t loopPoint =
        std::min(FloorIndex(static_cast<double>(static_cast<float>(loopTime) / step)), n - 1);
    const std::int64_t i = FloorIndex(static_cast<double>(static_cast<float>(t) / step));
    const float f = std::fmod(static_cast<float>(t), step) / step;
    std::int64_t a = i;
    std::int64_t b = i + 1;
    // Before the loop point, i + 1 is at most n - 1 and needs no folding. With four points,
    // duration 400 and loop time 200, the step is 100 and the loop point 2: t = 350 gives i = 3,
    // and b folds from 4 to 2, so the position is halfway back from point 3 to point 2.
    if (i >= loopPoint) {
        a = LoopIndex(i, loopPoint, n);
        b = LoopIndex(i + 1, loopPoint, n);
    }
    const KLibPoint& pa = m_points[static_cast<std::size_t>(a)];
    const KLibPoint& pb = m_points[static_cast<std::size_t>(b)];
    const float x = static_cast<float>(pa.x) * (1.0f - f) + static_cast<float>(pb.x) * f;
    const float y = static_cast<float>(pa.y) * (1.0f - f) + static_cast<float>(pb.y) * f;
    out = PointOf(x, y);
    return out;
}

// ---- uniform cubic B-spline

KLibMovePointBSpline::KLibMovePointBSpline(const KLibMovePointLiner& other) : KLibMovePointLiner(other) {}

KLibMovePointBSpline::KLibMovePointBSpline(const KLibPoint* points, std::int32_t count)
    : KLibMovePointLiner(points, count) {}

KLibMovePointBSpline::~KLibMovePointBSpline() = default;

KLibPoint& KLibMovePointBSpline::GetPoint(KLibPoint& out, std::int32_t duration, std::int32_t t) {
    // The base class is named explicitly because a plain GetPoint would call this override again
    // without end.
    if (m_points.size() < 3) return KLibMovePointLiner::GetPoint(out, duration, t);
    if (GetTrivialPoint(out, duration, t)) return out;
    if (t >= duration) {
        out = m_points.back();
        return out;
    }
    const std::int64_t n = static_cast<std::int64_t>(m_points.size());
    // The parameter runs from -1 at t = 0 to n at t = duration, one step beyond the points at
    // either end. There every index with weight clamps to the same end point, so the curve starts
    // and finishes on the end points although it only passes near the inner ones.
    const double u = static_cast<double>(t) / static_cast<double>(duration) * static_cast<double>(n + 1) - 1.0;
    const std::int64_t k = static_cast<std::int64_t>(std::floor(u));
    double x = 0.0;
    double y = 0.0;
    // Only points closer than 2 to u have weight, so this window covers them all and the surplus
    // ones add 0. With three points and t at half the duration, u = 1 and the result is (p0 + 4 p1
    // + p2) / 6.
    for (std::int64_t j = k - 2; j <= k + 2; ++j) {
        const double w = BSplineWeight6(std::fabs(u - static_cast<double>(j)));
        const KLibPoint& p = m_points[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, n - 1))];
        x += static_cast<double>(p.x) * w;
        y += static_cast<double>(p.y) * w;
    }
    out = PointOf(x / 6.0, y / 6.0);
    return out;
}

KLibPoint& KLibMovePointBSpline::GetPointLoop(KLibPoint& out, std::int32_t duration, std::int32_t t,
                                              std::int32_t loopTime) {
    if (m_points.size() < 3) return KLibMovePointLiner::GetPoint(out, duration, t);
    if (GetTrivialPoint(out, duration, t)) return out;
    loopTime = std::clamp(loopTime, 0, duration);
    const std::int64_t n = static_cast<std::int64_t>(m_points.size());
    const double step = static_cast<double>(duration) / static_cast<double>(n);
    // The loop point counts n steps per duration, while u below advances n + 1 per duration. A
    // loop time equal to the duration is capped to n - 1, a section of one point, so the curve
    // settles on the last point.
    const std::int64_t loopPoint = std::min(FloorIndex(static_cast<double>(loopTime) / step), n - 1);
    const double u = static_cast<double>(t) / static_cast<double>(duration) * static_cast<double>(n + 1) - 1.0;
    const std::int64_t k = static_cast<std::int64_t>(std::floor(u));
    double x = 0.0;
    double y = 0.0;
    for (std::int64_t j = k - 2; j <= k + 2; ++j) {
        std::int64_t index = j;
        // Negative indices must be caught before the loop test: they repeat the first point as the
        // lead-in, and LoopIndex would return a negative remainder for them when loopPoint is 0.
        if (j < 0) {
            index = 0;
        } else if (j >= loopPoint) {
            index = LoopIndex(j, loopPoint, n);
        }
        const double w = BSplineWeight6(std::fabs(u - static_cast<double>(j)));
        const KLibPoint& p = m_points[static_cast<std::size_t>(index)];
        x += static_cast<double>(p.x) * w;
        y += static_cast<double>(p.y) * w;
    }
    out = PointOf(x / 6.0, y / 6.0);
    return out;
}

// ---- natural cubic spline

KLibMovePointSpline::KLibMovePointSpline(const KLibMovePointLiner& other) : KLibMovePointLiner(other) {}

KLibMovePointSpline::KLibMovePointSpline(const KLibPoint* points, std::int32_t count)
    : KLibMovePointLiner(points, count) {}

KLibMovePointSpline::~KLibMovePointSpline() = default;

// Solves the tridiagonal system for x and y together, since both share the same pivots. z holds
// scaled second derivatives, which Evaluate uses as they are. For x values 0, 6, 0 the one inner
// equation is 4 z = -12, so z = 0, -3, 0. With fewer than three points all z stay 0 and the curve
// is a straight line.
void KLibMovePointSpline::SolveCoefficients(const std::vector<WorkingPoint>& p, std::vector<WorkingPoint>& z) {
    const std::size_t count = p.size();
    z.assign(count, WorkingPoint{});
    if (count < 3) return;
    // z[i-1] + 4 z[i] + z[i+1] = p[i+1] - 2 p[i] + p[i-1] for the inner
    // points, z at both ends 0: forward elimination, then back substitution.
    std::vector<double> pivot(count, 0.0);
    std::vector<WorkingPoint> rhs(count);
    for (std::size_t i = 1; i + 1 < count; ++i) {
        const WorkingPoint second{p[i + 1].x - 2.0 * p[i].x + p[i - 1].x, p[i + 1].y - 2.0 * p[i].y + p[i - 1].y};
        if (i == 1) {
            pivot[i] = 4.0;
            rhs[i] = second;
        } else {
            // Eliminates z[i-1] from this row. The pivots go 4, 3.75, 3.733... and stay above 3,
            // so the divisions need no zero check.
            const double factor = 1.0 / pivot[i - 1];
            pivot[i] = 4.0 - factor;
            rhs[i] = WorkingPoint{second.x - factor * rhs[i - 1].x, second.y - factor * rhs[i - 1].y};
        }
    }
    // Runs backwards because each z needs its right neighbour, starting from the 0 at the far end.
    // The unsigned index stops at 0 safely, as count is at least 3 here.
    for (std::size_t i = count - 2; i >= 1; --i) {
        z[i].x = (rhs[i].x - z[i + 1].x) / pivot[i];
        z[i].y = (rhs[i].y - z[i + 1].y) / pivot[i];
    }
}

void KLibMovePointSpline::Prepare(bool loop, std::int32_t loopPoint) {
    // The cache key is the mode and, for loops only, the loop point. The duration is not part of
    // it, because the coefficients depend on point order alone; code that changed m_points later
    // would have to clear m_prepared.
    if (m_prepared && m_loopMode == loop && (!loop || m_loopPoint == loopPoint)) return;
    m_working.clear();
    for (const KLibPoint& point : m_points)
        m_working.push_back(WorkingPoint{static_cast<double>(point.x), static_cast<double>(point.y)});
    m_loopFirst = 0;
    m_loopEnd = 0;
    if (loop) {
        // The section from the loop point three more times, and one point
        // after it, each a copy of the point one section length before.
        const std::size_t section = m_points.size() - static_cast<std::size_t>(loopPoint);
        for (std::size_t k = 0; k < 3 * section + 1; ++k) m_working.push_back(m_working[m_working.size() - section]);
        // The cycle that repeats is the third pass, away from both ends of the list, where z is
        // forced to 0 and would bend the seam. With four points and loop point 2 the list holds
        // points 0 1 2 3 2 3 2 3 2 3 2, and indices 6 and 7 are the cycle.
        m_loopFirst = loopPoint + 2 * static_cast<std::int64_t>(section);
        m_loopEnd = loopPoint + 3 * static_cast<std::int64_t>(section);
    }
    SolveCoefficients(m_working, m_coefficients);
    m_prepared = true;
    m_loopMode = loop;
    m_loopPoint = loopPoint;
}

KLibPoint& KLibMovePointSpline::Evaluate(KLibPoint& out, std::int32_t duration, std::int32_t t) const {
    const double step = static_cast<double>(duration) / static_cast<double>(m_points.size() - 1);
    std::int64_t i = FloorIndex(static_cast<double>(t) / step);
    double f = std::fmod(static_cast<double>(t), step) / step;
    // Folds late segments into the cycle: in the example of Prepare, segment 9 becomes 6 + 3 % 2 =
    // 7. The fraction f is unaffected, since whole segments are removed.
    if (m_loopMode && i > m_loopFirst) i = m_loopFirst + (i - m_loopFirst) % (m_loopEnd - m_loopFirst);
    const std::int64_t last = static_cast<std::int64_t>(m_working.size()) - 2;
    if (i > last) {
        i = last;
        f = 1.0;
    }
    const std::size_t at = static_cast<std::size_t>(i);
    const WorkingPoint& p0 = m_working[at];
    const WorkingPoint& p1 = m_working[at + 1];
    const WorkingPoint& z0 = m_coefficients[at];
    const WorkingPoint& z1 = m_coefficients[at + 1];
    // A cubic in f that gives p0 at f = 0 and p1 at f = 1. For x values 0, 6, 0 with z1 = -3, f =
    // 0.5 on the first segment gives 0.5 x (9 - 0.75) = 4.125, truncated to 4.
    const double x = p0.x + f * ((p1.x - p0.x - 2.0 * z0.x - z1.x) + f * (3.0 * z0.x + f * (z1.x - z0.x)));
    const double y = p0.y + f * ((p1.y - p0.y - 2.0 * z0.y - z1.y) + f * (3.0 * z0.y + f * (z1.y - z0.y)));
    out = PointOf(x, y);
    return out;
}

KLibPoint& KLibMovePointSpline::GetPoint(KLibPoint& out, std::int32_t duration, std::int32_t t) {
    if (GetTrivialPoint(out, duration, t)) return out;
    if (t >= duration) {
        out = m_points.back();
        return out;
    }
    // Evaluate reads the cached list and mode, so Prepare has to come first, also after a loop
    // call on the same object.
    Prepare(false, 0);
    return Evaluate(out, duration, t);
}

KLibPoint& KLibMovePointSpline::GetPointLoop(KLibPoint& out, std::int32_t duration, std::int32_t t,
                                             std::int32_t loopTime) {
    if (GetTrivialPoint(out, duration, t)) return out;
    loopTime = std::clamp(loopTime, 0, duration);
    const std::int64_t n = static_cast<std::int64_t>(m_points.size());
    const std::int64_t loopPoint =
        std::min(FloorIndex(static_cast<double>(n) * static_cast<double>(loopTime) / static_cast<double>(duration)),
                 n - 1);
    Prepare(true, static_cast<std::int32_t>(loopPoint));
    return Evaluate(out, duration, t);
}
