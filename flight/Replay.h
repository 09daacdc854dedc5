#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flight/FlightReader.h"

namespace coordinator {

// What one worker's replay found.
struct ReplayOutcome {
    std::uint64_t reports = 0;  // reports made and checked against the record
    bool identical = true;
    // When not identical: the first block of reports (1-based, inclusive)
    // whose chained digest differs from the record's.
    std::uint64_t firstBad = 0;
    std::uint64_t lastBad = 0;
};

// One "local min" line of the worker, with the report its period led to.
struct TraceLine {
    std::uint64_t report;
    std::string text;
};

// Runs the search of worker `worker` of the record again, in this process:
// the worker's own start (seeded with seed, its two draws, Szukacz) and its
// own search, each report folded into the chained digest and checked at the
// record's checkpoints, each reply played from the record. Ends at the
// worker's last checkable report or at the first block that differs. The
// matrix must be installed first; the process's generator is reseeded.
ReplayOutcome ReplayWorker(const FlightLog& log, std::size_t worker, unsigned seed,
                           std::vector<TraceLine>* trace = nullptr);

// "worker I: replayed N reports, identical" or
// "worker I: differs in reports A..B (first differing block)".
std::string DescribeReplay(std::size_t worker, const ReplayOutcome& outcome);

}  // namespace coordinator
