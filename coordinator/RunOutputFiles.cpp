/*
 * Keeps the results folder current during a run and completes it at the end, with record_ and
 * clock_ shared by both stages. While the search goes, KeepUp and WriteBestTourIfDue renew
 * run.json, the logs and best.tour at bounded intervals. At the end WriteOutputs puts the closing
 * figures into record_, writes the results, lists those that are there and whole, and writes
 * run.json last so that it can name the others. WriteProof has to run before it, or proof.json
 * misses that list. WritePhases can write run.json once more afterwards.
 */
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>

#include "coordinator/ExitStatus.h"
#include "coordinator/InstalledMatrix.h"
#include "coordinator/RunOutput.h"
#include "cuts/ProofCertificate.h"
#include "output/Pictures.h"
#include "output/ResultsFolder.h"
#include "output/TourFile.h"

// What RunOutput keeps in the results folder while the run goes and writes there at its end.

namespace coordinator {

namespace {

// The best tour file is rewritten at most this often while improvements pour in.
constexpr double kTourFileInterval = 0.25;
// What a killed run leaves: workers.log and the flight record at most this old,
constexpr double kFlushInterval = 1.0;
// and run.json at most this old.
constexpr double kRunJsonInterval = 2.0;

}  // namespace

void RunOutput::WriteBestTourIfDue(const GlobalState& state) {
    // An improvement inside the interval stays marked and waits: after a write at 10.00 s, one
    // found at 10.10 s goes out with the first call at 10.25 s or later.
    if (bestFileDirty_ && clock_.Elapsed() - bestFileWritten_ >= kTourFileInterval)
        WriteBestTour(state);
}

void RunOutput::WriteBestTour(const GlobalState& state) {
    // Flag and time are set before the write, so a failed write is not tried again on every call
    // but only once the flag is set anew.
    bestFileDirty_ = false;
    bestFileWritten_ = clock_.Elapsed();
    if (!state.best) return;
    std::string error;
    if (!WriteTourFile(Path("best.tour"), record_.instanceName, state.best->order, state.best->cost,
                       error))
        TellFailure("best.tour", error);  // the final write decides whether the file is whole
}

void RunOutput::KeepUp(const GlobalState& state, const Fleet& fleet, FlightWriter* flight) {
    const double now = clock_.Elapsed();
    if (now - flushed_ >= kFlushInterval) {
        flushed_ = now;
        workersLog_.Flush();
        if (flight != nullptr) flight->Flush();
    }
    // Both failure checks stand outside the interval, so an error met between two flushes is told
    // at the next call and not up to a second later.
    if (workersLog_.Failed()) TellFailure("workers.log", workersLog_.Error());
    if (flight != nullptr && !flight->Ok()) TellFailure(kFlightFile, flight->Error());
    if (now - runJsonWritten_ >= kRunJsonInterval) WriteRunNow(state, fleet, flight);
}

void RunOutput::WriteRunNow(const GlobalState& state, const Fleet& fleet,
                            const FlightWriter* flight) {
    WriteRunSoFar(state, fleet.Hosts(), fleet.Records(), flight);
}

void RunOutput::WriteRunSoFar(const GlobalState& state, const std::vector<HostRecord>& hosts,
                              const std::vector<WorkerRecord>& workers,
                              const FlightWriter* flight) {
    runJsonWritten_ = clock_.Elapsed();
    // Filled in on a copy: WriteOutputs appends its workers to record_.workers, so workers stored
    // in record_ here would be listed twice in the end.
    RunRecord soFar = record_;
    soFar.underWay = true;
    // After the search (record_.seconds set) its length stays what it was.
    if (soFar.seconds == 0) soFar.seconds = runJsonWritten_;
    soFar.searchBest = state.searchBest;
    soFar.best = state.best;
    soFar.hosts = hosts;
    soFar.workers = workers;
    if (flight != nullptr && flight->Ok()) soFar.flightBytes = flight->BytesWritten();
    std::string error;
    if (!WriteFileAtomically(Path("run.json"), RunJson(soFar).dump(2) + "\n", error))
        TellFailure("run.json", error);  // the final write decides whether the file is whole
}

void RunOutput::WriteProof(const CostMatrix& m, const GlobalState& state,
                           const std::function<bool()>& goOn) {
    // Without a tour, with a tour not proven optimal or with asymmetric costs there is nothing to
    // certify, and that passes without a message; the later ways out each tell why.
    if (!state.best || !ProvenOptimal(state.best->cost, record_.bound) || !m.Symmetric()) return;
    if (m.Size() > kMostCutCities) {
        Tell("no proof.json: branch and cut, which writes it, takes at most " +
             std::to_string(kMostCutCities) + " cities");
        return;
    }
    const double seconds = CertifySeconds(m.Size());
    bool stopped = false;
    // Latches: once goOn has said no it is not asked again. The flag also tells a stopped run from
    // one out of time, since either can end without a certificate.
    const auto stepOn = [&] {
        stopped = stopped || !goOn();
        return !stopped;
    };
    // Asked once beforehand, so that a run already stopped does not start branch and cut at all.
    const std::optional<ProofCertificate> certificate =
        stepOn() ? CertifyOptimum(m, CycleFromOrder(state.best->order), seconds, stepOn)
                 : std::nullopt;
    // Tested before the certificate, so one that came back although goOn had said no is dropped as
    // well.
    if (stopped) {
        Tell(
            "no proof.json: the run was stopped before branch and cut had proven the best tour "
            "again");
        return;
    }
    if (!certificate) {
        Tell("no proof.json: branch and cut did not prove the best tour again within " +
             std::to_string(static_cast<int>(seconds)) + " s");
        return;
    }
    std::string error;
    if (!WriteFileAtomically(Path("proof.json"), certificate->json.dump() + "\n", error)) {
        FileFailed("proof.json", error);
        return;
    }
    wxLogVerbose("proof.json: proven again by branch and cut in %.2f s, %ld nodes",
                 certificate->seconds, certificate->nodes);
}

void RunOutput::WriteOutputs(const GlobalState& state, const std::vector<HostRecord>& hosts,
                             const std::vector<WorkerRecord>& workers) {
    record_.endedAt = NowIso();
    // A length set when the search ended stays: if that was 60 s and the proof took 5 s more, the
    // record still says 60.
    if (record_.seconds == 0) record_.seconds = clock_.Elapsed();
    record_.searchBest = state.searchBest;
    record_.best = state.best;
    record_.hosts = hosts;
    // Hosts are replaced above but workers are appended to those already in record_, so a second
    // call would list these twice.
    for (const WorkerRecord& w : workers) record_.workers.push_back(w);
    std::string error;
    // The write is an argument of this call and so runs before the body; error then holds the
    // message of that very write.
    auto write = [&](const char* name, bool ok) {
        if (!ok) FileFailed(name, error);
    };
    if (state.best)
        write("best.tour", WriteTourFile(Path("best.tour"), record_.instanceName, state.best->order,
                                         state.best->cost, error));
    write("convergence.csv",
          WriteConvergenceCsv(Path("convergence.csv"), record_.convergence, error));
    if (workersLog_.IsOpen() && !workersLog_.Close())
        FileFailed("workers.log", workersLog_.Error());
    EndPhase("lastFiles");
    if (state.best)
        write("tour.svg", WriteTourSvg(Path("tour.svg"), plan_.instance, state.best->order,
                                       state.best->cost, error));
    write("convergence.svg", WriteConvergenceSvg(Path("convergence.svg"), record_.convergence,
                                                 plan_.target.value_or(0), error,
                                                 record_.bound.lower.value_or(kNoCost),
                                                 clock_.Elapsed(), record_.boundSteps));
    EndPhase("pictures");
    // The summary names only what is there and whole: a run that found no tour has no best.tour,
    // and a file cut short by a full disk is not one of the results.
    record_.files.clear();
    // run.json is not in this list because WriteRecord adds it itself.
    for (const char* name : {"best.tour", "convergence.csv", "tour.svg", "convergence.svg",
                             "workers.log", "instance.tsp", "flight.rec", "proof.json"}) {
        if (wxFileName::FileExists(Path(name)) && !Incomplete(name)) record_.files.push_back(name);
    }
    NoteLostOutput();
    // Only a run that otherwise went well is lowered to incomplete; any other status says more and
    // stays. It has to be settled before WriteRecord puts the record on disk.
    if (!record_.incomplete.empty() && record_.exitStatus == kExitDone)
        record_.exitStatus = kExitIncomplete;
    WriteRecord();
    EndPhase("runJson");
}

void RunOutput::WritePhases() {
    // run.json is in the list only if its last write succeeded, so a failed one is not tried again
    // here.
    if (std::find(record_.files.begin(), record_.files.end(), "run.json") != record_.files.end())
        WriteRecord();
}

void RunOutput::WriteRecord() {
    std::string error;
    // The name goes in before the text is made, so run.json lists itself, and a second call does
    // not add it twice. If the write fails the name comes out again, and the summary does not
    // claim the file.
    if (std::find(record_.files.begin(), record_.files.end(), "run.json") == record_.files.end())
        record_.files.push_back("run.json");
    if (!WriteFileAtomically(Path("run.json"), RunJson(record_).dump(2) + "\n", error)) {
        record_.files.erase(std::find(record_.files.begin(), record_.files.end(), "run.json"));
        FileFailed("run.json", error);
        if (record_.exitStatus == kExitDone) record_.exitStatus = kExitIncomplete;
    }
}

}  // namespace coordinator
