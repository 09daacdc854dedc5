#pragma once

#include "coordinator/Console.h"
#include "coordinator/ExitStatus.h"
#include "coordinator/RunPlan.h"
#include "coordinator/RunRecord.h"

namespace coordinator {

// Runs the search: joins or starts the virtual machine, keeps plan.options.workers workers
// busy, answers their reports, improves tours, writes the results and cleans up. Returns the exit
// status. finished, when given, receives the record of the run as run.json tells it.
int ExecuteRun(const RunPlan& plan, Console& console, RunRecord* finished = nullptr);

}  // namespace coordinator
