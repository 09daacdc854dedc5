/*
 * Turns what happens in a run into console lines, lines for workers.log and fields of one run
 * record, from which the status line, the gap texts and run.json draw. The constructor fills the
 * record from the plan, Begin opens the log and writes the first run.json, and after that the
 * run's loop reports each event by a call. News of a better tour, from a worker or from the
 * improver, meets in Improved, which updates the record, the timeline and the console together.
 * Bound figures pass through NoteBound before anything is judged proven.
 */
#include "coordinator/RunOutput.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>

#include "coordinator/ExitStatus.h"
#include "output/CostText.h"
#include "output/ResultsFolder.h"
#include "problem/Odleglosc.h"
#include "vm/Placement.h"

namespace coordinator {

namespace {

// The console's output among the results not written in full, as the summary names them.
constexpr const char* kStandardOutput = "standard output";

bool Among(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Copies into the record what the plan already knows, so that later methods can mostly read the
// record alone. The phase is ended last, so that the copying and the scan of the weights count as
// part of it.
RunOutput::RunOutput(const RunPlan& plan, Console& console, const RunClock& clock)
    : plan_(plan), console_(console), clock_(clock) {
    // An instance without a name goes by its file's name, without folder or extension:
    // data/abc.tsp becomes abc.
    record_.instanceName = plan.instance.name.empty()
                               ? wxFileName(plan.instance.source).GetName().ToStdString()
                               : plan.instance.name;
    record_.instanceSource = plan.instance.source;
    record_.instanceDigest = plan.instanceDigest;
    record_.asymmetric = plan.instance.isAsymmetric();
    record_.cities = Cities();
    // One fractional weight, such as 2.5, is enough to make this false. The result is kept in a
    // member because NoteBound replaces the whole bound and has to put the flag back.
    wholeWeights_ = std::all_of(plan.instance.distances.begin(), plan.instance.distances.end(),
                                [](double w) { return w == std::floor(w); });
    record_.bound.exact = wholeWeights_;
    if (plan.known) {
        record_.knownAs = plan.known->name;
        record_.optimum = plan.known->optimum;
    }
    // The options are copied whole before the worker path is set; the other way round the copy
    // would overwrite the path.
    record_.options = plan.options;
    record_.options.workerPath = plan.workerPath;
    record_.target = plan.target;
    record_.targetFrom = plan.targetFrom;
    record_.outDir = plan.outDir;
    // Everything before the run: the options, the instance read, the results folder taken.
    EndPhase("reader");
}

// The list is copied into the record at each phase end, so whichever run.json is written next
// holds the phases ended so far.
void RunOutput::EndPhase(const char* name) {
    phases_.End(name);
    record_.phases = phases_.Phases();
}

RunOutput::~RunOutput() = default;

std::string RunOutput::Path(const char* name) const {
    return wxFileName(plan_.outDir, name).GetFullPath().ToStdString();
}

// The log is opened before run.json is written, so that a failure to open it is already in the
// record's list of incomplete files. State, hosts and workers are passed empty because nothing has
// been found or started yet.
void RunOutput::Begin() {
    record_.startedAt = NowIso();
    if (!workersLog_.Open(Path("workers.log")))
        FileFailed("workers.log", workersLog_.Error() + "; the workers' output is not kept");
    WriteRunSoFar(GlobalState{}, {}, {}, nullptr);
}

// A log that is not open is passed over silently, since Begin has already told of it. A failing
// write may come back with every line, and TellFailure keeps that to one warning.
void RunOutput::LogWorkers(const std::string& line) {
    if (!workersLog_.IsOpen()) return;
    workersLog_.Write(line);
    if (workersLog_.Failed()) TellFailure("workers.log", workersLog_.Error());
}

void RunOutput::TellFailure(const std::string& name, const std::string& line) {
    if (Among(told_, name)) return;
    told_.push_back(name);
    wxLogWarning("%s", line);
}

// What was told and what is incomplete are two lists, checked separately: a file whose failure was
// already said through TellFailure still enters the incomplete list here, without a second
// warning.
void RunOutput::FileFailed(const std::string& name, const std::string& line) {
    TellFailure(name, line);
    if (!Incomplete(name)) record_.incomplete.push_back(name);
}

bool RunOutput::Incomplete(const std::string& name) const {
    return Among(record_.incomplete, name);
}

void RunOutput::Tell(const std::string& line, bool warn) {
    LogWorkers(line);
    if (warn)
        wxLogWarning("%s", line);
    else
        wxLogVerbose("%s", line);
}

// This only prints and records; it stops nothing. The caller has to leave its loop itself, as
// Run::Loop does by returning right after the call.
void RunOutput::Fail(const std::string& error, const std::string& endReason, int status) {
    console_.Error(error);
    record_.endReason = endReason;
    record_.exitStatus = status;
}

void RunOutput::Announce(const std::vector<HostRecord>& hosts) {
    const int workers = record_.options.workers;
    int inUse = 0;
    for (const HostRecord& h : hosts) inUse += h.state == HostState::InUse;
    std::string about = "tabu48: " + record_.instanceName;
    std::vector<std::string> traits{std::to_string(record_.cities) + " cities"};
    if (record_.asymmetric) traits.push_back("asymmetric");
    if (plan_.known) traits.push_back("known optimum " + CostText(plan_.known->optimum));
    // The first trait opens the bracket and the last closes it, so a single trait does both: " (48
    // cities)", while two give " (48 cities, asymmetric)".
    for (std::size_t k = 0; k < traits.size(); ++k)
        about += (k == 0 ? " (" : ", ") + traits[k] + (k + 1 == traits.size() ? ")" : "");
    about += ", " + std::to_string(workers) + (workers == 1 ? " worker" : " workers");
    if (hosts.size() > 1)
        about += " on " + std::to_string(inUse) + (inUse == 1 ? " host" : " hosts");
    if (record_.bound.lower) about += ", lower bound " + CostText(*record_.bound.lower);
    about += ", " + Fixed("%g", plan_.options.seconds) + " s";
    if (plan_.target) about += ", target " + CostText(*plan_.target);
    about += ", seed " + std::to_string(plan_.options.seed);
    about += ", results in " + plan_.outDir;
    console_.Line(about);
    if (hosts.size() > 1) {
        std::vector<HostShare> shares;
        // Hosts not in use get a share too, marked as such, so that spread[i] below belongs to
        // hosts[i].
        for (const HostRecord& h : hosts)
            shares.push_back(HostShare{h.WorkerWeight(), 0, h.state == HostState::InUse});
        const std::vector<int> spread = Spread(shares, workers);
        std::string line;
        for (size_t i = 0; i < hosts.size(); ++i) {
            if (hosts[i].state != HostState::InUse) continue;
            const int processors = hosts[i].processors.value_or(1);
            // The right side is built in full before it is appended, so both tests for an empty
            // line see it as it was before this host. Only the first host therefore gets the
            // heading and the word after its count: "workers per host: a (this machine) 4 of 8
            // processors, b 4 of 8".
            line += (line.empty() ? "workers per host: " : ", ") + hosts[i].name +
                    (hosts[i].master ? " (this machine) " : " ") + std::to_string(spread[i]) +
                    " of " + std::to_string(processors) +
                    (line.empty() ? (processors == 1 ? " processor" : " processors") : "");
        }
        console_.Line(line);
    }
    if (workers > 1)
        console_.Line("starting " + std::to_string(workers) +
                      " workers at once, each with its own seed from the run's");
}

// The caller keeps pending between calls, one string for each worker, as text may break anywhere.
// After "ab" and then "c\nd", the line "abc" is logged and "d" stays pending. The time logged is
// that of the newline's arrival, not of the first piece. An empty text marks the end of the output
// and flushes what is left.
void RunOutput::WorkerOutput(const std::string& who, std::string& pending,
                             const std::string& text) {
    pending += text;
    std::string::size_type newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
        const std::string line = who + ": " + pending.substr(0, newline);
        pending.erase(0, newline + 1);
        LogWorkers(Fixed("%.2f s: ", clock_.Elapsed()) + line);
        console_.Detail(line);
    }
    if (text.empty() && !pending.empty()) {  // the task's output ended without a newline
        LogWorkers(Fixed("%.2f s: ", clock_.Elapsed()) + who + ": " + pending);
        console_.Detail(who + ": " + pending);
        pending.clear();
    }
}

void RunOutput::ReportTaken() {
    ++record_.reports;
    if (!record_.firstReportAt) {
        record_.firstReportAt = clock_.Elapsed();
        wxLogVerbose("first report after %.3f s", *record_.firstReportAt);
    }
}

// Every malformed report is counted and logged; show governs only the warning, so the caller can
// quiet a worker that keeps sending them.
void RunOutput::Malformed(const std::string& who, const std::string& error, bool show) {
    ++record_.malformed;
    const std::string what =
        "malformed report from " + who + ": " + error + "; answered with the current state";
    LogWorkers(Fixed("%.2f s: ", clock_.Elapsed()) + what);
    if (show) wxLogWarning("%s", what);
}

// A merge adds at most one convergence point: Improved adds its own, so the direct call is only
// for a search best that did not become the overall best.
void RunOutput::Merged(const MergeEvents& events, double at, const GlobalState& state,
                       const std::string& source) {
    if (events.searchBestImproved) record_.searchBestAt = at;
    if (events.bestImproved)
        Improved(state, source);
    else if (events.searchBestImproved)
        NoteConvergence(state);
}

// The count covers tours that did not improve on the best as well.
void RunOutput::Made(Origin origin, bool improved, const GlobalState& state) {
    ++record_.improvedTours;
    if (improved) Improved(state, OriginName(origin));
}

// The incoming figures carry neither the time of the proof nor the whole-weights flag as Run fills
// them, so both are restored after the assignment. The loop calls this on every turn; the
// empty-warning test keeps a contradicted optimum from being announced each time.
void RunOutput::NoteBound(const BoundFigures& figures) {
    const std::optional<double> provenAt = record_.bound.provenAt;
    record_.bound = figures;
    record_.bound.provenAt = provenAt;
    record_.bound.exact = wholeWeights_;
    if (figures.lower) AddBoundStep(record_.boundSteps, clock_.Elapsed(), *figures.lower);
    record_.improverSeconds = figures.improverSeconds;
    if (plan_.options.optimum && record_.optimumWarning.empty()) {
        if (const auto warning = OptimumContradiction(*plan_.options.optimum, record_.bound)) {
            record_.optimumWarning = *warning;
            wxLogWarning("%s", *warning);
        }
    }
}

// NoteBound has to come first: it carries over the old provenAt, so the new time is set after it,
// and ProvenOptimal needs the updated bound. The line claims the best tour is optimal only if its
// cost passes that test; otherwise it says just that the optimum is proven.
void RunOutput::Proven(const BoundFigures& figures, const GlobalState& state) {
    NoteBound(figures);
    const double now = clock_.Elapsed();
    record_.bound.provenAt = now;
    const bool bestIsIt = state.best && ProvenOptimal(state.best->cost, record_.bound);
    std::string line = Fixed("%8.2f s  ", now) + (bestIsIt ? ProvenOptimalText(record_.bound)
                                                           : std::string("optimum proven"));
    if (figures.optimum) line += ": " + CostText(*figures.optimum);
    line += " (proof " + Fixed("%.2f", figures.seconds) + " s, " + std::to_string(figures.nodes) +
            " nodes)";
    console_.Line(line);
}

// Needs state.best to be set, as it is read without a check; the callers come here only when the
// best has just improved. The tour file is merely marked as outdated, which keeps a burst of
// improvements from causing a write for each.
void RunOutput::Improved(const GlobalState& state, const std::string& source) {
    const double now = clock_.Elapsed();
    record_.bestAt = now;
    record_.bestOrigin = state.bestOrigin;
    const double cost = state.best->cost;
    record_.timeline.push_back(Improvement{now, cost, source});
    NoteConvergence(state);
    bestFileDirty_ = true;
    std::string line = Fixed("%8.2f s  new best ", now) + CostText(cost);
    const std::string gap = GapText(cost, GapReference(record_));
    if (!gap.empty()) line += " (" + gap + ")";
    console_.Line(line + "  by " + source);
}

// Records two curves at one moment, NaN standing for a tour not yet found. With the improver on, a
// search best of 105 and an overall best of 100 give the pair 105 and 100; with it off, both
// values are 105.
void RunOutput::NoteConvergence(const GlobalState& state) {
    const double search = state.searchBest ? state.searchBest->cost : kNoCost;
    const double improved =
        plan_.options.improve ? (state.best ? state.best->cost : kNoCost) : search;
    record_.convergence.push_back(ConvergencePoint{clock_.Elapsed(), search, improved});
}

void RunOutput::ShowStatus(bool force, const GlobalState& state, int workersAlive,
                           const std::vector<HostRecord>& hosts) {
    const double now = clock_.Elapsed();
    const double interval = console_.terminal() ? 0.25 : 5.0;
    if (!force && now - lastStatus_ < interval) return;
    // The rate covers the stretch since the last status shown: 40 more reports in 0.25 s make 160
    // per second. A forced call at the same instant keeps the former rate instead of dividing by
    // zero.
    if (now > lastStatus_) reportRate_ = (record_.reports - statusReports_) / (now - lastStatus_);
    lastStatus_ = now;
    statusReports_ = record_.reports;
    StatusFigures figures;
    figures.elapsed = now;
    if (state.best) figures.best = state.best->cost;
    figures.reference = GapReference(record_);
    figures.bound = record_.bound.lower;
    figures.proven = state.best && ProvenOptimal(state.best->cost, record_.bound);
    figures.exact = record_.bound.exact;
    figures.reports = record_.reports;
    figures.reportsPerSecond = reportRate_;
    figures.workersAlive = workersAlive;
    figures.workersWanted = record_.options.workers;
    // Whoever follows workers.log is at most one status line behind.
    workersLog_.Flush();
    if (hosts.size() > 1) {
        for (const HostRecord& h : hosts)
            figures.hosts.push_back(StatusFigures::Host{h.name, h.workersRunning, h.state});
    }
    console_.Status(StatusText(figures));
}

// True only the first time the loss is noted, which the caller uses to write run.json once more.
// Only a successful exit status is replaced, so an earlier, graver one survives.
bool RunOutput::NoteLostOutput() {
    if (console_.OutFailure().empty() || Incomplete(kStandardOutput)) return false;
    record_.incomplete.push_back(kStandardOutput);
    if (record_.exitStatus == kExitDone) record_.exitStatus = kExitIncomplete;
    return true;
}

// A run.json already listed as incomplete is not tried again.
void RunOutput::SummaryShown() {
    if (NoteLostOutput() && !Incomplete("run.json")) WriteRecord();
}

}  // namespace coordinator
