#include "coordinator/Run.h"

#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "coordinator/EndRule.h"
#include "coordinator/HostSetup.h"
#include "coordinator/InstalledMatrix.h"
#include "coordinator/RunLoop.h"
#include "coordinator/StopSignals.h"

namespace coordinator {

int Run::Execute() {
    RunRecord& record = output_.Record();
    output_.EndPhase("rootBound");
    output_.Begin();
    output_.EndPhase("firstFiles");
    // The proof and the improver need no daemon: they work while it starts, which at a few dozen
    // cities is time enough for the proof to close before the first worker is spawned.
    desk_.StartImproving();
    const bool opened = Open();
    output_.EndPhase("daemon");
    if (!opened) {
        output_.WriteOutputs(desk_.State(), active_->Hosts(), active_->Records());
        return record.exitStatus;
    }
    // Set for each worker as it is started.
    VirtualMachine::Export("TABU48_INSTANCE");
    VirtualMachine::Export("TABU48_SEED");
    vm_.Configure();
    const bool hostsReady = fleet_.SetUp(plan_, [] { return StopSignals::Requests() > 0; });
    output_.EndPhase("hosts");
    // The run's figures count from the search's start, but --time holds for the whole run:
    // bringing hosts in and probing them may take seconds, and those come off the search's.
    record.setupSeconds = clock_.Elapsed();
    searchSeconds_ = std::max(0.0, plan_.options.seconds - record.setupSeconds);
    clock_.Restart();
    record.startedAtUnix =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    bool vmLost = false;
    if (hostsReady) {
        WarnIfCrowded();
        ChooseRelays();
        output_.NoteBound(Figures());
        // The seed, the hosts and the workers' places are known: a run killed from here on
        // leaves them, before the start line is shown.
        output_.WriteRunNow(desk_.State(), *active_, nullptr);
        output_.Announce(active_->Hosts());
        OpenFlight();
        desk_.EncodeReply();
        output_.EndPhase("startLine");
        vmLost = !Loop();
        output_.EndPhase("search");
        // The workers go first: on a crowded machine the improver's thread, at its low priority,
        // may wait long for the processor it needs to see that it is to stop.
        Stop();
        output_.EndPhase("workersEnd");
        desk_.StopImproving();
        output_.EndPhase("improverEnd");
        CloseFlight();
        output_.EndPhase("flightRecord");
    }
    if (vmLost) record.exitStatus = kExitVirtualMachine;
    if (!desk_.State().best && record.exitStatus == kExitDone) record.exitStatus = kExitNoTour;
    if (StopSignals::Requests() >= 2) record.exitStatus = kExitAtOnce;
    output_.NoteBound(Figures());
    // run.json is kept up while branch and cut proves the best again, from its start: a run
    // killed during that proof leaves every worker's record for replay. A stop request ends the
    // proof at once: the run ends within the time it promises.
    output_.WriteRunNow(desk_.State(), *active_, nullptr);
    output_.WriteProof(*SharedInstalledMatrix(), desk_.State(), [this] {
        output_.KeepUp(desk_.State(), *active_, nullptr);
        return StopSignals::Requests() == 0;
    });
    output_.EndPhase("proofAfter");
    if (relays_) record.relays = relays_->RelayRecords();
    output_.WriteOutputs(desk_.State(), active_->Hosts(), active_->Records());
    output_.Out().Summary(SummaryText(record) + EndNote(NoteFacts()));
    output_.SummaryShown();
    output_.EndPhase("summary");
    // Leaving can hang on a direct route to a host that is gone; everything is written by now.
    StopSignals::ArmLeaving(record.exitStatus);
    vm_.Close();
    StopSignals::Disarm();
    StopSignals::SetDaemon(0);
    output_.EndPhase("halt");
    output_.WritePhases();
    return record.exitStatus;
}

// Joins or starts the virtual machine; false (told, and the record says why) when neither works.
bool Run::Open() {
    std::string error;
    if (!OpenVirtualMachine(vm_, plan_, error)) {
        // The stop may be what cut the daemon's start short: it is a stop, not a failure.
        if (vm_.StartFailed() && StopSignals::Requests() > 0) {
            const std::string reason = StopReason(StopSignals::Last());
            output_.Fail("tabu48: " + reason + " while the PVM daemon was starting; no search ran",
                         reason, kExitNoTour);
            return false;
        }
        output_.Fail("tabu48: " + error, "virtual machine failure: " + error, kExitVirtualMachine);
        return false;
    }
    if (vm_.StartedDaemon()) StopSignals::SetDaemon(DaemonPid());
    return true;
}

void Run::ChooseRelays() {
    int inUse = 0;
    for (const HostRecord& h : fleet_.Hosts()) inUse += h.state == HostState::InUse;
    const int workers = output_.Record().options.workers;
    const int relays = RelaysFor(plan_.options.relays, inUse, workers);
    if (plan_.options.relays > relays)
        wxLogWarning(
            "--relays %d: %d workers keep only %d %s busy (each relay keeps at least "
            "one); using %d",
            plan_.options.relays, workers, relays, relays == 1 ? "relay" : "relays", relays);
    if (relays == 0) return;
    relays_ = std::make_unique<RelayFleet>(vm_, output_, clock_);
    relays_->SetUp(plan_, fleet_.Hosts(), workers, relays);
    active_ = relays_.get();
}

// Without a flight record the run goes on: it only cannot be replayed.
void Run::OpenFlight() {
    if (!plan_.options.record) return;
    flightWriter_ = std::make_unique<FlightWriter>(plan_.outDir + "/" + kFlightFile);
    if (!flightWriter_->Ok()) {
        output_.FileFailed(kFlightFile, "no flight record: " + flightWriter_->Error());
        flightWriter_.reset();
        return;
    }
    // With relays, the records come from them; the summaries answered here are not recorded.
    if (relays_) {
        relays_->GatherFlightInto(flightWriter_.get());
        return;
    }
    desk_.WriteFlightTo(flightWriter_.get());
    active_->WriteFlightTo(flightWriter_.get());
}

void Run::CloseFlight() {
    if (!flightWriter_) return;
    desk_.WriteFlightTo(nullptr);
    active_->WriteFlightTo(nullptr);
    if (relays_) relays_->GatherFlightInto(nullptr);
    if (!flightWriter_->Close()) output_.FileFailed(kFlightFile, flightWriter_->Error());
    output_.Record().flightBytes = flightWriter_->BytesWritten();
    flightWriter_.reset();
}

int ExecuteRun(const RunPlan& plan, Console& console, RunRecord* finished) {
    Run run(plan, console);
    const int status = run.Execute();
    if (finished != nullptr) *finished = run.Record();
    return status;
}

}  // namespace coordinator
