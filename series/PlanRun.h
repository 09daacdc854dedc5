#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "coordinator/Console.h"
#include "coordinator/ExitStatus.h"
#include "coordinator/Options.h"
#include "coordinator/RunPlan.h"
#include "series/SeriesOutput.h"

namespace coordinator {

// What PlanRun takes from the machine and the moment rather than from the options: given by the
// caller, so that a test can choose them.
struct StartFacts {
    int processors = 1;           // of this machine
    std::string programFolder;    // tabu48's own; the worker, probe and relay are beside it.
                                  // Empty: not known, the working folder stands in
    std::string programPath;      // tabu48's own binary; empty: the one in programFolder
    std::uint64_t clockSeed = 0;  // the run's seed unless --seed gives one
    std::string defaultOutDir;    // the results folder unless --out gives one; the plan adds a
                                  // suffix (-2, -3, ...) when a folder of that name exists
};

// A run ready to start, or why it cannot.
struct PlannedRun {
    std::optional<RunPlan> plan;        // none: the run cannot start
    std::optional<SeriesFacts> series;  // with the plan of a series of runs
    std::string error;                  // without a plan: the one line that says why
    int exitStatus = kExitDone;         // without a plan: the program's exit status
};

// Everything a run or a series needs, settled before it starts: the instance read and installed,
// the target, the hostfile read (its warnings told on console), the worker found, the results
// folder new and made, and with a gap target the optimum found (the proof, when it must run,
// announced on console). The checks go from the cheap to the slow: the proof may take its whole
// --prove, so it runs only once everything else is known to be right.
PlannedRun PlanRun(const Options& options, const StartFacts& facts, Console& console);

// A single run's copy of the instance in its results folder, which the workers here read: the
// instance file may change while the run goes on, and the folder then holds all it takes to
// look at the run again. Sets plan.instanceSnapshot; false and error when it cannot be written.
bool SnapshotInstance(RunPlan& plan, std::string& error);

}  // namespace coordinator
