#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "series/SeriesStats.h"

namespace coordinator {

// What a series aims at and measures against, for its files and its table.
struct SeriesFacts {
    std::uint64_t seed = 0;  // the series' own, from which every run's is derived
    int runsPerCount = 0;    // --runs
    std::optional<double> target;
    std::string targetText;  // "5% above the optimum 10628 (10628, known)", "10700", "none"
    std::optional<double> optimum;
    std::string optimumFrom;  // "att48", "--optimum", "proven before the series", ""
    int processors = 1;       // of this machine
    bool hostsGiven = false;
    int cities = 0;  // the instance's
};

// runs.csv: a header and one row per run, in the order they ran.
std::string RunsCsv(const std::vector<SeriesRun>& runs);

// summary.json: the series' facts and one entry per worker count.
nlohmann::json SummaryJson(const SeriesFacts& facts, const std::vector<SeriesRun>& runs,
                           const std::vector<CountSummary>& counts);

// The table printed at the end, one row per worker count, and a line under it for a speed-up
// that one machine cannot show.
std::string SummaryTable(const SeriesFacts& facts, const std::vector<CountSummary>& counts);

// The line told when a run ends: "run 3/10, 2 workers: best 10628 (+0.00 %), target after
// 0.42 s".
std::string FinishedRunLine(const SeriesRun& run, int runsPerCount, bool hasTarget);

}  // namespace coordinator
