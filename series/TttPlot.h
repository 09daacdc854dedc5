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

// The point of the plot at the empirical p-quantile of the time to target: the ceil(n p)-th
// smallest time of the n runs. None when that run never reached the target: the runs that did
// not are the slowest, so every quantile below the share that reached it is known exactly.
std::optional<TttPoint> TttQuartile(const std::vector<TttPoint>& points, int runs, double p);

// F(t) = 1 - exp(-(t - shift) / scale) for t >= shift.
struct ShiftedExponential {
    double shift;
    double scale;
    double Probability(double seconds) const;
};

// The line through the first and third quartiles of the Q-Q plot of the times against the
// standard exponential (each time t_i against -ln(1 - p_i), p_i its probability in the plot):
// scale = (z3 - z1) / (q3 - q1), shift = z1 - scale q1, so that the fitted distribution passes
// through both quartile points of the plot. Where that shift would be negative (a chance of
// reaching the target before the run starts), shift = 0 and scale = (z1 + z3) / (q1 + q3), the line
// from the origin through the middle of the two points. None when the third quartile was not
// reached (fewer than three quarters of the runs reached the target) or the quartiles coincide.
std::optional<ShiftedExponential> FitShiftedExponential(const std::vector<TttPoint>& points,
                                                        int runs);

// Times shorter than this count as this much on a log axis (a target met before the first
// report has time 0).
constexpr double kShortestLogTime = 1e-3;

// A log time axis when the times reached spread over more than a decade.
bool LogTimeAxis(const std::vector<double>& seconds);

}  // namespace coordinator
