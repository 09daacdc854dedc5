#include "coordinator/Run.h"

#include <signal.h>
#include <unistd.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>

#include "coordinator/Deadlines.h"
#include "coordinator/HostSetup.h"
#include "coordinator/Merge.h"
#include "coordinator/Pictures.h"
#include "coordinator/Placement.h"
#include "coordinator/Polish.h"
#include "coordinator/PolishQueue.h"
#include "coordinator/ProcessorShare.h"
#include "coordinator/RunRecord.h"
#include "coordinator/TourFile.h"
#include "coordinator/VirtualMachine.h"
#include "coordinator/WorkerSlots.h"
#include "exchange/Payload.h"

namespace coordinator {

namespace {

// --- Stopping -------------------------------------------------------------------------------
//
// The handlers only count and, on the second request, arm a short alarm: the main loop sees
// the count within a fraction of a second and shuts down in order. If that shutdown hangs (a
// daemon that no longer answers), the alarm kills the workers by process id and ends the program.

constexpr int kMostPids = 1024;
volatile sig_atomic_t gStops = 0;
volatile sig_atomic_t gLastSignal = 0;
volatile sig_atomic_t gWorkerPids[kMostPids];  // local workers alive; 0 for a free entry
volatile sig_atomic_t gDaemonPid = 0;          // the daemon this program started, if known
volatile sig_atomic_t gAlarmStatus = 130;      // the exit status when the alarm ends the program

// Seconds the orderly shutdown may take after a second Ctrl-C, and leaving the virtual machine
// at the end of any run.
constexpr unsigned kAtOnceGrace = 3;
constexpr unsigned kLeaveGrace = 10;

void WriteRaw(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    [[maybe_unused]] ssize_t ignored = write(2, text, n);
}

void OnAlarm(int) {
    for (int i = 0; i < kMostPids; ++i) {
        if (gWorkerPids[i] > 0) kill(gWorkerPids[i], SIGKILL);
    }
    if (gDaemonPid > 0) kill(gDaemonPid, SIGTERM);
    WriteRaw(gStops >= 2 ? "\ntabu48: stopped at once; the workers were killed\n"
                         : "\ntabu48: leaving PVM hung; ended without it\n");
    _exit(gAlarmStatus);
}

void OnStop(int signal) {
    gLastSignal = signal;
    gStops = gStops + 1;
    if (gStops == 2) {
        gAlarmStatus = kExitAtOnce;
        WriteRaw("\ntabu48: stopping at once\n");
        alarm(kAtOnceGrace);
    }
}

void RememberPid(int pid) {
    if (pid <= 0) return;
    for (int i = 0; i < kMostPids; ++i) {
        if (gWorkerPids[i] == 0) {
            gWorkerPids[i] = pid;
            return;
        }
    }
}

void ForgetPid(int pid) {
    if (pid <= 0) return;
    for (int i = 0; i < kMostPids; ++i) {
        if (gWorkerPids[i] == pid) gWorkerPids[i] = 0;
    }
}

// --- Small helpers ----------------------------------------------------------------------------

std::string Fixed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string NowIso() { return wxDateTime::Now().Format("%Y-%m-%dT%H:%M:%S%z").ToStdString(); }

constexpr double kNoCost = std::numeric_limits<double>::quiet_NaN();

// Malformed reports told on the console per worker; all are counted, later ones only in the log.
constexpr long kMalformedShown = 3;

// Messages taken in one go before the reports among them are read.
constexpr int kMostAnsweredAtOnce = 64;

// How long the per-report reply may lag behind the state while reports keep coming.
constexpr double kMostReplyLag = 0.02;

// The best tour file is rewritten at most this often while improvements pour in.
constexpr double kTourFileInterval = 0.25;

// Share of wall time polishing may take, and how far ahead of it it may run.
constexpr double kPolishShare = 0.05;
constexpr double kPolishBurst = 0.05;

// How long the workers get to end after being told to, before the daemon is left.
constexpr double kEndWait = 2.0;

// How often the workers' silences are looked at.
constexpr double kSilenceCheckInterval = 0.1;

class Run {
public:
    Run(const RunPlan& plan, Console& console)
        : plan_(plan),
          console_(console),
          slots_(plan.options.workers),
          polishBudget_(kPolishShare, kPolishBurst) {
        state_.capacity = plan.options.elite;
        record_.instanceName = plan.instance.name.empty()
                                   ? wxFileName(plan.instance.source).GetName().ToStdString()
                                   : plan.instance.name;
        record_.instanceSource = plan.instance.source;
        if (plan.known) {
            record_.knownAs = plan.known->name;
            record_.optimum = plan.known->optimum;
        }
        record_.options = plan.options;
        record_.options.workerPath = plan.workerPath;
        record_.target = plan.target;
        record_.targetFrom = plan.targetFrom;
        record_.outDir = plan.outDir;
    }

    int Execute();

private:
    struct Worker {
        WorkerRecord record;
        size_t host = 0;  // index in hosts_
        std::vector<std::uint64_t>
            sent;                 // tours of the last reply it got: handing them back is no find
        std::string partialLine;  // output not yet ended by a newline
    };

    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    std::string Path(const char* name) const {
        return wxFileName(plan_.outDir, name).GetFullPath().ToStdString();
    }
    std::string Label(const Worker& w) const {
        return "worker " + std::to_string(w.record.slot) + " (" + TidText(w.record.tid) + ")";
    }
    // The worker with this tid, also one that has ended: its last reports may still wait.
    Worker* FindAny(int tid) {
        for (auto it = workers_.rbegin(); it != workers_.rend(); ++it) {
            if (it->record.tid == tid) return &*it;
        }
        return nullptr;
    }

    bool Loop();
    bool SetUpHosts();
    void Announce();
    void StartWorker(int slot);
    void CheckSilence(double now);
    void OnHostDeleted(int dtid);
    void LoseWorker(int tid, const std::string& cause, const std::string& why);
    std::vector<int> RunningOn(size_t host) const;
    struct Received {
        int source = 0;
        std::vector<char> bytes;  // the payload, kept between answer and digest
        bool taken = false;       // the message held a length and that many bytes
        std::string error;
        std::vector<std::uint64_t> given;  // the tours of the reply before this report
    };

    void Dispatch(const VirtualMachine::Message& message);
    void Answer(const VirtualMachine::Message& message);
    void DigestWaiting();
    void Digest(Received& received);
    void OnExit(int tid);
    void OnOutput(const VirtualMachine::Message& message);
    void PolishOne();
    void EncodeReply();
    void Improved(const std::string& source);
    void NoteConvergence();
    void ShowStatus(bool force);
    void WriteBestTour();
    void LogWorkers(const std::string& line);
    void Stop();
    void WriteOutputs();

    const RunPlan& plan_;
    Console& console_;
    VirtualMachine vm_;
    std::vector<HostRecord> hosts_;  // this machine first
    WorkerSlots slots_;
    Deadlines deadlines_;
    double lastSilenceCheck_ = 0;
    GlobalState state_;
    PolishQueue polishQueue_;
    PolishBudget polishBudget_;
    RunRecord record_;

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::vector<Worker> workers_;  // every worker started, in order
    std::map<int, size_t> byTid_;  // tid -> index in workers_, for the ones still running
    bool stopping_ = false;
    std::FILE* workersLog_ = nullptr;

    // The reply as bytes, ready to send; re-encoded when the state has changed.
    std::vector<char> replyBytes_;
    std::vector<std::uint64_t> replyTours_;  // TourHash of the best and the elite in replyBytes_
    bool replyStale_ = true;
    double staleSince_ = 0;

    // Reports answered but not yet read, in order of arrival; the entries are reused.
    std::vector<Received> received_;
    size_t waiting_ = 0;
    Payload report_;

    bool bestFileDirty_ = false;
    double bestFileWritten_ = -1;
    double lastStatus_ = 0;
    long statusReports_ = 0;
    double reportRate_ = 0;
    std::map<int, bool> strangers_;  // reports from tasks that are not our workers, told once
};

int Run::Execute() {
    record_.startedAt = NowIso();
    workersLog_ = std::fopen(Path("workers.log").c_str(), "w");
    if (workersLog_ == nullptr)
        wxLogWarning("cannot write %s; the workers' output is not kept", Path("workers.log"));

    for (const std::string& set : VirtualMachine::PrepareEnvironment())
        wxLogVerbose(
            "set %s for PVM%s", set,
            set.rfind("PVM_ALLOW_ROOT", 0) == 0 ? " (PVM refuses to run as root without it)" : "");
    std::string error;
    std::string how;
    const std::vector<std::string> daemonArgs = DaemonArgs(plan_, how);
    if (!vm_.Open(error, daemonArgs)) {
        console_.Error("tabu48: " + error);
        record_.endReason = "virtual machine failure: " + error;
        record_.exitStatus = kExitVirtualMachine;
        WriteOutputs();
        return record_.exitStatus;
    }
    std::string with;
    for (const std::string& arg : daemonArgs) with += " " + arg;
    if (vm_.StartedDaemon()) {
        gDaemonPid = VirtualMachine::DaemonPid();
        wxLogVerbose("started a PVM daemon (%s)%s; it is halted at the end",
                     VirtualMachine::DaemonFile(), with.empty() ? "" : " as pvmd" + with);
        if (!how.empty()) wxLogVerbose("master address: %s", how);
    } else {
        wxLogVerbose("joined the running PVM daemon (%s); it is left running",
                     VirtualMachine::DaemonFile());
        if (!how.empty()) wxLogVerbose("(it was not started here, so pvmd%s was not used)", with);
    }
    wxLogVerbose("coordinator task %s", TidText(vm_.Tid()));
    setenv("TABU48_INSTANCE", plan_.instanceExport.c_str(), 1);
    VirtualMachine::Export("TABU48_INSTANCE");
    vm_.Configure();
    const bool hostsReady = SetUpHosts();
    // The run's time is the search's: bringing hosts in and probing them may take seconds.
    record_.setupSeconds = Elapsed();
    start_ = std::chrono::steady_clock::now();
    record_.startedAtUnix =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    bool vmLost = false;
    if (hostsReady) {
        Announce();
        EncodeReply();
        vmLost = !Loop();
        Stop();
    }
    if (vmLost) record_.exitStatus = kExitVirtualMachine;
    if (gStops >= 2) record_.exitStatus = kExitAtOnce;
    WriteOutputs();
    console_.Summary(SummaryText(record_));
    // Leaving can hang on a direct route to a host that is gone; everything is written by now.
    if (gStops < 2) {
        gAlarmStatus = record_.exitStatus;
        alarm(kLeaveGrace);
    }
    vm_.Close();
    alarm(0);
    gDaemonPid = 0;
    return record_.exitStatus;
}

// What the run is about to do: the instance, the workers and where they go.
void Run::Announce() {
    const int workers = record_.options.workers;
    int inUse = 0;
    for (const HostRecord& h : hosts_) inUse += h.state == host_state::kInUse;
    std::string about = "tabu48: " + record_.instanceName;
    if (plan_.known) about += " (known optimum " + Fixed("%.0f", plan_.known->optimum) + ")";
    about += ", " + std::to_string(workers) + (workers == 1 ? " worker" : " workers");
    if (hosts_.size() > 1)
        about += " on " + std::to_string(inUse) + (inUse == 1 ? " host" : " hosts");
    about += ", " + Fixed("%g", plan_.options.seconds) + " s";
    if (plan_.target) about += ", target " + Fixed("%.0f", *plan_.target);
    about += ", results in " + plan_.outDir;
    console_.Line(about);
    if (hosts_.size() > 1) {
        std::vector<HostShare> shares;
        for (const HostRecord& h : hosts_)
            shares.push_back(HostShare{h.processors.value_or(1), 0, h.state == host_state::kInUse});
        const std::vector<int> spread = Spread(shares, workers);
        std::string line;
        for (size_t i = 0; i < hosts_.size(); ++i) {
            if (hosts_[i].state != host_state::kInUse) continue;
            const int processors = hosts_[i].processors.value_or(1);
            line += (line.empty() ? "workers per host: " : ", ") + hosts_[i].name +
                    (hosts_[i].master ? " (this machine) " : " ") + std::to_string(spread[i]) +
                    " of " + std::to_string(processors) +
                    (line.empty() ? (processors == 1 ? " processor" : " processors") : "");
        }
        console_.Line(line);
    }
    if (workers > 1)
        console_.Line("starting " + std::to_string(workers) +
                      " workers one second apart so that each searches differently");
}

// The hosts of the virtual machine and the number of workers; false (with the status set and
// the reason told) when no host can run a worker.
bool Run::SetUpHosts() {
    hosts_ = coordinator::SetUpHosts(vm_, plan_, [] { return gStops > 0; });
    std::vector<HostShare> shares;
    for (const HostRecord& h : hosts_)
        shares.push_back(HostShare{h.processors.value_or(1), 0, h.state == host_state::kInUse});
    if (!NextHost(shares)) {
        std::string reasons;
        for (const HostRecord& h : hosts_) reasons += "; " + h.name + ": " + h.reason;
        console_.Error("tabu48: no host can run the worker" + reasons);
        record_.endReason = "no host can run the worker";
        record_.exitStatus = kExitVirtualMachine;
        return false;
    }
    int workers = plan_.options.workers;
    if (!plan_.options.workersGiven) workers = WorkersForProcessors(shares, kMostWorkers);
    record_.options.workers = workers;
    slots_ = WorkerSlots(workers);
    return true;
}

// The run itself; false when the virtual machine was lost.
bool Run::Loop() {
    const Options& o = plan_.options;
    for (;;) {
        if (gStops > 0) {
            record_.endReason = gLastSignal == SIGTERM ? "stopped by SIGTERM" : "interrupted";
            return true;
        }
        const double now = Elapsed();
        if (now >= o.seconds) {
            record_.endReason = "time limit";
            return true;
        }
        if (plan_.target && state_.best && state_.best->cost <= *plan_.target) {
            record_.endReason = "target reached";
            return true;
        }
        if (const std::optional<int> slot = slots_.NextToStart(std::time(nullptr))) {
            StartWorker(*slot);
            if (record_.exitStatus != 0) return true;
            continue;
        }
        if (slots_.InService() == 0) {
            record_.endReason = "no workers left";
            record_.exitStatus = kExitVirtualMachine;
            return true;
        }
        deadlines_.Listening(now);
        if (now - lastSilenceCheck_ >= kSilenceCheckInterval) {
            lastSilenceCheck_ = now;
            CheckSilence(now);
        }
        if (replyStale_ && (now - staleSince_ >= kMostReplyLag || !vm_.Pending())) EncodeReply();
        if (bestFileDirty_ && now - bestFileWritten_ >= kTourFileInterval) WriteBestTour();
        ShowStatus(false);

        const bool mayPolish = o.polish && !polishQueue_.Empty() && polishBudget_.Allows(now);
        double wait = 0;
        if (!mayPolish) {
            // Wake for the status line, a worker waiting to start, the end of the run.
            wait = std::min(
                {0.25, o.seconds - now, slots_.Running() < slots_.InService() ? 0.05 : 0.25});
            wait = std::max(wait, 0.001);
        }
        VirtualMachine::Message message = vm_.Receive(wait);
        if (message.kind == VirtualMachine::Message::Kind::None) {
            if (mayPolish) PolishOne();
            continue;
        }
        // Whatever else has come in meanwhile is taken too, so that every waiting worker gets
        // its reply before any report is read.
        for (int more = 0; message.kind != VirtualMachine::Message::Kind::None; ++more) {
            if (message.kind == VirtualMachine::Message::Kind::Failure) {
                DigestWaiting();
                if (gStops > 0) break;  // a signal cut the wait short
                console_.Error("tabu48: lost the PVM daemon (" +
                               VirtualMachine::ErrorText(message.status) + ")");
                record_.endReason = "virtual machine lost";
                return false;
            }
            Dispatch(message);
            if (more == kMostAnsweredAtOnce) break;
            message = vm_.Receive(0);
        }
        DigestWaiting();
    }
}

void Run::Dispatch(const VirtualMachine::Message& message) {
    switch (message.kind) {
        case VirtualMachine::Message::Kind::Report:
            Answer(message);
            break;
        case VirtualMachine::Message::Kind::ExitNotice:
            OnExit(message.task);
            break;
        case VirtualMachine::Message::Kind::HostDeleted:
            OnHostDeleted(message.task);
            break;
        case VirtualMachine::Message::Kind::Output:
            OnOutput(message);
            break;
        case VirtualMachine::Message::Kind::Probe:
        case VirtualMachine::Message::Kind::Other:
            wxLogVerbose("ignored a message with tag %d from %s", message.tag,
                         TidText(message.source));
            break;
        case VirtualMachine::Message::Kind::None:
        case VirtualMachine::Message::Kind::Failure:
            break;
    }
}

void Run::StartWorker(int slot) {
    const std::time_t second = std::time(nullptr);
    // A host whose workers have all gone quiet may be cut off: a spawn there would wait for
    // PVM's own verdict, minutes.
    const double before = Elapsed();
    std::vector<HostShare> shares;
    for (size_t i = 0; i < hosts_.size(); ++i) {
        const std::vector<int> running = RunningOn(i);
        const bool quiet = !running.empty() && deadlines_.AllQuiet(running, before);
        shares.push_back(HostShare{hosts_[i].processors.value_or(1),
                                   static_cast<int>(running.size()),
                                   hosts_[i].state == host_state::kInUse && !quiet});
    }
    const std::optional<size_t> place = NextHost(shares);
    if (!place) {
        if (slots_.Running() == 0) {
            console_.Error("tabu48: no host is left to run workers");
            record_.endReason = "no host left";
            record_.exitStatus = kExitVirtualMachine;
            return;
        }
        slots_.Ended(slot);
        const std::string line = Fixed("%.2f s: ", before) + "no host is open for slot " +
                                 std::to_string(slot + 1) + "; going on with " +
                                 std::to_string(slots_.InService()) +
                                 (slots_.InService() == 1 ? " worker" : " workers");
        LogWorkers(line);
        wxLogWarning("%s", line);
        return;
    }
    HostRecord& host = hosts_[*place];
    std::string error;
    int status = 0;
    // The host is named only when there is a choice: a lone machine spawns as it always has.
    const int tid = vm_.Spawn(host.worker, {}, hosts_.size() > 1 ? host.name : "", error, status);
    const double now = Elapsed();
    if (tid == 0 && VirtualMachine::HostCannotRun(status)) {
        // The host cannot run it at all: the slot waits for another host, losing nothing.
        const std::string reason = "cannot start the worker " + host.worker + " there (" +
                                   VirtualMachine::ErrorText(status) + ")";
        host.state = VirtualMachine::HostGone(status) ? host_state::kDeleted : host_state::kLeftOut;
        host.reason = reason;
        if (VirtualMachine::HostGone(status)) host.deletedAt = now;
        LogWorkers(Fixed("%.2f s: ", now) + "host " + host.name + ": " + reason);
        shares[*place].open = false;
        if (slots_.Running() == 0 && !NextHost(shares)) {
            console_.Error("tabu48: " + error);
            record_.endReason = "cannot start a worker";
            record_.exitStatus = kExitVirtualMachine;
            return;
        }
        wxLogWarning("host %s: %s; no workers there", host.name, reason);
        return;
    }
    if (tid == 0) {
        if (workers_.empty()) {
            console_.Error("tabu48: " + error);
            record_.endReason = "cannot start a worker";
            record_.exitStatus = kExitVirtualMachine;
            return;
        }
        wxLogWarning("%s", error);
        if (slots_.Lost(slot, now) == WorkerSlots::AfterLoss::GiveUp)
            wxLogWarning("slot %d could not start a worker %d times within a minute; not refilled",
                         slot + 1, WorkerSlots::kMostLosses);
        return;
    }
    vm_.Watch(tid);
    slots_.Started(slot, tid, second);
    deadlines_.Started(tid, now);
    ++host.workersStarted;
    ++host.workersRunning;
    if (!host.firstStartAt) host.firstStartAt = now;
    Worker worker;
    worker.host = *place;
    worker.record.slot = slot + 1;
    worker.record.tid = tid;
    worker.record.host = host.name;
    worker.record.pid = vm_.PidOf(tid);
    worker.record.startedAt = now;
    if (vm_.IsLocal(tid)) RememberPid(worker.record.pid);
    byTid_[tid] = workers_.size();
    workers_.push_back(worker);
    const std::string line = Fixed("%.2f s: ", now) + Label(workers_.back()) + " started on " +
                             (worker.record.host.empty() ? "?" : worker.record.host) + ", pid " +
                             std::to_string(worker.record.pid);
    LogWorkers(line);
    wxLogVerbose("%s", line);
}

void Run::EncodeReply() {
    wxMemoryOutputStream stream;
    EncodePayload(ReplyFor(state_), stream);
    replyBytes_.resize(stream.GetSize());
    if (!replyBytes_.empty()) stream.CopyTo(replyBytes_.data(), replyBytes_.size());
    replyTours_.clear();
    if (state_.best) replyTours_.push_back(TourHash(state_.best->order));
    for (const Payload::Candidate& c : state_.elite) replyTours_.push_back(TourHash(c.tour));
    replyStale_ = false;
}

// Answers a report at once and keeps its bytes for Digest. Only the very first report of the
// run waits for its own merge, so that its reply carries a real tour.
void Run::Answer(const VirtualMachine::Message& message) {
    if (waiting_ == received_.size()) received_.emplace_back();
    Received& r = received_[waiting_++];
    r.source = message.source;
    Worker* worker = stopping_ ? nullptr : FindAny(message.source);
    if (worker && worker->record.end == "running") {
        deadlines_.Heard(message.source, Elapsed());
    } else if (worker && worker->record.lostBy == "host silence" &&
               hosts_[worker->host].state == host_state::kSuspect) {
        // Its host was only slow, or came back: it may take workers again. The task itself was
        // given up and told to end; its reply is harmless.
        HostRecord& host = hosts_[worker->host];
        host.state = host_state::kInUse;
        host.reason.clear();
        host.answeredAgainAt = Elapsed();
        const std::string line = Fixed("%.2f s: ", *host.answeredAgainAt) + "host " + host.name +
                                 " answers again (a late report from " + Label(*worker) +
                                 "); it may take workers again";
        LogWorkers(line);
        wxLogWarning("%s", line);
        vm_.Kill(message.source);
    }
    // What the worker held when it wrote this report: the tours of its previous reply.
    r.given.clear();
    if (worker) r.given = worker->sent;
    const bool replyFirst = state_.best.has_value();
    if (replyFirst) {
        vm_.Reply(message.source, replyBytes_);
        if (worker) worker->sent = replyTours_;
    }
    r.error.clear();
    r.taken = vm_.TakePayload(r.bytes, r.error);
    ++record_.reports;
    if (!record_.firstReportAt) {
        record_.firstReportAt = Elapsed();
        wxLogVerbose("first report after %.3f s", *record_.firstReportAt);
    }
    if (!replyFirst) {
        DigestWaiting();
        EncodeReply();
        vm_.Reply(message.source, replyBytes_);
        if (worker) worker->sent = replyTours_;
    }
}

// Every report waiting to be read runs through the workers' own checks and the merge policy.
void Run::DigestWaiting() {
    for (size_t i = 0; i < waiting_; ++i) Digest(received_[i]);
    waiting_ = 0;
}

void Run::Digest(Received& received) {
    Worker* worker = stopping_ ? nullptr : FindAny(received.source);
    bool valid = received.taken;
    std::string error = received.error;
    if (valid) {
        wxString why;
        valid = DecodePayload(received.bytes.data(), received.bytes.size(), report_, why);
        if (!valid) error = why.ToStdString();
    }
    const double now = Elapsed();
    MergeEvents events;
    if (valid) {
        events = MergeInPlace(state_, report_);
        if (events.ChangesReply() && !replyStale_) {
            replyStale_ = true;
            staleSince_ = now;
        }
    }

    if (!worker && !stopping_ && !strangers_[received.source]) {
        strangers_[received.source] = true;
        wxLogWarning("a report came from %s, which is not one of our workers; it was answered",
                     TidText(received.source));
    }
    if (worker) {
        WorkerRecord& w = worker->record;
        HostRecord& host = hosts_[worker->host];
        ++host.reports;
        host.lastReportAt = now;
        ++w.reports;
        if (std::optional<int> slot = slots_.SlotOf(w.tid))
            slots_.Reported(*slot, std::time(nullptr));
        if (!valid) ++w.malformed;
    }
    if (!valid) {
        ++record_.malformed;
        const std::string who = worker ? Label(*worker) : TidText(received.source);
        const std::string what =
            "malformed report from " + who + ": " + error + "; answered with the current state";
        LogWorkers(Fixed("%.2f s: ", now) + what);
        if (!worker || worker->record.malformed <= kMalformedShown) wxLogWarning("%s", what);
        return;
    }

    // A worker's own finds: what it reports, less what it was last sent.
    if (worker) {
        auto own = [&](const wxArrayInt& order) {
            const std::uint64_t hash = TourHash(order);
            if (std::find(received.given.begin(), received.given.end(), hash) !=
                received.given.end())
                return;
            const double cost = TourCost(order);
            if (!worker->record.best || cost < *worker->record.best) worker->record.best = cost;
            HostRecord& host = hosts_[worker->host];
            if (!host.best || cost < *host.best) host.best = cost;
        };
        own(report_.best);
        for (const Payload::Candidate& c : report_.candidates) own(c.tour);
    }
    if (plan_.options.polish) {
        polishQueue_.Offer(report_.best, TourCost(report_.best));
        for (const Payload::Candidate& c : report_.candidates)
            polishQueue_.Offer(c.tour, TourCost(c.tour));
    }
    if (events.searchBestImproved) record_.searchBestAt = now;
    if (events.bestImproved)
        Improved(worker ? Label(*worker) : TidText(received.source));
    else if (events.searchBestImproved)
        NoteConvergence();
}

void Run::Improved(const std::string& source) {
    const double now = Elapsed();
    record_.bestAt = now;
    record_.bestOrigin = state_.bestOrigin;
    const double cost = state_.best->cost;
    record_.timeline.push_back(Improvement{now, cost, source});
    NoteConvergence();
    bestFileDirty_ = true;
    std::string line = Fixed("%8.2f s  new best ", now) + Fixed("%.0f", cost);
    const std::string gap = GapText(cost, GapReference(record_));
    if (!gap.empty()) line += " (" + gap + ")";
    console_.Line(line + "  by " + source);
}

void Run::NoteConvergence() {
    const double search = state_.searchBest ? state_.searchBest->cost : kNoCost;
    const double polished =
        plan_.options.polish ? (state_.best ? state_.best->cost : kNoCost) : search;
    record_.convergence.push_back(ConvergencePoint{Elapsed(), search, polished});
}

void Run::PolishOne() {
    const Tour tour = polishQueue_.Take();
    const auto begin = std::chrono::steady_clock::now();
    Tour polished;
    polished.order = Polish(tour.order);
    polished.cost = TourCost(polished.order);
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    polishBudget_.Spend(spent);
    record_.polishSeconds += spent;
    ++record_.polished;
    polishQueue_.MarkSeen(polished.order);
    if (OfferPolished(state_, polished)) {
        if (!replyStale_) {
            replyStale_ = true;
            staleSince_ = Elapsed();
        }
        Improved("polish");
    }
}

void Run::OnExit(int tid) {
    auto it = byTid_.find(tid);
    if (it == byTid_.end()) {
        // One given up for its silence has ended after all: its socket goes with it.
        const Worker* lost = FindAny(tid);
        if (lost != nullptr && lost->record.end == "lost" && vm_.IsLocal(tid))
            VirtualMachine::RemoveTaskFiles(lost->record.pid);
        return;
    }
    Worker& worker = workers_[it->second];
    byTid_.erase(it);
    ForgetPid(worker.record.pid);
    if (vm_.IsLocal(tid)) VirtualMachine::RemoveTaskFiles(worker.record.pid);
    const double now = Elapsed();
    worker.record.endedAt = now;
    if (stopping_) {
        worker.record.end = "stopped";
        return;
    }
    worker.record.end = "lost";
    worker.record.lostBy = "exit";
    deadlines_.Forget(tid);
    --hosts_[worker.host].workersRunning;
    ++hosts_[worker.host].workersLost;
    const std::optional<int> slot = slots_.SlotOf(tid);
    if (!slot) return;
    const WorkerSlots::AfterLoss after = slots_.Lost(*slot, now);
    std::string line = Fixed("%.2f s: ", now) + Label(worker) + " ended unexpectedly after " +
                       std::to_string(worker.record.reports) + " reports; ";
    if (after == WorkerSlots::AfterLoss::Refill) {
        line += "starting a replacement";
    } else {
        line += "slot " + std::to_string(*slot + 1) + " lost " +
                std::to_string(WorkerSlots::kMostLosses) +
                " workers within a minute and is not refilled; going on with " +
                std::to_string(slots_.InService()) +
                (slots_.InService() == 1 ? " worker" : " workers");
    }
    LogWorkers(line);
    wxLogWarning("%s", line);
}

std::vector<int> Run::RunningOn(size_t host) const {
    std::vector<int> tids;
    for (const auto& [tid, index] : byTid_) {
        if (workers_[index].host == host) tids.push_back(tid);
    }
    return tids;
}

// A worker that stays silent far beyond its usual interval is given up. When the other workers
// of its host are quiet too, the host is taken as cut off: all its workers are given up and no
// new ones go there while it stays silent.
void Run::CheckSilence(double now) {
    for (const int tid : deadlines_.Overdue(now)) {
        auto it = byTid_.find(tid);
        if (it == byTid_.end()) {
            deadlines_.Forget(tid);
            continue;
        }
        const size_t index = workers_[it->second].host;
        HostRecord& host = hosts_[index];
        const double silence = deadlines_.Silence(tid, now), limit = deadlines_.Limit(tid);
        const std::vector<int> running = RunningOn(index);
        if (host.master || !deadlines_.AllQuiet(running, now)) {
            // Its host is fine: the worker itself hangs.
            const Worker& w = workers_[it->second];
            if (host.master && w.record.pid > 0) kill(w.record.pid, SIGKILL);
            LoseWorker(tid, "silence",
                       "has not reported for " + Fixed("%.1f", silence) + " s (allowed " +
                           Fixed("%.1f", limit) + " s)");
            continue;
        }
        host.state = host_state::kSuspect;
        host.suspectAt = now;
        host.reason = "no report from its workers for " + Fixed("%.1f", silence) + " s (allowed " +
                      Fixed("%.1f", limit) + " s)";
        const std::string line =
            Fixed("%.2f s: ", now) + "host " + host.name + " is silent: " + host.reason + "; its " +
            std::to_string(running.size()) + (running.size() == 1 ? " worker is" : " workers are") +
            " taken as lost and no new workers go there while it stays silent";
        LogWorkers(line);
        wxLogWarning("%s", line);
        for (const int lost : running)
            LoseWorker(lost, "host silence", "went silent with its host");
    }
}

void Run::OnHostDeleted(int dtid) {
    for (size_t i = 0; i < hosts_.size(); ++i) {
        HostRecord& host = hosts_[i];
        if (host.dtid != dtid || host.state == host_state::kDeleted) continue;
        const double now = Elapsed();
        host.state = host_state::kDeleted;
        host.deletedAt = now;
        host.reason = "PVM dropped it from the virtual machine";
        const std::vector<int> running = RunningOn(i);
        const std::string line = Fixed("%.2f s: ", now) + "host " + host.name +
                                 " left the virtual machine (" + host.reason + "); " +
                                 std::to_string(running.size()) +
                                 (running.size() == 1 ? " worker" : " workers") + " lost with it";
        LogWorkers(line);
        wxLogWarning("%s", line);
        for (const int tid : running) LoseWorker(tid, "host deleted", "went with its host");
    }
}

// Gives up a worker that PVM has not reported ended: it is forgotten and its slot refilled.
// Replies to it are no longer awaited; a late report from it is answered like any. Only a
// worker on a host that still answers is told to end: a signal for a task on a host that is
// cut off holds up our daemon, the longer the more often it retries, and with it every other
// host's notices.
void Run::LoseWorker(int tid, const std::string& cause, const std::string& why) {
    auto it = byTid_.find(tid);
    if (it == byTid_.end()) return;
    Worker& worker = workers_[it->second];
    byTid_.erase(it);
    deadlines_.Forget(tid);
    ForgetPid(worker.record.pid);
    if (hosts_[worker.host].state == host_state::kInUse) vm_.Kill(tid);
    const double now = Elapsed();
    worker.record.endedAt = now;
    worker.record.end = "lost";
    worker.record.lostBy = cause;
    --hosts_[worker.host].workersRunning;
    ++hosts_[worker.host].workersLost;
    const std::optional<int> slot = slots_.SlotOf(tid);
    if (!slot) return;
    const WorkerSlots::AfterLoss after = slots_.Lost(*slot, now);
    std::string line = Fixed("%.2f s: ", now) + Label(worker) + " on " + worker.record.host + " " +
                       why + "; taken as lost after " + std::to_string(worker.record.reports) +
                       " reports; ";
    if (after == WorkerSlots::AfterLoss::Refill) {
        line += "starting a replacement";
    } else {
        line += "slot " + std::to_string(*slot + 1) + " lost " +
                std::to_string(WorkerSlots::kMostLosses) +
                " workers within a minute and is not refilled; going on with " +
                std::to_string(slots_.InService()) +
                (slots_.InService() == 1 ? " worker" : " workers");
    }
    LogWorkers(line);
    if (cause == "host silence" || cause == "host deleted")
        wxLogVerbose("%s", line);
    else
        wxLogWarning("%s", line);
}

void Run::OnOutput(const VirtualMachine::Message& message) {
    Worker* worker = nullptr;
    for (Worker& w : workers_) {
        if (w.record.tid == message.task) worker = &w;
    }
    const std::string who = worker ? Label(*worker) : TidText(message.task);
    std::string scratch;
    std::string& pending = worker ? worker->partialLine : scratch;
    pending += message.text;
    std::string::size_type newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
        const std::string line = who + ": " + pending.substr(0, newline);
        pending.erase(0, newline + 1);
        LogWorkers(Fixed("%.2f s: ", Elapsed()) + line);
        console_.Detail(line);
    }
    if (message.text.empty() && !pending.empty()) {  // the task's output ended without a newline
        LogWorkers(Fixed("%.2f s: ", Elapsed()) + who + ": " + pending);
        console_.Detail(who + ": " + pending);
        pending.clear();
    }
}

void Run::ShowStatus(bool force) {
    const double now = Elapsed();
    const double interval = console_.terminal() ? 0.25 : 5.0;
    if (!force && now - lastStatus_ < interval) return;
    if (now > lastStatus_) reportRate_ = (record_.reports - statusReports_) / (now - lastStatus_);
    lastStatus_ = now;
    statusReports_ = record_.reports;
    StatusFigures figures;
    figures.elapsed = now;
    if (state_.best) figures.best = state_.best->cost;
    figures.reference = GapReference(record_);
    figures.reports = record_.reports;
    figures.reportsPerSecond = reportRate_;
    figures.workersAlive = slots_.Running();
    figures.workersWanted = record_.options.workers;
    // Whoever follows workers.log is at most one status line behind.
    if (workersLog_ != nullptr) std::fflush(workersLog_);
    if (hosts_.size() > 1) {
        for (const HostRecord& h : hosts_)
            figures.hosts.push_back(StatusFigures::Host{h.name, h.workersRunning, h.state});
    }
    console_.Status(StatusText(figures));
}

void Run::WriteBestTour() {
    bestFileDirty_ = false;
    bestFileWritten_ = Elapsed();
    if (!state_.best) return;
    std::string error;
    if (!WriteTourFile(Path("best.tour"), record_.instanceName, state_.best->order,
                       state_.best->cost, error))
        wxLogWarning("%s", error);
}

void Run::LogWorkers(const std::string& line) {
    if (workersLog_ == nullptr) return;
    std::fputs(line.c_str(), workersLog_);
    std::fputc('\n', workersLog_);
}

// Ends every worker; the run's figures are taken first, while the workers still exist.
void Run::Stop() {
    stopping_ = true;
    console_.ClearStatus();
    record_.coordinatorShare = ProcessorShare(getpid());
    for (auto& [tid, index] : byTid_) {
        Worker& worker = workers_[index];
        if (vm_.IsLocal(tid)) {
            worker.record.processorShare = ProcessorShare(worker.record.pid);
            worker.record.runQueueShare = RunQueueShare(worker.record.pid);
            if (worker.record.processorShare)
                wxLogVerbose(
                    "%s: processor %.1f%% of its time, waiting for a processor %s, blocked (for "
                    "replies) the rest",
                    Label(worker), 100 * *worker.record.processorShare,
                    worker.record.runQueueShare
                        ? Fixed("%.1f%%", 100 * *worker.record.runQueueShare)
                        : "?");
        }
    }
    for (int slot = 0; slot < slots_.Count(); ++slot) slots_.Ended(slot);
    for (auto& [tid, index] : byTid_) vm_.Kill(tid);
    // The notices confirm the workers are gone; reports still in flight are not answered.
    const double deadline = Elapsed() + kEndWait;
    while (!byTid_.empty() && gStops < 2) {
        const double left = deadline - Elapsed();
        if (left <= 0) break;
        const VirtualMachine::Message message = vm_.Receive(std::min(left, 0.1));
        if (message.kind == VirtualMachine::Message::Kind::ExitNotice)
            OnExit(message.task);
        else if (message.kind == VirtualMachine::Message::Kind::Output)
            OnOutput(message);
        else if (message.kind == VirtualMachine::Message::Kind::Failure && gStops == 0)
            break;
    }
    const double now = Elapsed();
    for (auto& [tid, index] : byTid_) {
        Worker& worker = workers_[index];
        worker.record.endedAt = now;
        worker.record.end = "stopped";
        // One that ignores PVM's request still must not outlive the run.
        if (vm_.IsLocal(tid) && worker.record.pid > 0 && kill(worker.record.pid, SIGKILL) == 0) {
            if (gStops < 2) wxLogWarning("%s did not confirm its end; killed", Label(worker));
            VirtualMachine::RemoveTaskFiles(worker.record.pid);
        } else if (gStops < 2) {
            wxLogWarning("%s did not confirm its end", Label(worker));
        }
        ForgetPid(worker.record.pid);
    }
    byTid_.clear();
    record_.seconds = now;
}

void Run::WriteOutputs() {
    record_.endedAt = NowIso();
    if (record_.seconds == 0) record_.seconds = Elapsed();
    record_.searchBest = state_.searchBest;
    record_.best = state_.best;
    record_.hosts = hosts_;
    for (const Worker& w : workers_) record_.workers.push_back(w.record);
    std::string error;
    auto check = [&](bool ok) {
        if (!ok) wxLogWarning("%s", error);
    };
    if (state_.best) {
        check(WriteTourFile(Path("best.tour"), record_.instanceName, state_.best->order,
                            state_.best->cost, error));
        check(WriteTourSvg(Path("tour.svg"), plan_.instance, state_.best->order, state_.best->cost,
                           error));
    }
    check(WriteConvergenceCsv(Path("convergence.csv"), record_.convergence, error));
    check(WriteConvergenceSvg(Path("convergence.svg"), record_.convergence,
                              plan_.target.value_or(0), error));
    check(WriteFileAtomically(Path("run.json"), RunJson(record_).dump(2) + "\n", error));
    if (workersLog_ != nullptr) {
        std::fclose(workersLog_);
        workersLog_ = nullptr;
    }
}

}  // namespace

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction alarmAction {};
    alarmAction.sa_handler = OnAlarm;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
}

int ExecuteRun(const RunPlan& plan, Console& console) {
    Run run(plan, console);
    return run.Execute();
}

}  // namespace coordinator
