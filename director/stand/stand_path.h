// The paths a standing picture follows: an evaluator over u in 0..1, and the
// uniform cubic B-spline with clamped ends through a list of control values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

class mv_base : public KLibObject {
public:
    ~mv_base() override = default;
    virtual double Eval(double u) = 0;
};

// Holds the control list (shared with the move's spline data) and its
// largest and smallest value, taken when the evaluator is made. The result is
// max x S + min, S the weighted sum of the controls; for a list normalised to
// 0..1 that is S itself. An empty list gives min (0).
class mv_bspline final : public mv_base {
public:
    explicit mv_bspline(std::shared_ptr<const std::vector<double>> controls);
    double Eval(double u) override;

private:
    std::shared_ptr<const std::vector<double>> m_controls;
    double m_max = 0.0;
    double m_min = 0.0;
};

// lo when lo = hi; hi when t >= total; lo when t < 0; otherwise
// lo + (hi - lo) x path(t / total).
double EvaluatePath(mv_base* path, std::int32_t total, std::int32_t t, double lo, double hi);
