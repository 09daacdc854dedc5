#pragma once

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "coordinator/Console.h"
#include "coordinator/Fleet.h"
#include "coordinator/Merge.h"
#include "coordinator/PhaseClock.h"
#include "coordinator/RunClock.h"
#include "coordinator/RunPlan.h"
#include "coordinator/RunRecord.h"
#include "flight/FlightWriter.h"
#include "output/CostText.h"
#include "output/LineLog.h"
#include "tsp/CostMatrix.h"

namespace coordinator {

// What the run tells: the console lines and the status line, workers.log, the record of the run
// and the files it leaves (best.tour and run.json while it runs; run.json again, the pictures and
// the curve at the end). It is told what happened and never asks back. A results file that cannot
// be written is said once, at its first failure; the run goes on, and ends with kExitIncomplete.
class RunOutput {
public:
    RunOutput(const RunPlan& plan, Console& console, const RunClock& clock);
    virtual ~RunOutput();
    RunOutput(const RunOutput&) = delete;
    RunOutput& operator=(const RunOutput&) = delete;

    RunRecord& Record() { return record_; }
    // The stretch of the run since the last phase ended was phase name (the record's phases).
    void EndPhase(const char* name);
    Console& Out() { return console_; }

    // The run begins: its start time is taken, workers.log opened (the run goes on without it
    // when it cannot be written) and run.json written as the run stands, so that from here on a
    // killed run leaves it.
    void Begin();
    // A line for workers.log only.
    // A relay passes these lines on to the master's.
    virtual void LogWorkers(const std::string& line);
    // A line for workers.log, also told as a warning (or, not warn, with --verbose).
    virtual void Tell(const std::string& line, bool warn = true);
    // The run cannot go on: error on the console, the reason and status in the record.
    virtual void Fail(const std::string& error, const std::string& endReason, int status);

    // What the run is about to do: the instance, the workers and where they go.
    void Announce(const std::vector<HostRecord>& hosts);
    // A worker's output, pending its end of line (who: the worker as the log names it).
    void WorkerOutput(const std::string& who, std::string& pending, const std::string& text);

    // A report was taken from the message layer.
    void ReportTaken();
    // A report that could not be read, from who; shown on the console only when show.
    void Malformed(const std::string& who, const std::string& error, bool show);
    // What reading a valid report changed, at run time at; source names the reporting task.
    void Merged(const MergeEvents& events, double at, const GlobalState& state,
                const std::string& source);
    // A tour the improver or the proof made; improved when it became the best.
    void Made(Origin origin, bool improved, const GlobalState& state);
    // The bound and the proof as they stand now.
    void NoteBound(const BoundFigures& figures);
    // The proof has closed: the run says so.
    void Proven(const BoundFigures& figures, const GlobalState& state);

    // The status line, paced unless force.
    void ShowStatus(bool force, const GlobalState& state, int workersAlive,
                    const std::vector<HostRecord>& hosts);
    // Rewrites best.tour when the best changed and the last write is old enough.
    void WriteBestTourIfDue(const GlobalState& state);
    // Once per turn of the loop: keeps what a killed run leaves close to the moment it died.
    // workers.log and the flight record are flushed every second, run.json is rewritten every
    // few seconds as the run stands (no end reason yet).
    void KeepUp(const GlobalState& state, const Fleet& fleet, FlightWriter* flight);
    // run.json rewritten at once as the run stands, with its end still open.
    void WriteRunNow(const GlobalState& state, const Fleet& fleet, const FlightWriter* flight);
    // A results file (by name) could not be written in full: said once, and the run is
    // incomplete. line: what to say, naming the file and the reason.
    void FileFailed(const std::string& name, const std::string& line);
    // proof.json: the proven best tour proven again by branch and cut, in a form a short script
    // of its own checks (scripts/check-proof). Only on a symmetric matrix, and only when that
    // proof closes within CertifySeconds; told either way. goOn is asked between the proof's
    // steps, a few milliseconds apart: the caller keeps its files up there, and false (a stop
    // request) ends the proof at once, without proof.json.
    void WriteProof(const CostMatrix& m, const GlobalState& state,
                    const std::function<bool()>& goOn);
    // run.json, best.tour, the pictures and the curve; closes workers.log.
    void WriteOutputs(const GlobalState& state, const std::vector<HostRecord>& hosts,
                      const std::vector<WorkerRecord>& workers);
    // The summary has been shown: if standard output did not take it, or an earlier line, the
    // run is incomplete, and run.json, written before, says so too.
    void SummaryShown();
    // run.json once more, when it was written whole, for the phases after it (the daemon's halt).
    void WritePhases();

private:
    static constexpr double kNoCost = std::numeric_limits<double>::quiet_NaN();

    std::string Path(const char* name) const;
    void Improved(const GlobalState& state, const std::string& source);
    void NoteConvergence(const GlobalState& state);
    void WriteBestTour(const GlobalState& state);
    // run.json as the record stands, with the state, hosts and workers given: under way.
    void WriteRunSoFar(const GlobalState& state, const std::vector<HostRecord>& hosts,
                       const std::vector<WorkerRecord>& workers, const FlightWriter* flight);
    // Says a failure of the file once, however often it fails again.
    void TellFailure(const std::string& name, const std::string& line);
    bool Incomplete(const std::string& name) const;
    // Standard output failed: the run is incomplete. False when that was noted already.
    bool NoteLostOutput();
    // The final run.json, listed among the files when it is written whole.
    void WriteRecord();

    const RunPlan& plan_;
    Console& console_;
    const RunClock& clock_;
    PhaseClock phases_;
    RunRecord record_;
    LineLog workersLog_;
    std::vector<std::string> told_;  // files whose failure was said

    double flushed_ = 0;
    double runJsonWritten_ = 0;

    bool bestFileDirty_ = false;
    bool wholeWeights_ = true;  // every weight of the instance whole: its proof is exact
    double bestFileWritten_ = -1;
    double lastStatus_ = 0;
    long statusReports_ = 0;
    double reportRate_ = 0;
};

}  // namespace coordinator
