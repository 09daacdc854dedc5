#include "series/PlanRun.h"

#include <unistd.h>
#include <wx/log.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "coordinator/KnownInstances.h"
#include "coordinator/RelayLink.h"
#include "output/CostText.h"
#include "output/ResultsFolder.h"
#include "output/TourFile.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "series/Optimum.h"
#include "vm/HostFile.h"
#include "vm/Probe.h"
#include "vm/SameFile.h"

namespace coordinator {

namespace {

// Why a step of the plan stops the run: the line to print and the exit status.
struct Stop {
    std::string line;
    int exitStatus;
};

using Step = std::optional<Stop>;

// Byte for byte as given, made absolute: a path is the system's bytes, in no encoding.
std::string Absolute(const std::string& path) {
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
    return (failure ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

std::string Beside(const StartFacts& facts, const std::string& program) {
    return facts.programFolder.empty() ? Absolute(program) : facts.programFolder + "/" + program;
}

// Read once: the bytes parsed here are the ones the run keeps, digests and hands on.
Step ReadInstance(RunPlan& plan) {
    const std::string& path = plan.options.instancePath;
    try {
        if (path.empty()) {
            plan.instanceText = std::string(problem::BuiltinInstanceText());
            plan.instance = problem::BuiltinInstance();
        } else {
            problem::InstanceFile file = problem::ReadInstanceFile(path);
            plan.fileDigest = ContentDigest(file.bytes);
            plan.instanceText = std::move(file.text);
            plan.instance = problem::ParseInstance(plan.instanceText, path);
        }
        problem::Install(plan.instance);
    } catch (const std::exception& error) {
        return Stop{error.what(), kExitUsage};
    }
    plan.instanceExport = path.empty() ? "" : Absolute(path);
    plan.instanceDigest = ContentDigest(plan.instanceText);
    if (path.empty()) plan.fileDigest = plan.instanceDigest;
    plan.known = RecogniseInstance(plan.instance);
    return std::nullopt;
}

// A gap's cost comes later, once the optimum is found.
void ChooseTarget(RunPlan& plan) {
    const Options& options = plan.options;
    if (options.noTarget) {
        plan.targetFrom = "--target none";
    } else if (options.targetGap) {
        plan.targetFrom = "--target " + PercentText(*options.targetGap);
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
}

Step ReadHosts(RunPlan& plan, Console& console) {
    if (plan.options.hostsPath.empty()) return std::nullopt;
    HostFile hosts;
    std::string error;
    // The daemon reads the file from its own folder: it gets the full path.
    if (!ReadHostFile(Absolute(plan.options.hostsPath), hosts, error))
        return Stop{"tabu48: " + error, kExitUsage};
    for (const std::string& warning : hosts.warnings) console.Error("tabu48: warning: " + warning);
    plan.hosts = hosts;
    return std::nullopt;
}

Step FindWorker(RunPlan& plan, const StartFacts& facts) {
    const std::string& given = plan.options.workerPath;
    plan.workerPath = given.empty() ? Beside(facts, "szukacz") : Absolute(given);
    if (access(plan.workerPath.c_str(), X_OK) != 0)
        return Stop{"tabu48: cannot start the worker " + plan.workerPath +
                        ": no such executable file (build szukacz, or give --worker PATH)",
                    kExitVirtualMachine};
    // Spawned as workers, tabu48 would start runs of its own, and relays would wait for orders.
    const std::string self =
        facts.programPath.empty() ? Beside(facts, kCoordinatorProgram) : facts.programPath;
    for (const auto& [program, name] :
         {std::pair{self, kCoordinatorProgram}, std::pair{plan.relayPath, kRelayProgram}}) {
        if (SameFile(plan.workerPath, program))
            return Stop{"tabu48: --worker " + plan.workerPath + " is " + name +
                            " (the same file as " + program +
                            "), not a worker: give the worker program, szukacz",
                        kExitUsage};
    }
    return std::nullopt;
}

// The default folder is a new one: the first of its name, then with -2, -3, ..., from the
// attempt given, that does not exist yet.
std::string FreeDefaultFolder(const StartFacts& facts, int attempt) {
    for (;; ++attempt) {
        const std::string dir =
            facts.defaultOutDir + (attempt == 1 ? "" : "-" + std::to_string(attempt));
        std::error_code failed;
        if (!std::filesystem::exists(std::filesystem::symlink_status(dir, failed))) return dir;
    }
}

// A run never writes over another run's results.
Step ChooseOutDir(RunPlan& plan, const StartFacts& facts) {
    plan.outDir = plan.options.outDir.empty() ? FreeDefaultFolder(facts, 1) : plan.options.outDir;
    const std::string earlier = EarlierResultIn(plan.outDir);
    if (earlier.empty()) return std::nullopt;
    return Stop{"tabu48: --out " + plan.outDir + " " + EarlierResultWhy(plan.outDir, earlier),
                kExitUsage};
}

// The optimum that --target 5% and --optimum ask for; gaps are measured against it, in every run.
Step SettleOptimum(RunPlan& plan, std::optional<FoundOptimum>& optimum, Console& console) {
    const Options& options = plan.options;
    if (!options.targetGap && !options.optimum) return std::nullopt;
    optimum = FindOptimum(options, plan.instance,
                          [&](const std::string& line) { console.Line("tabu48: " + line); });
    if (!optimum->cost) return Stop{"tabu48: " + optimum->error, kExitUsage};
    if (!plan.known || options.optimum) plan.known = KnownInstance{optimum->from, *optimum->cost};
    if (options.targetGap) {
        plan.target = *optimum->cost * (1 + *options.targetGap / 100);
        plan.options.target = *plan.target;
    }
    return std::nullopt;
}

// The folder is made and claimed before anything is written in it. The check of ChooseOutDir came
// before the optimum, which may take long: another run may have taken the folder meanwhile, or
// be starting into it at this moment. The default folder then moves on to the next free name.
Step MakeOutDir(RunPlan& plan, const StartFacts& facts) {
    for (int attempt = 2;; ++attempt) {
        std::string error;
        if (!MakeResultsFolder(plan.outDir, error)) return Stop{"tabu48: " + error, kExitUsage};
        const Claim claim = ClaimResultsFolder(plan.outDir, error);
        if (claim == Claim::Made) return std::nullopt;
        if (claim == Claim::Failed) return Stop{"tabu48: " + error, kExitUsage};
        if (!plan.options.outDir.empty())
            return Stop{"tabu48: --out " + error + "; give a new folder", kExitUsage};
        plan.outDir = FreeDefaultFolder(facts, attempt);
    }
}

// What the series aims at and measures against, as its files and table tell it.
SeriesFacts SeriesFactsOf(const RunPlan& plan, const std::optional<FoundOptimum>& optimum) {
    SeriesFacts facts;
    facts.seed = plan.options.seed;
    facts.runsPerCount = plan.options.runs;
    facts.cities = Cities();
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

PlannedRun Stopped(const Stop& stop) {
    PlannedRun planned;
    planned.error = stop.line;
    planned.exitStatus = stop.exitStatus;
    return planned;
}

}  // namespace

PlannedRun PlanRun(const Options& options, const StartFacts& facts, Console& console) {
    RunPlan plan;
    plan.options = options;
    if (!options.seedGiven) plan.options.seed = facts.clockSeed;
    plan.localProcessors = facts.processors;
    plan.probePath = Beside(facts, kProbeProgram);
    plan.relayPath = Beside(facts, kRelayProgram);
    if (const Step stop = ReadInstance(plan)) return Stopped(*stop);
    if (!options.timeGiven) plan.options.seconds = DefaultSeconds(Cities());
    ChooseTarget(plan);
    if (const Step stop = ReadHosts(plan, console)) return Stopped(*stop);
    if (const Step stop = FindWorker(plan, facts)) return Stopped(*stop);
    if (const Step stop = ChooseOutDir(plan, facts)) return Stopped(*stop);
    std::optional<FoundOptimum> optimum;
    if (const Step stop = SettleOptimum(plan, optimum, console)) return Stopped(*stop);
    if (const Step stop = MakeOutDir(plan, facts)) return Stopped(*stop);

    PlannedRun planned;
    if (IsSeries(options)) planned.series = SeriesFactsOf(plan, optimum);
    planned.plan = std::move(plan);
    return planned;
}

bool SnapshotInstance(RunPlan& plan, std::string& error) {
    plan.instanceSnapshot = Absolute(plan.outDir + "/instance.tsp");
    return WriteFileAtomically(plan.instanceSnapshot, plan.instanceText, error);
}

}  // namespace coordinator
