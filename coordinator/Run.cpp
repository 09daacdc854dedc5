#include "coordinator/Run.h"

#include <unistd.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "coordinator/EndRule.h"
#include "coordinator/HostSetup.h"
#include "coordinator/ImprovementThread.h"
#include "coordinator/InstalledMatrix.h"
#include "coordinator/RelayFleet.h"
#include "coordinator/ReportDesk.h"
#include "coordinator/RunClock.h"
#include "coordinator/RunOutput.h"
#include "coordinator/StopSignals.h"
#include "coordinator/WorkerFleet.h"
#include "exchange/PvmErrors.h"
#include "flight/FlightWriter.h"
#include "vm/ProcessorShare.h"
#include "vm/VirtualMachine.h"

namespace coordinator {

namespace {

// Messages taken in one go before the reports among them are read.
constexpr int kMostAnsweredAtOnce = 64;

// How long a tour the improver or the proof made may wait for the desk while no message comes.
constexpr double kMadeTourWait = 0.002;

// How long the workers get to end after being told to, before the daemon is left,
constexpr double kEndWait = 2.0;
// but no longer than this past the time limit, the rest of the end (the results, the daemon's
// halt) fitting in the second after it,
constexpr double kEndSlack = 1.0;
// and, at the limit, still this long: a worker that ends in time leaves no warning.
constexpr double kLeastEndWait = 0.25;

// The run's loop over its rooms: the fleet keeps the workers, the desk answers and reads their
// reports, the reporter tells what happened. A report's bytes go from the virtual machine to the
// desk, whose events reach the fleet and the reporter; nothing calls back up.
class Run {
public:
    Run(const RunPlan& plan, Console& console)
        : plan_(plan),
          output_(plan, console, clock_),
          fleet_(vm_, output_, clock_),
          desk_(plan.options.elite,
                std::make_unique<ImprovementThread>(InstalledMatrix(), Settings(plan.options)),
                clock_, DeskEvents()) {}

    int Execute();
    const RunRecord& Record() { return output_.Record(); }

private:
    ReportDesk::Events DeskEvents() {
        ReportDesk::Events events;
        // With relays, the reports here are their summaries; the relays count their workers'.
        events.taken = [this] {
            if (!relays_) output_.ReportTaken();
        };
        events.read = [this](const ReportDesk::Read& read, const GlobalState& state) {
            const Fleet::Sender sender = active_->Reported(read.source, read.valid, read.ownBest);
            if (!read.valid)
                output_.Malformed(sender.name, read.error, sender.showMalformed);
            else
                output_.Merged(read.events, read.at, state, sender.name);
        };
        events.made = [this](Origin origin, bool improved, const GlobalState& state) {
            output_.Made(origin, improved, state);
        };
        events.proven = [this](const GlobalState& state) { output_.Proven(Figures(), state); };
        return events;
    }

    static ImprovementSettings Settings(const Options& options) {
        ImprovementSettings settings;
        settings.improve = options.improve;
        settings.proveSeconds = options.proveSeconds;
        settings.nice = options.improverNice;
        return settings;
    }

    BoundFigures Figures() const {
        const ImprovementFigures& improving = desk_.Improving();
        BoundFigures figures;
        figures.lower = improving.lower;
        figures.proven = improving.proven;
        figures.optimum = improving.optimum;
        figures.seconds = improving.proofSeconds;
        figures.nodes = improving.nodes;
        figures.proofOn = improving.proofOn;
        figures.improverSeconds = improving.spent;
        return figures;
    }

    EndFacts Facts(const GlobalState& state) const;
    EndNoteFacts NoteFacts();
    // Processors of the hosts that take workers.
    int ProcessorsInUse() const;
    void WarnIfCrowded();

    bool Open();
    // Relays take over from the flat fleet when the run has them.
    void ChooseRelays();
    void OpenFlight();
    void CloseFlight();
    bool Loop();
    void Dispatch(const Message& message);
    void Stop();

    const RunPlan& plan_;
    RunClock clock_;
    VirtualMachine vm_;
    RunOutput output_;
    WorkerFleet fleet_;
    std::unique_ptr<RelayFleet> relays_;
    Fleet* active_ = &fleet_;
    ReportDesk desk_;
    std::unique_ptr<FlightWriter> flightWriter_;
    double searchSeconds_ = 0;  // --time less the setup: when the search's clock says stop
};

int Run::Execute() {
    RunRecord& record = output_.Record();
    output_.Begin();
    if (!Open()) {
        output_.WriteOutputs(desk_.State(), active_->Hosts(), active_->Records());
        return record.exitStatus;
    }
    // Set for each worker as it is started.
    VirtualMachine::Export("TABU48_INSTANCE");
    VirtualMachine::Export("TABU48_SEED");
    vm_.Configure();
    const bool hostsReady = fleet_.SetUp(plan_, [] { return StopSignals::Requests() > 0; });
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
        desk_.StartImproving();
        vmLost = !Loop();
        // The workers go first: on a crowded machine the improver's thread, at its low priority,
        // may wait long for the processor it needs to see that it is to stop.
        Stop();
        desk_.StopImproving();
        CloseFlight();
    }
    if (vmLost) record.exitStatus = kExitVirtualMachine;
    if (!desk_.State().best && record.exitStatus == kExitDone) record.exitStatus = kExitNoTour;
    if (StopSignals::Requests() >= 2) record.exitStatus = kExitAtOnce;
    output_.NoteBound(Figures());
    // run.json is kept up while branch and cut proves the best again, from its start: a run
    // killed during that proof leaves every worker's record for replay. A stop request ends the
    // proof at once: the run ends within the time it promises.
    output_.WriteRunNow(desk_.State(), *active_, nullptr);
    output_.WriteProof(InstalledMatrix(), desk_.State(), [this] {
        output_.KeepUp(desk_.State(), *active_, nullptr);
        return StopSignals::Requests() == 0;
    });
    if (relays_) record.relays = relays_->RelayRecords();
    output_.WriteOutputs(desk_.State(), active_->Hosts(), active_->Records());
    output_.Out().Summary(SummaryText(record) + EndNote(NoteFacts()));
    output_.SummaryShown();
    // Leaving can hang on a direct route to a host that is gone; everything is written by now.
    StopSignals::ArmLeaving(record.exitStatus);
    vm_.Close();
    StopSignals::Disarm();
    StopSignals::SetDaemon(0);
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

// The run itself; false when the virtual machine was lost.
bool Run::Loop() {
    RunRecord& record = output_.Record();
    for (;;) {
        if (StopSignals::Requests() > 0) {
            record.endReason = StopReason(StopSignals::Last());
            return true;
        }
        const double now = clock_.Elapsed();
        if (now >= searchSeconds_) {
            record.endReason = "time limit";
            return true;
        }
        const GlobalState& state = desk_.State();
        // Once the known optimum is reached, only the proof's verdict is awaited: the improver
        // pauses.
        desk_.TakeMade(AwaitsProof(Facts(state)));
        output_.NoteBound(Figures());
        if (const std::optional<std::string> reason = EndReason(Facts(state))) {
            record.endReason = *reason;
            return true;
        }
        if (const std::optional<int> slot = active_->NextToStart()) {
            if (!active_->Start(*slot)) return true;
            continue;
        }
        if (active_->InService() == 0) {
            record.endReason = "no workers left";
            record.exitStatus = kExitVirtualMachine;
            return true;
        }
        if (const std::optional<double> allowed = active_->NoneReportedWithin(now)) {
            output_.Fail("tabu48: no worker has reported within " + Fixed("%.0f", *allowed) + " s",
                         "no worker reported", kExitVirtualMachine);
            return true;
        }
        active_->Tick(now);
        if (desk_.ReplyStale() && (desk_.ReplyOverdue(now) || !vm_.Pending())) desk_.EncodeReply();
        output_.WriteBestTourIfDue(state);
        output_.KeepUp(state, *active_, flightWriter_.get());
        output_.ShowStatus(false, state, active_->Running(), active_->Hosts());

        // Wake for the status line, a worker waiting to start, the end of the run, and the tours
        // of the improver and the proof while they work.
        double wait = std::min(
            {0.25, searchSeconds_ - now, active_->Running() < active_->InService() ? 0.05 : 0.25});
        if (desk_.Improving().working) wait = std::min(wait, kMadeTourWait);
        Message message = vm_.Receive(std::max(wait, 0.001));
        if (message.kind == Message::Kind::None) continue;
        // Whatever else has come in meanwhile is taken too, so that every waiting worker gets
        // its reply before any report is read.
        for (int more = 0; message.kind != Message::Kind::None; ++more) {
            if (message.kind == Message::Kind::Failure) {
                desk_.DigestWaiting();
                if (StopSignals::Requests() > 0) break;  // a signal cut the wait short
                output_.Out().Error("tabu48: lost the PVM daemon (" + PvmErrorText(message.status) +
                                    ")");
                record.endReason = "virtual machine lost";
                return false;
            }
            Dispatch(message);
            if (more == kMostAnsweredAtOnce) break;
            message = vm_.Receive(0);
        }
        desk_.DigestWaiting();
    }
}

EndFacts Run::Facts(const GlobalState& state) const {
    EndFacts facts;
    facts.targetGiven = plan_.options.targetGiven;
    facts.target = plan_.target;
    if (state.best) facts.best = state.best->cost;
    facts.optimum = desk_.Improving().optimum;
    facts.proving = desk_.Improving().proving;
    return facts;
}

EndNoteFacts Run::NoteFacts() {
    const RunRecord& record = output_.Record();
    EndNoteFacts facts;
    facts.anyTour = desk_.State().best.has_value();
    facts.endReason = record.endReason;
    facts.reports = record.reports;
    facts.workers = record.options.workers;
    facts.processors = ProcessorsInUse();
    facts.seconds = plan_.options.seconds;
    facts.setupSeconds = record.setupSeconds;
    return facts;
}

int Run::ProcessorsInUse() const {
    int processors = 0;
    for (const HostRecord& h : fleet_.Hosts())
        if (h.state == HostState::InUse) processors += h.processors.value_or(1);
    return processors;
}

void Run::WarnIfCrowded() {
    if (const std::optional<std::string> warning =
            CrowdingWarning(output_.Record().options.workers, ProcessorsInUse()))
        wxLogWarning("%s", *warning);
}

void Run::Dispatch(const Message& message) {
    switch (message.kind) {
        case Message::Kind::Report:
            active_->Heard(message.source);
            desk_.Answer(message.source, vm_, active_->IndexOf(message.source));
            break;
        case Message::Kind::ExitNotice:
            // The reports a worker sent before it ended are recorded before its end is.
            desk_.DigestWaiting();
            active_->OnExit(message.task);
            break;
        case Message::Kind::HostDeleted:
            desk_.DigestWaiting();
            active_->OnHostDeleted(message.task);
            break;
        case Message::Kind::Output:
            active_->OnOutput(message.task, message.text);
            break;
        case Message::Kind::Other:
            if (active_->OnOther(message)) break;
            [[fallthrough]];
        case Message::Kind::Probe:
            wxLogVerbose("ignored a message with tag %d from %s", message.tag,
                         TidText(message.source));
            break;
        case Message::Kind::None:
        case Message::Kind::Failure:
            break;
    }
}

// Ends every worker; the run's figures are taken first, while the workers still exist.
void Run::Stop() {
    output_.Out().ClearStatus();
    output_.Record().coordinatorShare = ProcessorShare(getpid());
    active_->BeginStop();
    // The notices confirm the workers are gone; reports still in flight are not answered. The
    // wait fits the time limit: a worker that has not confirmed by then is killed.
    const double started = clock_.Elapsed();
    const double deadline =
        std::min(started + kEndWait, std::max(started + kLeastEndWait, searchSeconds_ + kEndSlack));
    while (!active_->AllEnded() && StopSignals::Requests() < 2) {
        const double left = deadline - clock_.Elapsed();
        if (left <= 0) break;
        const Message message = vm_.Receive(std::min(left, 0.1));
        if (message.kind == Message::Kind::ExitNotice)
            active_->OnExit(message.task);
        else if (message.kind == Message::Kind::Output)
            active_->OnOutput(message.task, message.text);
        else if (message.kind == Message::Kind::Other)
            active_->OnOther(message);
        else if (message.kind == Message::Kind::Failure && StopSignals::Requests() == 0)
            break;
    }
    const double now = clock_.Elapsed();
    active_->FinishStop(now);
    output_.Record().seconds = now;
}

}  // namespace

int ExecuteRun(const RunPlan& plan, Console& console, RunRecord* finished) {
    Run run(plan, console);
    const int status = run.Execute();
    if (finished != nullptr) *finished = run.Record();
    return status;
}

}  // namespace coordinator
