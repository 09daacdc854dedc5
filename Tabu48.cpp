// tabu48: the coordinator of the parallel tabu search. Starts the workers (szukacz) as PVM
// tasks, answers their reports with the best of what all of them found, improves the tours it
// receives, and writes the results.

#include <unistd.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "coordinator/Console.h"
#include "coordinator/KnownInstances.h"
#include "coordinator/Options.h"
#include "coordinator/RelayLink.h"
#include "coordinator/Run.h"
#include "coordinator/StopSignals.h"
#include "flight/ReplayCommand.h"
#include "flight/Seeds.h"
#include "output/CostText.h"
#include "output/ResultsFolder.h"
#include "output/TourFile.h"
#include "problem/Tsplib.h"
#include "series/Optimum.h"
#include "series/Series.h"
#include "vm/HostFile.h"
#include "vm/Probe.h"

namespace {

using namespace coordinator;

int ProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(std::min<long>(count, kMostWorkers)) : 1;
}

std::string Absolute(const std::string& path) {
    wxFileName name(wxString::FromUTF8(path));
    name.MakeAbsolute();
    return name.GetFullPath().ToStdString();
}

// A program in the folder of this program's own binary, wherever it was started from.
std::string Beside(const std::string& name) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return Absolute(name);
    self[n] = '\0';
    return wxFileName(wxString::FromUTF8(self)).GetPath().ToStdString() + "/" + name;
}

std::string DefaultWorker() { return Beside("szukacz"); }

// runs/<date-time>/ in the working folder; a suffix keeps two runs of one second apart.
std::string DefaultOutDir() {
    const std::string base = "runs/" + wxDateTime::Now().Format("%Y-%m-%dT%H-%M-%S").ToStdString();
    std::string dir = base;
    for (int n = 2; wxFileName::DirExists(dir); ++n) dir = base + "-" + std::to_string(n);
    return dir;
}

// What the series aims at and measures against, as its files and table tell it.
SeriesFacts SeriesFactsOf(const RunPlan& plan, const std::optional<FoundOptimum>& optimum) {
    SeriesFacts facts;
    facts.seed = plan.options.seed;
    facts.runsPerCount = plan.options.runs;
    facts.target = plan.target;
    facts.processors = plan.localProcessors;
    facts.hostsGiven = plan.hosts.has_value();
    if (optimum) {
        facts.optimum = optimum->cost;
        facts.optimumFrom = optimum->from;
    } else if (plan.known) {
        facts.optimum = plan.known->optimum;
        facts.optimumFrom = plan.known->name;
    }
    if (!plan.target) {
        facts.targetText = "none";
    } else if (plan.options.targetGap) {
        facts.targetText = PercentText(*plan.options.targetGap) + " above the optimum " +
                           CostText(*facts.optimum) + " (" + facts.optimumFrom +
                           "): " + CostText(*plan.target);
    } else {
        facts.targetText = CostText(*plan.target) + " (" + plan.targetFrom + ")";
    }
    return facts;
}

}  // namespace

// libpvm keeps what it hands putenv and some message buffers until the process ends; under
// LeakSanitizer that is the library's business, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpvm3.so\n"; }

int main(int argc, char** argv) {
    wxInitializer wx;
    if (!wx.IsOk()) {
        std::fprintf(stderr, "tabu48: cannot initialise wxWidgets\n");
        return kExitVirtualMachine;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "replay")
        return RunReplayCommand(std::vector<std::string>(args.begin() + 1, args.end()), std::cout,
                                std::cerr);
    const ParsedOptions parsed = ParseOptions(args, ProcessorCount());
    if (parsed.outcome == ParsedOptions::Outcome::Help) {
        std::fputs(parsed.message.c_str(), stdout);
        return kExitDone;
    }
    if (parsed.outcome == ParsedOptions::Outcome::Error) {
        std::fprintf(stderr, "tabu48: %s (see tabu48 --help)\n", parsed.message.c_str());
        return kExitUsage;
    }
    const Options& options = parsed.options;

    Console console(options.quiet     ? Console::Level::Quiet
                    : options.verbose ? Console::Level::Verbose
                                      : Console::Level::Normal,
                    isatty(fileno(stdout)) != 0);
    wxLog::SetActiveTarget(new ConsoleLog(console));
    wxLog::SetVerbose(true);  // the console decides what --verbose shows

    RunPlan plan;
    plan.options = options;
    if (!options.seedGiven) plan.options.seed = ClockRunSeed();
    try {
        // Read once: the bytes parsed here are the ones the run keeps, digests and hands on.
        if (options.instancePath.empty()) {
            plan.instanceText = std::string(problem::BuiltinInstanceText());
            plan.instance = problem::BuiltinInstance();
        } else {
            plan.instanceText = problem::ReadInstanceText(options.instancePath);
            plan.instance = problem::ParseInstance(plan.instanceText, options.instancePath);
        }
        problem::Install(plan.instance);
    } catch (const std::exception& error) {
        console.Error(error.what());
        return kExitUsage;
    }
    plan.known = RecogniseInstance(plan.instance);
    if (options.noTarget) {
        plan.targetFrom = "--target none";
    } else if (options.targetGap) {
        plan.targetFrom = "--target " + PercentText(*options.targetGap);  // its cost comes later
    } else if (options.targetGiven) {
        plan.target = options.target;
        plan.targetFrom = "--target";
    } else if (plan.known) {
        plan.target = plan.known->optimum;
        plan.targetFrom = "known optimum";
    } else {
        // No cost to aim at, but the run still ends once its best is proven optimal.
        plan.targetFrom = options.proveSeconds > 0 ? "proven optimum" : "none";
    }
    plan.instanceExport = options.instancePath.empty() ? "" : Absolute(options.instancePath);
    plan.instanceDigest = ContentDigest(plan.instanceText);
    plan.localProcessors = ProcessorCount();
    plan.probePath = Beside(kProbeProgram);
    plan.relayPath = Beside(kRelayProgram);
    if (!options.hostsPath.empty()) {
        HostFile hosts;
        std::string error;
        // The daemon reads the file from its own folder: it gets the full path.
        if (!ReadHostFile(Absolute(options.hostsPath), hosts, error)) {
            console.Error("tabu48: " + error);
            return kExitUsage;
        }
        for (const std::string& warning : hosts.warnings)
            console.Error("tabu48: warning: " + warning);
        plan.hosts = hosts;
    }

    plan.workerPath = options.workerPath.empty() ? DefaultWorker() : Absolute(options.workerPath);
    if (access(plan.workerPath.c_str(), X_OK) != 0) {
        console.Error("tabu48: cannot start the worker " + plan.workerPath +
                      ": no such executable file (build szukacz, or give --worker PATH)");
        return kExitVirtualMachine;
    }

    plan.outDir = options.outDir.empty() ? DefaultOutDir() : options.outDir;
    if (const std::string earlier = EarlierResultIn(plan.outDir); !earlier.empty()) {
        console.Error("tabu48: --out " + plan.outDir + " already holds a run's results (" +
                      earlier + "); give a new folder, or move those results away first");
        return kExitUsage;
    }
    // The proof alone may take its whole --prove: only once everything else is known to be right.
    std::optional<FoundOptimum> optimum;
    if (options.targetGap || options.optimum) {
        optimum = FindOptimum(options, plan.instance,
                              [&](const std::string& line) { console.Line("tabu48: " + line); });
        if (!optimum->cost) {
            console.Error("tabu48: " + optimum->error);
            return kExitUsage;
        }
        // Gaps are measured against it, in every run.
        if (!plan.known || options.optimum)
            plan.known = KnownInstance{optimum->from, *optimum->cost};
        if (options.targetGap) {
            plan.target = *optimum->cost * (1 + *options.targetGap / 100);
            plan.options.target = *plan.target;
        }
    }
    {
        wxLogNull quiet;  // the one line below says it better than wx's own complaint
        if (!wxFileName::Mkdir(wxString::FromUTF8(plan.outDir), wxS_DIR_DEFAULT,
                               wxPATH_MKDIR_FULL)) {
            console.Error("tabu48: cannot create the results folder " + plan.outDir);
            return kExitUsage;
        }
    }
    StopSignals::Install();
    if (IsSeries(options)) return ExecuteSeries(plan, SeriesFactsOf(plan, optimum), console);

    // The workers here read this copy: the instance file may change while the run goes on, and
    // the results folder then holds all it takes to look at the run again.
    plan.instanceSnapshot = Absolute(plan.outDir + "/instance.tsp");
    if (std::string error; !WriteFileAtomically(plan.instanceSnapshot, plan.instanceText, error)) {
        console.Error("tabu48: " + error);
        return kExitUsage;
    }
    return ExecuteRun(plan, console);
}
