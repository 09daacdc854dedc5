/*
 * Turns run times into an empirical distribution and fits a shifted exponential to it. TttPoints
 * builds the sorted curve, TttQuantile reads times off it, and FitShiftedExponential solves for
 * shift and scale from two such readings. The quantile search needs the points in ascending order,
 * as TttPoints leaves them.
 */
#include "coordinator/TttPlot.h"

#include <algorithm>
#include <cmath>

namespace coordinator {

std::vector<TttPoint> TttPoints(const std::vector<std::optional<double>>& times) {
    std::vector<double> reached;
    for (const std::optional<double>& t : times) {
        if (t) reached.push_back(*t);
    }
    std::sort(reached.begin(), reached.end());
    const double n = static_cast<double>(times.size());
    std::vector<TttPoint> points;
    for (std::size_t i = 0; i < reached.size(); ++i)
        points.push_back({reached[i], (static_cast<double>(i) + 0.5) / n});
    return points;
}

std::optional<double> TttQuantile(const std::vector<TttPoint>& points, int runs, double p) {
    if (points.empty()) return std::nullopt;
    if (p <= points.front().probability) return points.front().seconds;
    if (p > points.back().probability)
        return static_cast<int>(points.size()) == runs
                   ? std::optional<double>(points.back().seconds)
                   : std::nullopt;
    // Neighbouring points from TttPoints lie 1/n apart in probability, so the divisor is not zero.
    // Times 1, 2, 3, 4 give p = 0.25 halfway between 0.125 and 0.375: 1.5.
    for (std::size_t i = 1; i < points.size(); ++i) {
        const TttPoint& a = points[i - 1];
        const TttPoint& b = points[i];
        if (p <= b.probability)
            return a.seconds +
                   (b.seconds - a.seconds) * (p - a.probability) / (b.probability - a.probability);
    }
    return points.back().seconds;
}

double ShiftedExponential::Probability(double seconds) const {
    if (seconds <= shift) return 0;
    return 1 - std::exp(-(seconds - shift) / scale);
}

std::optional<ShiftedExponential> FitShiftedExponential(const std::vector<TttPoint>& points,
                                                        int runs) {
    const std::optional<double> z1 = TttQuantile(points, runs, 0.25);
    const std::optional<double> z3 = TttQuantile(points, runs, 0.75);
    // Requiring z3 above z1 keeps scale positive, which Probability divides by.
    if (!z1 || !z3 || !(*z3 > *z1)) return std::nullopt;
    const double q1 = -std::log(0.75), q3 = -std::log(0.25);
    const double scale = (*z3 - *z1) / (q3 - q1);
    // The shift can be negative: quartiles 1 and 10 give scale 8.19 and shift -1.36.
    return ShiftedExponential{*z1 - scale * q1, scale};
}

bool LogTimeAxis(const std::vector<double>& seconds) {
    if (seconds.size() < 2) return false;
    const auto [lo, hi] = std::minmax_element(seconds.begin(), seconds.end());
    // The floor keeps a time of 0 from forcing a log axis: 0 and 0.005 stay linear.
    return *hi > 10 * std::max(*lo, kShortestLogTime);
}

}  // namespace coordinator
