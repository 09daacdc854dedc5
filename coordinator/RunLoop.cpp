#include "coordinator/RunLoop.h"

#include <unistd.h>
#include <wx/log.h>

#include <algorithm>

#include "coordinator/EndRule.h"
#include "coordinator/ExitStatus.h"
#include "coordinator/StopSignals.h"
#include "exchange/PvmErrors.h"
#include "vm/ProcessorShare.h"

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

}  // namespace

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
        // The first workers all start before the end is looked for: a proof that closed while
        // the daemon was starting still leaves a run with its workers, as any other does.
        if (spawning_) {
            if (const std::optional<int> slot = active_->NextToStart()) {
                if (!active_->Start(*slot)) return true;
                continue;
            }
            spawning_ = false;
            output_.EndPhase("spawn");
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

}  // namespace coordinator
