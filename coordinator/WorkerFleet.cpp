#include "coordinator/WorkerFleet.h"

#include <signal.h>
#include <wx/log.h>

#include <cstdlib>

#include "coordinator/ExitStatus.h"
#include "coordinator/HostSetup.h"
#include "coordinator/StopSignals.h"
#include "exchange/PvmErrors.h"
#include "vm/Placement.h"
#include "vm/ProcessorShare.h"

namespace coordinator {

namespace {

// How often the workers' silences are looked at.
constexpr double kSilenceCheckInterval = 0.1;

// Malformed reports told on the console per worker; all are counted, later ones only in the log.
constexpr long kMalformedShown = 3;

std::string Workers(int count) {
    return std::to_string(count) + (count == 1 ? " worker" : " workers");
}

}  // namespace

WorkerFleet::WorkerFleet(VirtualMachine& vm, RunOutput& reporter, const RunClock& clock)
    : vm_(vm), output_(reporter), clock_(clock) {}

void WorkerFleet::SetUpHere(const RunPlan& plan, const std::string& hostName, int firstSlot,
                            std::function<std::optional<std::uint32_t>()> seeds) {
    HostRecord host;
    host.name = hostName.empty() ? "this host" : hostName;
    host.master = true;  // the relay's own
    host.worker = plan.workerPath;
    host.processors = plan.localProcessors;
    hosts_ = {host};
    instanceHere_ = plan.instanceSnapshot;
    instanceElsewhere_ = plan.instanceExport;
    slots_ = WorkerSlots(plan.options.workers);
    firstSlot_ = firstSlot;
    nextSeed_ = std::move(seeds);
    // PVM would place a task spawned without a host anywhere in the virtual machine.
    spawnOnHost_ = !hostName.empty();
}

std::string WorkerFleet::Label(const Worker& w) const {
    return "worker " + std::to_string(w.record.slot) + " (" + TidText(w.record.tid) + ")";
}

WorkerFleet::Worker* WorkerFleet::FindAny(int tid) {
    for (auto it = workers_.rbegin(); it != workers_.rend(); ++it) {
        if (it->record.tid == tid) return &*it;
    }
    return nullptr;
}

std::vector<WorkerRecord> WorkerFleet::Records() const {
    std::vector<WorkerRecord> records;
    for (const Worker& w : workers_) records.push_back(w.record);
    return records;
}

std::vector<int> WorkerFleet::RunningOn(size_t host) const {
    std::vector<int> tids;
    for (const auto& [tid, index] : byTid_) {
        if (workers_[index].host == host) tids.push_back(tid);
    }
    return tids;
}

bool WorkerFleet::SetUp(const RunPlan& plan, const std::function<bool()>& stopped) {
    hosts_ = SetUpHosts(vm_, plan, stopped);
    instanceHere_ = plan.instanceSnapshot;
    instanceElsewhere_ = plan.instanceExport;
    std::vector<HostShare> shares;
    for (const HostRecord& h : hosts_)
        shares.push_back(HostShare{h.processors.value_or(1), 0, h.state == HostState::InUse});
    if (!NextHost(shares)) {
        std::string reasons;
        for (const HostRecord& h : hosts_) reasons += "; " + h.name + ": " + h.reason;
        output_.Fail("tabu48: no host can run the worker" + reasons, "no host can run the worker",
                     kExitVirtualMachine);
        return false;
    }
    int workers = plan.options.workers;
    // The improver and the proof run beside the desk on a thread of their own: with the improver
    // on, one processor is left to them, so that they need not compete with the workers.
    if (!plan.options.workersGiven)
        workers = WorkersForProcessors(shares, kMostWorkers, plan.options.improve ? 1 : 0);
    output_.Record().options.workers = workers;
    slots_ = WorkerSlots(workers);
    seeds_.emplace(plan.options.seed);
    nextSeed_ = [this]() -> std::optional<std::uint32_t> { return seeds_->Next(); };
    return true;
}

std::optional<int> WorkerFleet::NextToStart() const { return slots_.NextToStart(); }

bool WorkerFleet::Start(int slot) {
    // A host whose workers have all gone quiet may be cut off: a spawn there would wait for
    // PVM's own verdict, minutes.
    const double before = clock_.Elapsed();
    std::vector<HostShare> shares;
    for (size_t i = 0; i < hosts_.size(); ++i) {
        const std::vector<int> running = RunningOn(i);
        const bool quiet = !running.empty() && deadlines_.AllQuiet(running, before);
        shares.push_back(HostShare{hosts_[i].processors.value_or(1),
                                   static_cast<int>(running.size()),
                                   hosts_[i].state == HostState::InUse && !quiet});
    }
    const std::optional<size_t> place = NextHost(shares);
    if (!place) {
        if (slots_.Running() == 0) {
            output_.Fail("tabu48: no host is left to run workers", "no host left",
                         kExitVirtualMachine);
            return false;
        }
        slots_.Ended(slot);
        output_.Tell(Fixed("%.2f s: ", before) + "no host is open for slot " +
                     std::to_string(firstSlot_ + slot + 1) + "; going on with " +
                     Workers(slots_.InService()));
        return true;
    }
    HostRecord& host = hosts_[*place];
    std::string error;
    int status = 0;
    // Workers here read the run's own copy of the instance; elsewhere the file the probe found
    // with the same bytes (or the built-in att48).
    setenv("TABU48_INSTANCE", (host.master ? instanceHere_ : instanceElsewhere_).c_str(), 1);
    // A seed of its own, never given twice in the run, even to a worker that failed to start.
    const std::optional<std::uint32_t> drawn =
        nextSeed_ ? nextSeed_() : std::optional<std::uint32_t>(0);
    if (!drawn) return true;  // the slot waits for seeds
    const std::uint32_t seed = *drawn;
    setenv("TABU48_SEED", std::to_string(seed).c_str(), 1);
    // The host is named only when there is a choice: a lone machine spawns as it always has.
    const int tid = vm_.Spawn(host.worker, {}, hosts_.size() > 1 || spawnOnHost_ ? host.name : "",
                              error, status);
    const double now = clock_.Elapsed();
    if (tid == 0 && VirtualMachine::HostCannotRun(status)) {
        // The host cannot run it at all: the slot waits for another host, losing nothing.
        const std::string reason =
            "cannot start the worker " + host.worker + " there (" + PvmErrorText(status) + ")";
        host.state = VirtualMachine::HostGone(status) ? HostState::Deleted : HostState::LeftOut;
        host.reason = reason;
        if (VirtualMachine::HostGone(status)) host.deletedAt = now;
        output_.LogWorkers(Fixed("%.2f s: ", now) + "host " + host.name + ": " + reason);
        shares[*place].open = false;
        if (slots_.Running() == 0 && !NextHost(shares)) {
            output_.Fail("tabu48: " + error, "cannot start a worker", kExitVirtualMachine);
            return false;
        }
        wxLogWarning("host %s: %s; no workers there", host.name, reason);
        return true;
    }
    if (tid == 0) {
        if (workers_.empty()) {
            output_.Fail("tabu48: " + error, "cannot start a worker", kExitVirtualMachine);
            return false;
        }
        wxLogWarning("%s", error);
        if (slots_.Lost(slot, now) == WorkerSlots::AfterLoss::GiveUp)
            wxLogWarning("slot %d could not start a worker %d times within a minute; not refilled",
                         firstSlot_ + slot + 1, WorkerSlots::kMostLosses);
        return true;
    }
    vm_.Watch(tid);
    slots_.Started(slot, tid);
    deadlines_.Started(tid, now,
                       vm_.IsLocal(tid) ? Deadlines::Where::Here : Deadlines::Where::Remote);
    if (!firstStartAt_) {
        firstStartAt_ = now;
        firstReportLimit_ = deadlines_.Limit(tid);
    }
    ++host.workersStarted;
    ++host.workersRunning;
    if (!host.firstStartAt) host.firstStartAt = now;
    Worker worker;
    worker.host = *place;
    worker.record.slot = firstSlot_ + slot + 1;
    worker.record.tid = tid;
    worker.record.host = host.name;
    worker.record.pid = vm_.PidOf(tid);
    worker.record.seed = seed;
    worker.record.startedAt = now;
    if (vm_.IsLocal(tid)) StopSignals::RememberWorker(worker.record.pid);
    byTid_[tid] = workers_.size();
    workers_.push_back(worker);
    output_.Tell(Fixed("%.2f s: ", now) + Label(workers_.back()) + " started on " +
                     (worker.record.host.empty() ? "?" : worker.record.host) + ", pid " +
                     std::to_string(worker.record.pid),
                 false);
    return true;
}

void WorkerFleet::Tick(double now) {
    deadlines_.Listening(now);
    if (now - lastSilenceCheck_ >= kSilenceCheckInterval) {
        lastSilenceCheck_ = now;
        CheckSilence(now);
    }
}

std::optional<double> WorkerFleet::NoneReportedWithin(double now) const {
    if (anyReport_ || !firstStartAt_) return std::nullopt;
    const double allowed = 2 * firstReportLimit_;
    if (now - *firstStartAt_ <= allowed) return std::nullopt;
    return allowed;
}

void WorkerFleet::Heard(int tid) {
    Worker* worker = stopping_ ? nullptr : FindAny(tid);
    if (worker != nullptr) anyReport_ = true;
    if (worker == nullptr) return;
    if (worker->record.end == WorkerEnd::Running) {
        deadlines_.Heard(tid, clock_.Elapsed());
    } else if (worker->record.lostBy == LostBy::HostSilence &&
               hosts_[worker->host].state == HostState::Suspect) {
        // Its host was only slow, or came back: it may take workers again. The task itself was
        // given up and told to end; its reply is harmless.
        HostRecord& host = hosts_[worker->host];
        host.state = HostState::InUse;
        host.reason.clear();
        host.answeredAgainAt = clock_.Elapsed();
        output_.Tell(Fixed("%.2f s: ", *host.answeredAgainAt) + "host " + host.name +
                     " answers again (a late report from " + Label(*worker) +
                     "); it may take workers again");
        vm_.Kill(tid);
    }
}

int WorkerFleet::IndexOf(int tid) {
    const Worker* worker = FindAny(tid);
    return worker != nullptr ? static_cast<int>(worker - workers_.data()) : -1;
}

WorkerFleet::Sender WorkerFleet::Reported(int source, bool valid, std::optional<double> ownBest) {
    Worker* worker = stopping_ ? nullptr : FindAny(source);
    if (!worker && !stopping_ && !strangers_[source]) {
        strangers_[source] = true;
        wxLogWarning("a report came from %s, which is not one of our workers; it was answered",
                     TidText(source));
    }
    if (!worker) return Sender{TidText(source), true};
    WorkerRecord& w = worker->record;
    HostRecord& host = hosts_[worker->host];
    ++host.reports;
    host.lastReportAt = clock_.Elapsed();
    ++w.reports;
    if (!valid) ++w.malformed;
    if (valid && ownBest) {
        if (!w.best || *ownBest < *w.best) w.best = *ownBest;
        if (!host.best || *ownBest < *host.best) host.best = *ownBest;
    }
    return Sender{Label(*worker), w.malformed <= kMalformedShown};
}

void WorkerFleet::OnExit(int tid) {
    auto it = byTid_.find(tid);
    if (it == byTid_.end()) {
        // One given up for its silence has ended after all: its socket goes with it.
        const Worker* lost = FindAny(tid);
        if (lost != nullptr && lost->record.end == WorkerEnd::Lost && vm_.IsLocal(tid))
            RemoveTaskFiles(lost->record.pid);
        return;
    }
    Worker& worker = workers_[it->second];
    byTid_.erase(it);
    if (vm_.IsLocal(tid)) RemoveTaskFiles(worker.record.pid);
    if (stopping_) {
        StopSignals::ForgetWorker(worker.record.pid);
        worker.record.endedAt = clock_.Elapsed();
        worker.record.end = WorkerEnd::Stopped;
        return;
    }
    Lose(worker, LostBy::Exit, "ended unexpectedly");
}

// A worker that stays silent far beyond its usual interval is given up. When the other workers
// of its host are quiet too, the host is taken as cut off: all its workers are given up and no
// new ones go there while it stays silent.
void WorkerFleet::CheckSilence(double now) {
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
            GiveUp(tid, LostBy::Silence,
                   "has not reported for " + Fixed("%.1f", silence) + " s (allowed " +
                       Fixed("%.1f", limit) + " s)");
            continue;
        }
        host.MarkSuspect(now, "no report from its workers for " + Fixed("%.1f", silence) +
                                  " s (allowed " + Fixed("%.1f", limit) + " s)");
        output_.Tell(Fixed("%.2f s: ", now) + "host " + host.name + " is silent: " + host.reason +
                     "; its " + std::to_string(running.size()) +
                     (running.size() == 1 ? " worker is" : " workers are") +
                     " taken as lost and no new workers go there while it stays silent");
        for (const int lost : running)
            GiveUp(lost, LostBy::HostSilence, "went silent with its host");
    }
}

void WorkerFleet::OnHostDeleted(int dtid) {
    for (size_t i = 0; i < hosts_.size(); ++i) {
        HostRecord& host = hosts_[i];
        if (host.dtid != dtid || host.state == HostState::Deleted) continue;
        const double now = clock_.Elapsed();
        host.MarkDeleted(now);
        const std::vector<int> running = RunningOn(i);
        output_.Tell(Fixed("%.2f s: ", now) + "host " + host.name + " left the virtual machine (" +
                     host.reason + "); " + Workers(static_cast<int>(running.size())) +
                     " lost with it");
        for (const int tid : running) GiveUp(tid, LostBy::HostDeleted, "went with its host");
    }
}

// Replies to a worker given up are no longer awaited; a late report from it is answered like
// any. Only a worker on a host that still answers is told to end: a signal for a task on a host
// that is cut off holds up our daemon, the longer the more often it retries, and with it every
// other host's notices.
void WorkerFleet::GiveUp(int tid, LostBy cause, const std::string& why) {
    auto it = byTid_.find(tid);
    if (it == byTid_.end()) return;
    Worker& worker = workers_[it->second];
    byTid_.erase(it);
    if (hosts_[worker.host].state == HostState::InUse) vm_.Kill(tid);
    Lose(worker, cause, "on " + worker.record.host + " " + why + "; taken as lost");
}

void WorkerFleet::Lose(Worker& worker, LostBy cause, const std::string& what) {
    if (flightWriter_ != nullptr) flightWriter_->Ended(static_cast<int>(&worker - workers_.data()));
    deadlines_.Forget(worker.record.tid);
    StopSignals::ForgetWorker(worker.record.pid);
    const double now = clock_.Elapsed();
    worker.record.endedAt = now;
    worker.record.end = WorkerEnd::Lost;
    worker.record.lostBy = cause;
    --hosts_[worker.host].workersRunning;
    ++hosts_[worker.host].workersLost;
    const std::optional<int> slot = slots_.SlotOf(worker.record.tid);
    if (!slot) return;
    const WorkerSlots::AfterLoss after = slots_.Lost(*slot, now);
    std::string line = Fixed("%.2f s: ", now) + Label(worker) + " " + what + " after " +
                       std::to_string(worker.record.reports) + " reports; ";
    if (after == WorkerSlots::AfterLoss::Refill) {
        line += "starting a replacement";
    } else {
        line += "slot " + std::to_string(firstSlot_ + *slot + 1) + " lost " +
                std::to_string(WorkerSlots::kMostLosses) +
                " workers within a minute and is not refilled; going on with " +
                Workers(slots_.InService());
    }
    // A lost host has told its own line already.
    output_.Tell(line, cause != LostBy::HostSilence && cause != LostBy::HostDeleted);
}

void WorkerFleet::OnOutput(int task, const std::string& text) {
    Worker* worker = nullptr;
    for (Worker& w : workers_) {
        if (w.record.tid == task) worker = &w;
    }
    std::string scratch;
    output_.WorkerOutput(worker ? Label(*worker) : TidText(task),
                         worker ? worker->partialLine : scratch, text);
}

void WorkerFleet::BeginStop() {
    stopping_ = true;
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
}

void WorkerFleet::FinishStop(double now) {
    const bool atOnce = StopSignals::Requests() >= 2;
    for (auto& [tid, index] : byTid_) {
        Worker& worker = workers_[index];
        worker.record.endedAt = now;
        worker.record.end = WorkerEnd::Stopped;
        // One that ignores PVM's request still must not outlive the run.
        if (vm_.IsLocal(tid) && worker.record.pid > 0 && kill(worker.record.pid, SIGKILL) == 0) {
            if (!atOnce) wxLogWarning("%s did not confirm its end; killed", Label(worker));
            RemoveTaskFiles(worker.record.pid);
        } else if (!atOnce) {
            wxLogWarning("%s did not confirm its end", Label(worker));
        }
        StopSignals::ForgetWorker(worker.record.pid);
    }
    byTid_.clear();
}

}  // namespace coordinator
