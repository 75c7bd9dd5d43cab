// Motion paths: a list of integer points and a duration turned into a
// position at a given time, along straight segments, a uniform cubic B-spline
// that passes near the points, or a natural cubic spline through them. Each
// can also run as a loop that, after its first pass, keeps cycling from the
// point reached at the loop time.
//
// Times are integers in the caller's unit (milliseconds of the frame clock).
// Every input has a defined answer: a path without points gives (0, 0), one
// point gives that point for every t, a duration of 0 or less gives the first
// point for t < 0 and the last one otherwise, and a loop time outside
// 0 ... duration is clamped into it. Coordinates are truncated toward zero;
// NaN or a value outside the 32-bit range gives 0x80000000.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/rect.h"
#include "kernel/unknown.h"

class KLibMovePointLiner : public KLibObject {
public:
    KLibMovePointLiner() = default;
    KLibMovePointLiner(const KLibMovePointLiner& other);
    // The first `count` points; none for a null pointer or a count below 1.
    KLibMovePointLiner(const KLibPoint* points, std::int32_t count);
    ~KLibMovePointLiner() override;
    KLibMovePointLiner& operator=(const KLibMovePointLiner&) = delete;

    // The position at time t of a path that runs once over the duration.
    virtual KLibPoint& GetPoint(KLibPoint& out, std::int32_t duration, std::int32_t t);
    // The same path, continued after its end by cycling from the loop point,
    // the point reached at the loop time.
    virtual KLibPoint& GetPointLoop(KLibPoint& out, std::int32_t duration, std::int32_t t, std::int32_t loopTime);

    std::size_t PointCount() const { return m_points.size(); }

protected:
    // The answers shared by every kind before its own arithmetic: no point,
    // one point, no positive duration, t before the start. True when `out`
    // was set.
    bool GetTrivialPoint(KLibPoint& out, std::int32_t duration, std::int32_t t) const;
    // Straight segments over the whole duration.
    KLibPoint& GetLinePoint(KLibPoint& out, std::int32_t duration, std::int32_t t) const;

    std::vector<KLibPoint> m_points;
};

// A uniform cubic B-spline over the points; with fewer than three points it
// runs as straight segments.
class KLibMovePointBSpline : public KLibMovePointLiner {
public:
    KLibMovePointBSpline() = default;
    KLibMovePointBSpline(const KLibMovePointLiner& other);
    KLibMovePointBSpline(const KLibPoint* points, std::int32_t count);
    ~KLibMovePointBSpline() override;

    KLibPoint& GetPoint(KLibPoint& out, std::int32_t duration, std::int32_t t) override;
    KLibPoint& GetPointLoop(KLibPoint& out, std::int32_t duration, std::int32_t t, std::int32_t loopTime) override;
};

// A natural cubic spline through the points at equal parameter steps. The
// coefficients are prepared on first use and again when the mode or, in loop
// mode, the loop point changes.
class KLibMovePointSpline : public KLibMovePointLiner {
public:
    KLibMovePointSpline() = default;
    KLibMovePointSpline(const KLibMovePointLiner& other);
    KLibMovePointSpline(const KLibPoint* points, std::int32_t count);
    ~KLibMovePointSpline() override;

    KLibPoint& GetPoint(KLibPoint& out, std::int32_t duration, std::int32_t t) override;
    KLibPoint& GetPointLoop(KLibPoint& out, std::int32_t duration, std::int32_t t, std::int32_t loopTime) override;

private:
    struct WorkingPoint {
        double x = 0.0;
        double y = 0.0;
    };

    // Builds the working list and its coefficients for the mode and loop
    // point, unless they were built for them already.
    void Prepare(bool loop, std::int32_t loopPoint);
    static void SolveCoefficients(const std::vector<WorkingPoint>& points, std::vector<WorkingPoint>& z);
    KLibPoint& Evaluate(KLibPoint& out, std::int32_t duration, std::int32_t t) const;

    std::vector<WorkingPoint> m_working;
    std::vector<WorkingPoint> m_coefficients;
    bool m_prepared = false;
    bool m_loopMode = false;
    std::int32_t m_loopPoint = 0;
    std::int64_t m_loopFirst = 0;  // first index of the repeated section
    std::int64_t m_loopEnd = 0;    // its end index
};
