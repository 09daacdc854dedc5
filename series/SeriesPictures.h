#pragma once

#include <optional>
#include <string>
#include <vector>

#include "series/SeriesStats.h"
#include "series/TttPlot.h"

namespace coordinator {

// One worker count's curve of the time-to-target plot.
struct TttCurve {
    int workers = 0;
    int runs = 0;  // every counted run, reached or not
    std::vector<TttPoint> points;
    std::optional<ShiftedExponential> fit;
};

// The curves of TttCurvesOf, one per count, in the order of counts.
std::vector<TttCurve> TttCurvesOf(const std::vector<SeriesRun>& runs,
                                  const std::vector<int>& counts);

// ttt.svg: per worker count the empirical probability of having reached the target (dots) and the
// fitted shifted exponential (dashed), over a log time axis when the times spread over more than a
// decade. targetText names the target in the title. Atomic write; false + error on failure.
bool WriteTttSvg(const std::string& path, const std::vector<TttCurve>& curves,
                 const std::string& targetText, std::string& error);

// The series' convergence.svg: every counted run's best over time, faint, one colour per worker
// count, each count's median curve bold, the target dashed. Atomic write.
bool WriteSeriesConvergenceSvg(const std::string& path, const std::vector<SeriesRun>& runs,
                               const std::vector<int>& counts, std::optional<double> target,
                               std::string& error);

}  // namespace coordinator
