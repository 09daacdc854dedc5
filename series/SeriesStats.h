#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coordinator/RunRecord.h"

namespace coordinator {

// One finished run of a series, as runs.csv tells it.
struct SeriesRun {
    int workers = 0;
    int run = 0;  // 1-based place among the runs of its worker count
    std::uint64_t seed = 0;
    int cities = 0;      // the instance's
    std::string folder;  // "w2-run03"
    std::optional<double> searchBest;
    std::optional<double> improvedBest;  // the search best under --no-polish
    std::optional<double> gapPercent;    // of improvedBest over the optimum (else the target)
    std::optional<double> toTarget;      // seconds; unset when the target was not reached
    double toBest = 0;                   // seconds to improvedBest
    double seconds = 0;                  // the run's length
    long reports = 0;
    double steps = 0;  // estimated: reports times the mean period
    std::string endReason;
    int exitStatus = 0;
    // Each change of the best: (seconds, cost), in time order.
    std::vector<std::pair<double, double>> curve;
};

// The run as the series keeps it; target is the cost the series aims at (none: no time to
// target), reference what gaps are measured against.
SeriesRun SeriesRunFrom(const RunRecord& record, std::optional<double> target,
                        std::optional<double> reference);

// A run stopped by a signal or by a failure says nothing about the search: it stays in runs.csv
// but out of the statistics.
bool Counted(const SeriesRun& run);

// Seconds at which the best first cost target or less, along curve.
std::optional<double> TimeToTarget(const std::vector<std::pair<double, double>>& curve,
                                   double target);

// The middle of the values (the mean of the two middle ones for an even count); none if empty.
std::optional<double> Median(std::vector<double> values);

// The statistics of one worker count over its counted runs.
struct CountSummary {
    int workers = 0;
    int runs = 0;     // counted runs
    int reached = 0;  // of them, those that reached the target
    std::optional<double> bestCost, meanCost, worstCost;
    std::optional<double> bestGap, meanGap, worstGap;    // percent
    std::optional<double> meanToTarget, medianToTarget;  // over the runs that reached it
    // The median time to target of the smallest worker count over this one's.
    std::optional<double> speedUp;
    // More workers than this machine's processors, on this machine alone: a speed-up measured so
    // shows the sharing of processors, not parallelism, and is not given.
    bool beyondProcessors = false;
};

// One entry per count, in the order of counts. processors: of this machine; hostsGiven: the
// series ran over further hosts, so any count may be meaningful.
std::vector<CountSummary> Summarise(const std::vector<SeriesRun>& runs,
                                    const std::vector<int>& counts, int processors,
                                    bool hostsGiven);

// The best-so-far curves of several runs, and their median at every time any of them changes:
// a run without a value yet counts as above every other; a time at which the median would be
// such a run has no point.
std::vector<std::pair<double, double>> MedianCurve(
    const std::vector<std::vector<std::pair<double, double>>>& curves);

// The seed of the run at place (0-based, in the order the series runs them), from the series'.
std::uint64_t SeriesRunSeed(std::uint64_t seriesSeed, int place);

}  // namespace coordinator
