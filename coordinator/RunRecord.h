#pragma once

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coordinator/Merge.h"
#include "coordinator/Options.h"
#include "coordinator/PhaseClock.h"
#include "output/ConvergencePoint.h"

namespace coordinator {

// How a worker's run ended, and what took a lost one.
enum class WorkerEnd { Running, Lost, Stopped };  // Lost: ended by itself or went silent
enum class LostBy { None, Exit, Silence, HostSilence, HostDeleted };

// The states of a host.
enum class HostState {
    InUse,
    Suspect,  // silent: no new workers while so
    LeftOut,  // cannot run workers
    Deleted,  // PVM dropped it
};

// The words run.json, the summary and the status line use for them.
const char* StateText(WorkerEnd end);
const char* StateText(LostBy cause);  // "" for None
const char* StateText(HostState state);

// One worker process of the run (a replacement is a new record in the same slot).
struct WorkerRecord {
    int slot = 0;  // 1-based
    int tid = 0;
    std::string host;
    int pid = 0;                    // 0 when not known
    std::uint32_t seed = 0;         // TABU48_SEED it was started with
    double startedAt = 0;           // seconds since the run began
    std::optional<double> endedAt;  // seconds; unset while it runs
    WorkerEnd end = WorkerEnd::Running;
    LostBy lostBy = LostBy::None;
    long reports = 0;
    long malformed = 0;
    std::optional<double> best;  // cheapest tour of its own it reported (not one it was sent)
    std::optional<double> processorShare;  // its processor time over its wall time, at the end
    std::optional<double> runQueueShare;   // of its wall time, ready but waiting for a processor
};

// One host of the virtual machine and what it did for the run.
struct HostRecord {
    std::string name;  // as PVM calls it
    int dtid = 0;      // its daemon's tid
    std::string arch;
    bool master = false;            // the host tabu48 runs on
    std::optional<int> processors;  // unknown when its probe did not answer
    // Processors left to the improver and the proof, whose thread runs beside the desk: one on
    // this machine while the improver is on, none elsewhere.
    int keptForImprover = 0;
    std::string worker;  // the worker program as spawned there
    HostState state = HostState::InUse;
    std::string reason;  // why it is not in use
    int workersStarted = 0;
    int workersLost = 0;
    int workersRunning = 0;  // now; at the end, those still running when the run ended
    long reports = 0;
    std::optional<double> best;  // cheapest tour its workers found themselves
    // Seconds since the run began.
    std::optional<double> firstStartAt;
    std::optional<double> lastReportAt;
    std::optional<double> suspectAt;  // its silence noticed
    std::optional<double> answeredAgainAt;
    std::optional<double> deletedAt;

    // Its share of the workers: one per processor it has for them, at least one.
    int WorkerWeight() const { return std::max(1, processors.value_or(1) - keptForImprover); }

    // Its silence noticed at `now`, for `why`.
    void MarkSuspect(double now, std::string why) {
        state = HostState::Suspect;
        suspectAt = now;
        reason = std::move(why);
    }
    // PVM dropped it at `now`.
    void MarkDeleted(double now) {
        state = HostState::Deleted;
        deletedAt = now;
        reason = "PVM dropped it from the virtual machine";
    }
};

// One relay of the run (a restarted one is a new record): a report desk on a host between the
// master and that host's workers.
struct RelayRecord {
    std::string host;
    int tid = 0;
    int workers = 0;       // workers it keeps
    long reports = 0;      // its workers' reports it answered
    long summaries = 0;    // summaries it sent the master
    int restarts = 0;      // relays lost before it in its place
    double startedAt = 0;  // seconds since the run began
    std::optional<double> endedAt;
    bool lost = false;
};

// Steps per second a host's workers made, estimated from its reports and the mean period over
// the time it had workers (until its loss, or the end of a run of runSeconds); none before it
// reported.
std::optional<double> HostStepsPerSecond(const HostRecord& host, double runSeconds);

// The lower bound and the proof of optimality, as far as they got.
struct BoundFigures {
    std::optional<double> lower;  // never above the optimum; the optimum once proven
    bool proofOn = false;         // --prove above 0
    bool proven = false;
    std::optional<double> optimum;   // once proven
    double seconds = 0;              // processor seconds the proof used
    long nodes = 0;                  // subproblems the proof bounded
    double improverSeconds = 0;      // wall seconds of the improver and the proof together
    std::optional<double> provenAt;  // run time at which the proof closed
    // Every weight whole, so a proof is exact; on real weights it holds to kRealWeightsShare.
    bool exact = true;
};

// On real weights the proof closes once no tour can be cheaper than the best by more than this
// share of what the best costs above the least any tour could cost (as the proof's settings).
constexpr double kRealWeightsShare = 1e-10;
// "proven optimal", and on real weights to what share.
std::string ProvenOptimalText(const BoundFigures& bound);

// Notes the bound at `seconds` in `steps` when it rose. A bound that rises in many small steps
// keeps one a tenth of a second, with its last value; the first step, the bound at the start,
// stays as it was.
void AddBoundStep(std::vector<BoundStep>& steps, double seconds, double lower);

// (best - lower) / lower in percent: how far above the optimum best can be at most; none without
// a positive bound.
std::optional<double> CertifiedGap(double best, std::optional<double> lower);
// best is the proven optimum (within the proof's tolerance).
bool ProvenOptimal(double best, const BoundFigures& bound);
// The warning for an optimum given with --optimum that the proof contradicts: another optimum
// proven, or a lower bound above it. None while they agree.
std::optional<std::string> OptimumContradiction(double given, const BoundFigures& bound);

// A new global best.
struct Improvement {
    double seconds = 0;
    double cost = 0;
    std::string source;  // "worker 2 (t40003)", "polish" (the improver) or "proof"
};

// Everything run.json, the summary and the status line tell.
struct RunRecord {
    std::string instanceName;    // NAME, or the file name when the file has none
    std::string instanceSource;  // the file read, or "built-in att48"
    std::string instanceDigest;  // size and hash of its bytes, as the copy instance.tsp holds them
    int cities = 0;              // DIMENSION: the depot and the cities a tour visits after it
    std::string knownAs;         // name of the recognised instance, empty if none
    bool asymmetric = false;     // some leg costs differently each way
    std::optional<double> optimum;
    std::string optimumWarning;  // when the proof contradicts --optimum
    Options options;
    std::optional<double> target;  // the target in force
    std::string targetFrom;        // as RunPlan::targetFrom
    std::string outDir;

    std::string startedAt;  // local time, ISO 8601
    std::string endedAt;
    double seconds = 0;  // wall time of the run

    double setupSeconds = 0;  // joining or starting the virtual machine, its hosts and their probes
    double startedAtUnix =
        0;  // seconds since 1970 when the search began (time 0 of every figure in seconds)
    std::vector<HostRecord> hosts;
    std::vector<WorkerRecord> workers;
    std::vector<RelayRecord> relays;  // empty in a flat run
    std::vector<Improvement> timeline;
    std::vector<ConvergencePoint> convergence;  // one point per change of either best
    long reports = 0;
    long malformed = 0;
    long improvedTours = 0;      // tours the improver and the proof made
    double improverSeconds = 0;  // wall time of the improver and the proof
    BoundFigures bound;
    std::vector<BoundStep> boundSteps;         // how the lower bound rose, at most a step per 0.1 s
    std::optional<double> firstReportAt;       // seconds from the start to the first report
    std::optional<double> coordinatorShare;    // tabu48's own processor time over its wall time
    std::optional<std::uint64_t> flightBytes;  // flight.rec's size, when it was written
    std::vector<Phase> phases;                 // where the process's time went, so far

    std::optional<Tour> searchBest;
    double searchBestAt = 0;  // seconds
    std::optional<Tour>
        best;  // the improved best, "polished best" to the user (the search best under --no-polish)
    double bestAt = 0;
    Origin bestOrigin = Origin::Search;

    std::string endReason;                // "time limit", "target reached", "interrupted", ...
    std::vector<std::string> files;       // the results written into outDir, by name
    std::vector<std::string> incomplete;  // results that could not be written in full, by name
    int exitStatus = 0;
    bool underWay = false;  // taken while the run goes: it has no end, reason or status yet
};

// A task id the way PVM prints it: "t40002".
std::string TidText(int tid);

// "+0.24%" of cost over reference; "" when there is no reference.
std::string GapText(double cost, std::optional<double> reference);
// The reference gaps are measured against: the known optimum, else the proven one, else the target.
std::optional<double> GapReference(const RunRecord& record);

// run.json; every text in it shown as on the console (ShownJson).
nlohmann::json RunJson(const RunRecord& record);
// value with every string, key or value, made ShownText: nlohmann refuses bytes that are not
// UTF-8, and a text from a file or the command line may hold any bytes.
nlohmann::json ShownJson(nlohmann::json value);

// The final summary: best cost, gap, time to best, workers, reports, where the files are.
std::string SummaryText(const RunRecord& record);

// The figures of the status line.
struct StatusFigures {
    double elapsed = 0;
    std::optional<double> best;
    std::optional<double> reference;  // optimum or target, for the gap
    std::optional<double> bound;      // the lower bound, for the certified gap
    bool proven = false;
    bool exact = true;  // as BoundFigures::exact
    long reports = 0;
    double reportsPerSecond = 0;  // over the last interval
    int workersAlive = 0;
    int workersWanted = 0;
    // Workers per host, when there are several: {name, running, state}.
    struct Host {
        std::string name;
        int running = 0;
        HostState state = HostState::InUse;
    };
    std::vector<Host> hosts;
};

// Workers draw their period from 500 to 3000 steps, 1750 on average: reports times that is the
// one estimate of the search's pace the coordinator can make.
constexpr double kMeanPeriod = 1750;

std::string StatusText(const StatusFigures& figures);

}  // namespace coordinator
