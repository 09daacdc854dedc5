/*
 * Plays a whole series of runs on one virtual machine. ExecuteSeries opens the machine, settles
 * the worker counts and then plays the runs one after another, each with a plan, folder and seed
 * of its own. A finished run becomes a SeriesRun at the end of a list, and the files at the top of
 * the output folder are rewritten from that whole list, so they agree with the runs done so far.
 * The loop goes on while the status is kExitDone and no stop was requested; the summary is printed
 * and the machine closed after it.
 */
#include "series/Series.h"

#include <wx/log.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "coordinator/EndRule.h"
#include "coordinator/HostSetup.h"
#include "coordinator/Run.h"
#include "coordinator/StopSignals.h"
#include "coordinator/WorkerFleet.h"
#include "output/ResultsFolder.h"
#include "output/TourFile.h"
#include "series/SeriesPictures.h"
#include "vm/DaemonFiles.h"
#include "vm/VirtualMachine.h"

namespace coordinator {

namespace {

// Keeps the virtual machine up between runs: each run joins it and leaves it running, and a
// daemon started here is halted once, at the end of the series.
class HeldMachine {
public:
    // The environment is prepared before the machine is opened. The pid is kept only for a daemon
    // this object started; for one that was already running it stays 0, and that 0 is what Remind
    // then passes on.
    bool Open(const RunPlan& plan, std::string& error) {
        PrepareEnvironment();
        std::string how;
        if (!vm_.Open(error, DaemonArgs(plan, how))) return false;
        if (vm_.StartedDaemon()) daemonPid_ = DaemonPid();
        return true;
    }
    bool StartFailed() const { return vm_.StartFailed(); }
    VirtualMachine& Vm() { return vm_; }
    // Each run forgets the daemon when it ends; a second Ctrl-C in the next one must still end it.
    void Remind() const { StopSignals::SetDaemon(daemonPid_); }
    // The exit status must be final here, as it is handed to the stop handling before the machine
    // closes. Disarm comes only once Close has returned, so the whole closing is covered.
    void Close(int status) {
        StopSignals::ArmLeaving(status);
        vm_.Close();
        StopSignals::Disarm();
        StopSignals::SetDaemon(0);
    }

private:
    VirtualMachine vm_;
    int daemonPid_ = 0;
};

// A console for the runs of a series: their errors and warnings, but not their lines and
// summaries, which the series tells in one line per run.
class QuietRuns {
public:
    // The fields are initialised in the order of their declaration, which must stay null_, quiet_,
    // console_: quiet_ writes to null_, and console_ may refer to *quiet_. If /dev/null can't be
    // opened, quiet_ gets stdout instead. A verbose console is used as it is, so its runs are told
    // in full.
    explicit QuietRuns(Console& console)
        : null_(std::fopen("/dev/null", "w")),
          quiet_(std::make_unique<Console>(Console::Level::Quiet, false,
                                           null_ != nullptr ? null_ : stdout, stderr)),
          console_(console.level() == Console::Level::Verbose ? console : *quiet_) {}
    // Closes only the stream opened here, never the stdout that quiet_ has when null_ is null.
    ~QuietRuns() {
        if (null_ != nullptr) std::fclose(null_);
    }
    // A copy would close the same stream a second time, and its console_ could refer to the other
    // object's quiet_.
    QuietRuns(const QuietRuns&) = delete;
    QuietRuns& operator=(const QuietRuns&) = delete;
    Console& Get() { return console_; }

private:
    std::FILE* null_;
    std::unique_ptr<Console> quiet_;
    Console& console_;
};

// Computes the summaries anew from all runs so far. A failure is told on the console but not
// returned, so a series goes on even when its files can't be written.
void WriteSeriesFiles(const RunPlan& plan, const SeriesFacts& facts,
                      const std::vector<SeriesRun>& runs, const std::vector<int>& counts,
                      Console& console) {
    const std::vector<CountSummary> summaries =
        Summarise(runs, counts, facts.processors, facts.hostsGiven);
    std::string error;
    const std::string top = plan.outDir + "/";
    // The chain stops at the first file that fails, so error still describes that failure when it
    // is printed.
    bool ok = WriteFileAtomically(top + "runs.csv", RunsCsv(runs), error) &&
              WriteFileAtomically(top + "summary.json",
                                  SummaryJson(facts, runs, summaries).dump(2) + "\n", error) &&
              WriteSeriesConvergenceSvg(top + "convergence.svg", runs, counts, facts.target, error);
    // Without a target no time to target can be plotted, so ttt.svg is left out.
    if (ok && facts.target)
        ok = WriteTttSvg(top + "ttt.svg", TttCurvesOf(runs, counts), facts.targetText, error);
    if (!ok) console.Error("tabu48: " + error);
}

}  // namespace

std::string RunFolder(int workers, int run, int runsPerCount) {
    // At least two digits, more when runsPerCount needs them, so that folder names sort in run
    // order: run 3 of 10 gives "run03", run 3 of 100 gives "run003".
    const int digits = std::max(2, static_cast<int>(std::to_string(runsPerCount).size()));
    std::string number = std::to_string(run);
    // The inner max keeps the padding at 0 when number is already longer than digits; a negative
    // value would turn into a huge size_t.
    number.insert(
        0, static_cast<std::size_t>(std::max(0, digits - static_cast<int>(number.size()))), '0');
    return "w" + std::to_string(workers) + "-run" + number;
}

std::vector<int> SeriesCounts(const Options& options,
                              const std::function<std::vector<HostRecord>()>& hosts) {
    // With given counts the hosts function isn't called at all, so the hosts aren't set up here.
    if (options.workersGiven) return options.workerCounts;
    std::vector<HostRecord> found = hosts();
    // Must come before DefaultWorkerCount, which derives the count from the adjusted records.
    KeepProcessorForImprover(found, options.improve);
    return {DefaultWorkerCount(found)};
}

int ExecuteSeries(const RunPlan& plan, const SeriesFacts& facts, Console& console) {
    HeldMachine machine;
    if (std::string error; !machine.Open(plan, error)) {
        // The stop may be what cut the daemon's start short: it is a stop, not a failure.
        if (machine.StartFailed() && StopSignals::Requests() > 0) {
            console.Error("tabu48: " + StopReason(StopSignals::Last()) +
                          " while the PVM daemon was starting; no run ran");
            return kExitNoTour;
        }
        console.Error("tabu48: " + error);
        return kExitVirtualMachine;
    }
    const std::vector<int> counts = SeriesCounts(plan.options, [&] {
        return SetUpHosts(machine.Vm(), plan, [] { return StopSignals::Requests() > 0; });
    });
    const int total = facts.runsPerCount * static_cast<int>(counts.size());
    console.Line(
        "tabu48: series of " + std::to_string(total) + " runs (" +
        std::to_string(facts.runsPerCount) + " for each of " + std::to_string(counts.size()) +
        (counts.size() == 1 ? " worker count" : " worker counts") + "), seed " +
        std::to_string(facts.seed) + ", target " + facts.targetText + ", into " + plan.outDir);
    QuietRuns quiet(console);
    std::vector<SeriesRun> runs;
    int status = kExitDone;
    for (int place = 0; place < total && status == kExitDone && StopSignals::Requests() == 0;
         ++place) {
        // The counts take turns: with counts {1, 2, 4}, place 4 gives index 4 % 3 = 1, so 2
        // workers, and run 4 / 3 + 1 = 2, the second run of that count.
        const int count = counts[static_cast<std::size_t>(place) % counts.size()];
        const int run = place / static_cast<int>(counts.size()) + 1;
        // A fresh copy for each run, so that no setting of one run leaks into the next.
        RunPlan runPlan = plan;
        runPlan.options.workers = count;
        runPlan.options.workerCounts = {count};
        runPlan.options.workersGiven = true;  // the count the series names the run by
        runPlan.options.runs = 1;
        // Derived from the place in the series, not from the run number, which repeats for each
        // count.
        runPlan.options.seed = SeriesRunSeed(facts.seed, place);
        runPlan.options.seedGiven = true;
        const std::string folder = RunFolder(count, run, facts.runsPerCount);
        runPlan.outDir = plan.outDir + "/" + folder;
        // Checked before the folder is made or written to, so a result already there ends the
        // series instead of being overwritten.
        if (const std::string earlier = EarlierResultIn(runPlan.outDir); !earlier.empty()) {
            console.Error("tabu48: " + runPlan.outDir + " " +
                          EarlierResultWhy(runPlan.outDir, earlier));
            status = kExitUsage;
            break;
        }
        // The series holds its folder already; the claim of each run's own keeps a run started
        // into it by hand out too.
        if (std::string error; !MakeResultsFolder(runPlan.outDir, error) ||
                               ClaimResultsFolder(runPlan.outDir, error) != Claim::Made) {
            console.Error("tabu48: " + error);
            status = kExitUsage;
            break;
        }
        // The instance is written from the text held in the plan, so each run gets the same one
        // even if the source file changes during the series.
        runPlan.instanceSnapshot =
            std::filesystem::absolute(runPlan.outDir + "/instance.tsp").lexically_normal().string();
        if (std::string error;
            !WriteFileAtomically(runPlan.instanceSnapshot, plan.instanceText, error)) {
            console.Error("tabu48: " + error);
            status = kExitUsage;
            break;
        }
        machine.Remind();
        RunRecord record;
        status = ExecuteRun(runPlan, quiet.Get(), &record);
        // A run without a tour is one of the series' outcomes, not the end of the series.
        if (status == kExitNoTour) status = kExitDone;
        // The known optimum is preferred for the gap; without one, the reference comes from the
        // run's own record.
        SeriesRun outcome = SeriesRunFrom(record, facts.target,
                                          facts.optimum ? facts.optimum : GapReference(record));
        outcome.run = run;
        outcome.folder = folder;
        // A run that failed is recorded and written too; its status ends the series only at the
        // next loop check.
        runs.push_back(outcome);
        console.Line(FinishedRunLine(outcome, facts.runsPerCount, facts.target.has_value()));
        WriteSeriesFiles(plan, facts, runs, counts, console);
    }
    // A stop that arrives during the last run leaves nothing undone, so it isn't told as a series
    // cut short.
    if (StopSignals::Requests() > 0 && runs.size() < static_cast<std::size_t>(total))
        console.Line("tabu48: series stopped after " + std::to_string(runs.size()) + " of " +
                     std::to_string(total) + " runs; what is done is written");
    // Needed when the loop ended before its first run was recorded: the files then still exist,
    // with no runs in them.
    WriteSeriesFiles(plan, facts, runs, counts, console);
    console.Summary(
        SummaryTable(facts, Summarise(runs, counts, facts.processors, facts.hostsGiven)) +
        "results: " + plan.outDir + "/ (runs.csv, summary.json, " +
        (facts.target ? "ttt.svg, " : "") + "convergence.svg, one folder per run)");
    machine.Close(status);
    return status;
}

}  // namespace coordinator
