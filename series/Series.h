#pragma once

#include <functional>
#include <string>
#include <vector>

#include "coordinator/Console.h"
#include "coordinator/RunPlan.h"
#include "coordinator/RunRecord.h"
#include "series/SeriesOutput.h"

namespace coordinator {

// Runs the series plan describes (--runs N of each --workers count, the counts taking turns
// run by run, so that a drift in the machine's load favours none of them), each run in its own
// folder under plan.outDir with a seed of its own derived from the series' seed, on one virtual
// machine held for the whole series. After each run: its line, and runs.csv, summary.json,
// ttt.svg and convergence.svg rewritten at the top; the table at the end. A stop request ends
// the series after the run it stops. Returns the exit status: that of the run that ended the
// series early, else 0.
int ExecuteSeries(const RunPlan& plan, const SeriesFacts& facts, Console& console);

// The worker counts of the series: those of --workers, or else the one count a run would choose
// on the hosts (one per processor, less the improver's), found once before the first run, so
// that every run, folder and figure of the series names the count its runs used.
std::vector<int> SeriesCounts(const Options& options,
                              const std::function<std::vector<HostRecord>()>& hosts);

// "w2-run03": the folder of the run-th run (1-based) of count workers.
std::string RunFolder(int workers, int run, int runsPerCount);

}  // namespace coordinator
