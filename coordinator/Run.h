#pragma once

#include "coordinator/Console.h"
#include "coordinator/RunPlan.h"
#include "coordinator/RunRecord.h"

namespace coordinator {

// Exit statuses of tabu48.
constexpr int kExitDone = 0;            // time limit, target, or stopped by Ctrl-C / SIGTERM
constexpr int kExitUsage = 2;           // bad options or a bad instance file
constexpr int kExitVirtualMachine = 3;  // no daemon, no worker could run, all workers lost
constexpr int kExitAtOnce = 130;        // a second Ctrl-C: ended without the orderly shutdown

// Catches SIGINT and SIGTERM: the first asks the run to stop in order, a second one ends the
// program at once (killing the workers it knows of). Call before ExecuteRun.
void InstallStopHandlers();

// Runs the search: joins or starts the virtual machine, keeps plan.options.workers workers
// busy, answers their reports, polishes, writes the results and cleans up. Returns the exit
// status. finished, when given, receives the record of the run as run.json tells it.
int ExecuteRun(const RunPlan& plan, Console& console, RunRecord* finished = nullptr);

}  // namespace coordinator
