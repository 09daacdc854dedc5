#include "series/TttPlot.h"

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

std::optional<TttPoint> TttQuartile(const std::vector<TttPoint>& points, int runs, double p) {
    if (runs <= 0) return std::nullopt;
    // ceil(n p), kept from rounding a whole n p up to the next run.
    const int index = std::max(1, static_cast<int>(std::ceil(runs * p - 1e-9)));
    if (index > static_cast<int>(points.size())) return std::nullopt;
    return points[static_cast<std::size_t>(index) - 1];
}

double ShiftedExponential::Probability(double seconds) const {
    if (seconds <= shift) return 0;
    return 1 - std::exp(-(seconds - shift) / scale);
}

std::optional<ShiftedExponential> FitShiftedExponential(const std::vector<TttPoint>& points,
                                                        int runs) {
    const std::optional<TttPoint> z1 = TttQuartile(points, runs, 0.25);
    const std::optional<TttPoint> z3 = TttQuartile(points, runs, 0.75);
    if (!z1 || !z3 || !(z3->seconds > z1->seconds)) return std::nullopt;
    const double q1 = -std::log(1 - z1->probability), q3 = -std::log(1 - z3->probability);
    const double scale = (z3->seconds - z1->seconds) / (q3 - q1);
    const double shift = z1->seconds - scale * q1;
    if (shift >= 0) return ShiftedExponential{shift, scale};
    // A negative shift would give a chance of reaching the target before the run starts: no shift,
    // and the line from the origin through the middle of the two quartile points.
    return ShiftedExponential{0, (z1->seconds + z3->seconds) / (q1 + q3)};
}

bool LogTimeAxis(const std::vector<double>& seconds) {
    if (seconds.size() < 2) return false;
    const auto [lo, hi] = std::minmax_element(seconds.begin(), seconds.end());
    return *hi > 10 * std::max(*lo, kShortestLogTime);
}

}  // namespace coordinator
