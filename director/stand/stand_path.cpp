/*
 * Turns a step t out of total into a value between two ends. EvaluatePath settles the ends itself
 * and asks the path only for the steps between them, where mv_bspline blends the nearby controls
 * by their basis weights.
 */
#include "director/stand/stand_path.h"

#include <algorithm>
#include <cmath>

namespace {

// The uniform cubic B-spline basis at distance d from a knot.
double BasisWeight(double d) {
    if (d < 1.0) return (3.0 * d * d * d - 6.0 * d * d + 4.0) / 6.0;
    if (d < 2.0) return (2.0 - d) * (2.0 - d) * (2.0 - d) / 6.0;
    return 0.0;
}

}  // namespace

mv_bspline::mv_bspline(std::shared_ptr<const std::vector<double>> controls) : m_controls(std::move(controls)) {
    if (!m_controls || m_controls->empty()) return;
    const auto [low, high] = std::minmax_element(m_controls->begin(), m_controls->end());
    m_min = *low;
    m_max = *high;
}

double mv_bspline::Eval(double u) {
    if (!m_controls || m_controls->empty()) return m_min;
    const std::vector<double>& points = *m_controls;
    u = std::isnan(u) ? 0.0 : std::clamp(u, 0.0, 1.0);
    const std::int64_t last = static_cast<std::int64_t>(points.size()) - 1;
    // s runs from -1 to last + 1. At either end the weights 1/6, 4/6 and 1/6 all fall on the end
    // control through the index clamp, so the curve starts and stops on it.
    const double s = static_cast<double>(last + 2) * u - 1.0;
    const std::int64_t k = static_cast<std::int64_t>(std::floor(s));
    double sum = 0.0;
    for (std::int64_t j = k - 2; j <= k + 2; ++j) {
        const double w = BasisWeight(std::fabs(s - static_cast<double>(j)));
        if (w != 0.0) sum += points[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, last))] * w;
    }
    return m_max * sum + m_min;
}

double EvaluatePath(mv_base* path, std::int32_t total, std::int32_t t, double lo, double hi) {
    if (lo == hi) return lo;
    // Must precede the division: past the next test 0 <= t < total holds, so total cannot be 0.
    if (t >= total) return hi;
    if (t < 0 || !path) return lo;
    return lo + (hi - lo) * path->Eval(static_cast<double>(t) / static_cast<double>(total));
}
