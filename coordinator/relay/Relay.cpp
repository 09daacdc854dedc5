/*
 * Runs a group of workers on one host for a master task, answers their reports here and sends the
 * master only summaries, figures and log lines. Execute joins PVM, sets up the fleet and loops:
 * fill slots, check that the workers are alive, send what is due, then take messages. Dispatch
 * hands reports to the fleet and the desk, and takes the master's state, seeds and stop order.
 * What the desk reads comes back through its events, which update the workers' records and mark
 * when a summary is due. Once PVM is joined, every way out of the loop goes through Stop.
 */
#include "coordinator/relay/Relay.h"

#include <unistd.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <cstdlib>
#include <deque>
#include <memory>

#include "coordinator/Console.h"
#include "coordinator/RelayFlight.h"
#include "coordinator/RelayLink.h"
#include "coordinator/ReportDesk.h"
#include "coordinator/RunClock.h"
#include "coordinator/RunOutput.h"
#include "coordinator/WorkerFleet.h"
#include "vm/VirtualMachine.h"

namespace coordinator {

namespace {

// A summary goes to the master at most this often, and at least this often.
constexpr double kSummaryInterval = 0.01;
constexpr double kQuietSummaryInterval = 1.0;
// The workers' figures go to the master this often.
constexpr double kFiguresInterval = 0.25;
// How long the workers get to end when the run ends.
constexpr double kEndWait = 2.0;
constexpr int kMostAnsweredAtOnce = 64;

// The relay's lines go to the master, which writes them into workers.log and on its console.
class RelayOutput : public RunOutput {
public:
    RelayOutput(const RunPlan& plan, Console& console, const RunClock& clock, int master)
        : RunOutput(plan, console, clock), master_(master) {}

    void LogWorkers(const std::string& line) override {
        SendRelayLine(master_, RelayLine::Log, line);
    }
    void Tell(const std::string& line, bool warn = true) override {
        SendRelayLine(master_, warn ? RelayLine::Warn : RelayLine::Verbose, line);
    }
    // The master gets the text, while the reason and status stay in this process's own record.
    void Fail(const std::string& error, const std::string& endReason, int status) override {
        SendRelayLine(master_, RelayLine::WarningOnly, error);
        Record().endReason = endReason;
        Record().exitStatus = status;
    }

private:
    int master_;
};

// Warnings and errors reach the master's console; the rest is the relay's own business.
class RelayLog : public wxLog {
public:
    explicit RelayLog(int master) : master_(master) {}

protected:
    // In wxWidgets a lower level is more serious, so this passes fatal errors, errors and warnings
    // and drops messages, info and debug output.
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        if (level <= wxLOG_Warning)
            SendRelayLine(master_, RelayLine::WarningOnly, msg.ToStdString());
    }

private:
    int master_;
};

class Relay {
public:
    Relay(const RelayArgs& args, int master)
        : args_(args),
          master_(master),
          console_(Console::Level::Quiet, false),
          plan_(Plan(args)),
          output_(plan_, console_, clock_, master),
          fleet_(vm_, output_, clock_),
          desk_(args.elite, nullptr, clock_, DeskEvents()),
          flight_([this](int worker) { return fleet_.TidAt(worker); }),
          seeds_(args.seeds.begin(), args.seeds.end()) {
        clock_.StartAt(args.clock);
    }

    int Execute();

private:
    // Static because it runs while the members are still being built. Both instance paths get the
    // same value, the one this process was started with, since the fleet has no other host.
    static RunPlan Plan(const RelayArgs& args) {
        RunPlan plan;
        plan.options.workers = args.workers;
        plan.options.workersGiven = true;
        plan.options.elite = args.elite;
        plan.workerPath = args.worker;
        const char* instance = std::getenv("TABU48_INSTANCE");
        plan.instanceSnapshot = plan.instanceExport = instance != nullptr ? instance : "";
        const long processors = sysconf(_SC_NPROCESSORS_ONLN);
        // sysconf gives -1 when it cannot tell; the relay then counts one processor.
        plan.localProcessors = processors > 0 ? static_cast<int>(processors) : 1;
        return plan;
    }

    // Every report taken is counted, but a malformed one returns early and so can neither make a
    // summary due nor change who holds the best tour.
    ReportDesk::Events DeskEvents() {
        ReportDesk::Events events;
        events.taken = [this] { ++reports_; };
        events.read = [this](const ReportDesk::Read& read, const GlobalState&) {
            const Fleet::Sender sender = fleet_.Reported(read.source, read.valid, read.ownBest);
            if (!read.valid) {
                output_.Malformed(sender.name, read.error, sender.showMalformed);
                return;
            }
            if (read.events.ChangesReply()) changed_ = true;
            if (read.events.bestImproved) bestBy_ = sender.name;
        };
        return events;
    }

    std::optional<std::uint32_t> NextSeed() {
        if (seeds_.empty()) return std::nullopt;
        const std::uint32_t seed = seeds_.front();
        seeds_.pop_front();
        return seed;
    }
    // One request is open at a time; seedsAsked_ is cleared when seeds arrive. With 4 workers it
    // asks for 8 as soon as fewer than 4 are left, so that replacements seldom have to wait for
    // the master.
    void AskForSeeds() {
        if (seedsAsked_ || static_cast<int>(seeds_.size()) >= args_.workers) return;
        seedsAsked_ = true;
        SendRelaySeedsWanted(master_, std::max(args_.workers, 1) * 2);
    }

    void SendSummaryIfDue(double now);
    void SendFigures();
    void Dispatch(const Message& message);
    void Stop();

    // Members are built in this order: output_ takes plan_, console_ and clock_, and fleet_ takes
    // vm_, output_ and clock_, so these have to stay above them.
    RelayArgs args_;
    int master_;
    RunClock clock_;
    VirtualMachine vm_;
    Console console_;
    RunPlan plan_;
    RelayOutput output_;
    WorkerFleet fleet_;
    ReportDesk desk_;
    RelayFlightLog flight_;
    std::deque<std::uint32_t> seeds_;
    bool seedsAsked_ = false;
    long reports_ = 0;
    long summaries_ = 0;
    bool changed_ = false;
    // With -1 the first summary is due as soon as a best tour is known, and the first figures on
    // the first pass, since at time 0 a full second already seems to have gone by.
    double lastSummary_ = -1;
    double lastFigures_ = -1;
    std::string bestBy_, bestByTold_;
    bool stop_ = false;
    Payload adopted_;
    // Shared by outgoing summaries and the master's incoming answers, so its content lasts only
    // until the next of either.
    std::vector<char> bytes_;
};

void Relay::SendSummaryIfDue(double now) {
    const GlobalState& state = desk_.State();
    if (!state.best) return;
    const double since = now - lastSummary_;
    // A change 0.004 s after the last summary waits, one after 0.02 s goes out. Without a change,
    // nothing is sent until a full second has passed.
    if (!(changed_ && since >= kSummaryInterval) && since < kQuietSummaryInterval) return;
    // The name goes ahead of the summary. PVM keeps messages between two tasks in order, so the
    // master knows whose tour it is when the tour arrives.
    if (bestBy_ != bestByTold_) {
        SendRelayBestBy(master_, bestBy_);
        bestByTold_ = bestBy_;
    }
    wxMemoryOutputStream stream;
    EncodePayload(ReplyFor(state), stream);
    bytes_.resize(stream.GetSize());
    if (!bytes_.empty()) stream.CopyTo(bytes_.data(), bytes_.size());
    vm_.Reply(master_, bytes_);
    ++summaries_;
    changed_ = false;
    lastSummary_ = now;
}

// Sends the records of all workers, ended ones too, not just what changed since the last time.
void Relay::SendFigures() {
    SendRelayFigures(master_, reports_, summaries_, fleet_.Records());
    // After the figures, so that the master knows every worker the records name.
    if (!flight_.Empty()) SendRelayFlight(master_, flight_.Take());
    lastFigures_ = clock_.Elapsed();
}

void Relay::Dispatch(const Message& message) {
    switch (message.kind) {
        case Message::Kind::Report:
            if (message.source == master_) {
                // The master's answer to a summary: the whole run's state.
                std::string error;
                wxString why;
                // The state is adopted only when the payload was both fetched and decoded;
                // otherwise the desk keeps what it has.
                if (vm_.TakePayload(bytes_, error) &&
                    DecodePayload(bytes_.data(), bytes_.size(), adopted_, why))
                    desk_.Adopt(adopted_);
                break;
            }
            // The deadline is renewed before the answer goes out. A sender that is not a worker is
            // answered too, with index -1.
            fleet_.Heard(message.source);
            desk_.Answer(message.source, vm_, fleet_.IndexOf(message.source));
            break;
        case Message::Kind::ExitNotice:
            if (message.task == master_) {
                stop_ = true;
                break;
            }
            // Reports still waiting are read first, so that the ended worker's record has them
            // before OnExit closes it.
            desk_.DigestWaiting();
            fleet_.OnExit(message.task);
            SendFigures();
            break;
        case Message::Kind::Other:
            if (message.tag == kRelayTag && message.source == master_) {
                RelayMessage said;
                if (!TakeRelayMessage(said)) break;
                if (said.kind == RelayKind::Stop) stop_ = true;
                if (said.kind == RelayKind::Seeds) {
                    // New seeds go behind those left over, and the relay may then ask again.
                    seeds_.insert(seeds_.end(), said.seeds.begin(), said.seeds.end());
                    seedsAsked_ = false;
                }
            }
            break;
        default:
            break;
    }
}

// Returns 0 after a stop order, the master's end or a failed receive, and 3 when PVM cannot be
// joined or the relay can no longer keep workers going.
int Relay::Execute() {
    std::string error;
    if (!vm_.Join(error)) return 3;
    // PVM passes on the values of exported variables at each spawn, so naming them once is enough;
    // Start sets the values.
    VirtualMachine::Export("TABU48_INSTANCE");
    VirtualMachine::Export("TABU48_SEED");
    // The workers' output goes straight to the master, which labels it.
    vm_.Configure(master_);
    vm_.Watch(master_);
    // Stays empty if PVM lists no host matching this one, and the fleet then spawns without naming
    // a host.
    std::string host;  // as PVM names it: the workers are spawned there
    for (const VirtualMachine::Host& h : vm_.Hosts()) {
        if (h.dtid == vm_.OwnHost()) host = h.name;
    }
    fleet_.SetUpHere(plan_, host, args_.firstSlot, [this] { return NextSeed(); });
    if (args_.record) {
        desk_.WriteFlightTo(&flight_);
        fleet_.WriteFlightTo(&flight_);
    }
    // An answer has to be ready before the first report comes in.
    desk_.EncodeReply();
    int status = 0;
    while (!stop_) {
        const double now = clock_.Elapsed();
        // Without the check for seeds, Start would return true with the slot still waiting, and
        // the continue below would loop without ever receiving a message.
        if (const std::optional<int> slot = fleet_.NextToStart(); slot && !seeds_.empty()) {
            if (!fleet_.Start(*slot)) {
                status = 3;
                break;
            }
            AskForSeeds();
            SendFigures();
            continue;
        }
        AskForSeeds();
        if (fleet_.InService() == 0) {
            output_.Tell(Fixed("%.2f s: ", now) + "relay on this host has no workers left");
            status = 3;
            break;
        }
        if (const std::optional<double> allowed = fleet_.NoneReportedWithin(now)) {
            output_.Tell(Fixed("%.2f s: ", now) + "no worker of the relay has reported within " +
                         Fixed("%.0f", *allowed) + " s");
            status = 3;
            break;
        }
        fleet_.Tick(now);
        // Under load the stale reply goes on being used until it is overdue; with no message
        // pending it is renewed at once. A burst of reports thus does not cost one encoding each.
        if (desk_.ReplyStale() && (desk_.ReplyOverdue(now) || !vm_.Pending())) desk_.EncodeReply();
        SendSummaryIfDue(now);
        if (now - lastFigures_ >= kFiguresInterval) SendFigures();

        // Sleeps no longer than until the next thing is due. With a change and the last summary
        // 0.004 s ago, that is 0.006 s; a time already past becomes 0.001 s.
        double wait = kFiguresInterval;
        if (desk_.State().best)
            wait = std::min(
                wait, (changed_ ? kSummaryInterval : kQuietSummaryInterval) - (now - lastSummary_));
        wait = std::max(wait, 0.001);
        Message message = vm_.Receive(wait);
        for (int more = 0; message.kind != Message::Kind::None; ++more) {
            if (message.kind == Message::Kind::Failure) {
                stop_ = true;
                break;
            }
            Dispatch(message);
            // Leaves the burst even if more messages are waiting, so that ticks, summaries and
            // figures get their turn under steady load.
            if (more == kMostAnsweredAtOnce) break;
            message = vm_.Receive(0);
        }
        // Workers get their answers first; the reports are read here, once nobody is waiting on
        // them.
        desk_.DigestWaiting();
    }
    Stop();
    return status;
}

void Relay::Stop() {
    fleet_.BeginStop();
    const double deadline = clock_.Elapsed() + kEndWait;
    while (!fleet_.AllEnded()) {
        const double left = deadline - clock_.Elapsed();
        if (left <= 0) break;
        // Waits in slices of at most 0.1 s, so the deadline and AllEnded are looked at again even
        // when nothing arrives. Reports that come in now are not answered.
        const Message message = vm_.Receive(std::min(left, 0.1));
        if (message.kind == Message::Kind::ExitNotice && message.task != master_)
            fleet_.OnExit(message.task);
        else if (message.kind == Message::Kind::Failure)
            break;
    }
    desk_.DigestWaiting();
    // Also reached when the time ran out with workers left. The last figures and the goodbye
    // follow, and must go out before Close leaves PVM.
    fleet_.FinishStop(clock_.Elapsed());
    SendFigures();
    SendRelayBye(master_);
    vm_.Close();
}

}  // namespace

int RunRelay(const RelayArgs& args) {
    const int master = VirtualMachine::Parent();
    if (master <= 0) return 2;  // started by hand: nobody to serve
    // SetActiveTarget hands back the old log target, which now belongs to the caller, hence the
    // delete. It is replaced before the Relay is built, so that warnings from its construction
    // reach the master too.
    delete wxLog::SetActiveTarget(new RelayLog(master));
    Relay relay(args, master);
    return relay.Execute();
}

}  // namespace coordinator
