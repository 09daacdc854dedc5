#pragma once

#include <optional>
#include <string>

#include "coordinator/Console.h"
#include "coordinator/HostFile.h"
#include "coordinator/KnownInstances.h"
#include "coordinator/Options.h"
#include "problem/Tsplib.h"

namespace coordinator {

// Exit statuses of tabu48.
constexpr int kExitDone = 0;            // time limit, target, or stopped by Ctrl-C / SIGTERM
constexpr int kExitUsage = 2;           // bad options or a bad instance file
constexpr int kExitVirtualMachine = 3;  // no daemon, no worker could run, all workers lost
constexpr int kExitAtOnce = 130;        // a second Ctrl-C: ended without the orderly shutdown

// Everything a run needs, settled before it starts.
struct RunPlan {
    Options options;
    problem::Instance instance;  // already installed into Odleglosc
    std::optional<KnownInstance> known;
    std::optional<double> target;
    std::string targetFrom;         // "--target", "--target none", "known optimum" or "none"
    std::string outDir;             // exists
    std::string workerPath;         // absolute
    std::string instanceExport;     // TABU48_INSTANCE for the workers: an absolute path, or empty
    std::string instanceDigest;     // ContentDigest of that file, to compare with each host's copy
    std::optional<HostFile> hosts;  // --hosts, read; its path absolute
    std::string probePath;          // tabu48-probe, absolute, beside tabu48
    int localProcessors = 1;        // processors of this machine
};

// Catches SIGINT and SIGTERM: the first asks the run to stop in order, a second one ends the
// program at once (killing the workers it knows of). Call before ExecuteRun.
void InstallStopHandlers();

// Runs the search: joins or starts the virtual machine, keeps plan.options.workers workers
// busy, answers their reports, polishes, writes the results and cleans up. Returns the exit
// status.
int ExecuteRun(const RunPlan& plan, Console& console);

}  // namespace coordinator
