#pragma once

#include <optional>
#include <vector>

namespace coordinator {

// The points and the fit of a time-to-target plot (Aiex, Resende and Ribeiro, "Probability
// distribution of solution time in GRASP", 2002): for each worker count the empirical
// probability of having reached the target by a given time, against a shifted exponential.

struct TttPoint {
    double seconds;
    double probability;
};

// The i-th smallest of the times reached at probability (i - 1/2) / n, where n counts every run:
// a run that never reached the target (unset) has no point, and keeps the curve below 1.
std::vector<TttPoint> TttPoints(const std::vector<std::optional<double>>& times);

// The empirical p-quantile of the time to target: interpolated between the points, the first
// time below the first point, the last above the last when every run reached it. None when more
// than a share 1 - p of the runs never reached the target (the quantile is beyond them).
std::optional<double> TttQuantile(const std::vector<TttPoint>& points, int runs, double p);

// F(t) = 1 - exp(-(t - shift) / scale) for t >= shift.
struct ShiftedExponential {
    double shift;
    double scale;
    double Probability(double seconds) const;
};

// The line through the first and third quartiles of the Q-Q plot of the times against the
// standard exponential: scale = (z3 - z1) / (q3 - q1), shift = z1 - scale q1, with z the
// quartiles of the times and q = -ln(1 - p) those of the exponential. None when a quartile is
// missing (fewer than three quarters of the runs reached the target) or the quartiles coincide.
std::optional<ShiftedExponential> FitShiftedExponential(const std::vector<TttPoint>& points,
                                                        int runs);

// Times shorter than this count as this much on a log axis (a target met before the first
// report has time 0).
constexpr double kShortestLogTime = 1e-3;

// A log time axis when the times reached spread over more than a decade.
bool LogTimeAxis(const std::vector<double>& seconds);

}  // namespace coordinator
