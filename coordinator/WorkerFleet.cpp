/*
 * Places workers on hosts, starts them, records what each one reports and settles what its loss
 * means for its slot and host. SetUp or SetUpHere has to run first, because Start reads the hosts,
 * slots and seed source they fill in. Start appends each new worker to workers_, and its index
 * there is its number from then on, for the loss handling as well as for the flight record. Heard
 * and Reported find the same entry again by tid and update it together with its host. BeginStop
 * takes the last figures, and from then on reports no longer change the records.
 */
#include "coordinator/WorkerFleet.h"

#include <wx/log.h>

#include <cstdlib>

#include "coordinator/ExitStatus.h"
#include "coordinator/HostSetup.h"
#include "problem/Odleglosc.h"
#include "vm/Placement.h"
#include "vm/ProcessorShare.h"

namespace coordinator {

namespace {

// Malformed reports told on the console per worker; all are counted, later ones only in the log.
constexpr long kMalformedShown = 3;

std::string Workers(int count) {
    return std::to_string(count) + (count == 1 ? " worker" : " workers");
}

}  // namespace

WorkerFleet::WorkerFleet(VirtualMachine& vm, RunOutput& reporter, const RunClock& clock)
    : TaskFleet(vm, reporter, clock, Deadlines::ForCities(Deadlines::Rules{}, Cities())) {}

// Takes the place of SetUp for a relay: the list holds one host, the number of workers comes
// straight from the plan, and no processor is kept back for an improver.
void WorkerFleet::SetUpHere(const RunPlan& plan, const std::string& hostName, int firstSlot,
                            std::function<std::optional<std::uint32_t>()> seeds) {
    HostRecord host;
    // The substitute name serves messages only. With an empty hostName, spawnOnHost_ is false and
    // there is one host, so Start passes PVM an empty name, not this text.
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

// Searches from the newest worker back, so if PVM gives the tid of an ended task to a later one,
// the later worker is found. The pointer goes into workers_ and is good only until Start appends
// another.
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

// Writes every host, not just the master, so a second call with improve false takes the
// reservation back.
void KeepProcessorForImprover(std::vector<HostRecord>& hosts, bool improve) {
    for (HostRecord& h : hosts) h.keptForImprover = h.master && improve ? 1 : 0;
}

int DefaultWorkerCount(const std::vector<HostRecord>& hosts) {
    std::vector<HostShare> shares;
    for (const HostRecord& h : hosts)
        shares.push_back(HostShare{h.WorkerWeight(), 0, h.state == HostState::InUse});
    return WorkersForProcessors(shares, kMostWorkers);
}

// Unless the plan gives a number, the number of workers follows from the hosts, so the slots can
// be made only after the hosts have been probed.
bool WorkerFleet::SetUp(const RunPlan& plan, const std::function<bool()>& stopped) {
    hosts_ = SetUpHosts(vm_, plan, stopped);
    instanceHere_ = plan.instanceSnapshot;
    instanceElsewhere_ = plan.instanceExport;
    // Has to come before the shares and the default count are worked out, as both are meant to
    // leave out the processor kept back.
    KeepProcessorForImprover(hosts_, plan.options.improve);
    std::vector<HostShare> shares;
    for (const HostRecord& h : hosts_)
        shares.push_back(HostShare{h.WorkerWeight(), 0, h.state == HostState::InUse});
    // No worker runs yet, so this asks only whether any host is open at all. If none is, every
    // host's reason goes into the error, as in "; a: reason; b: reason".
    if (!NextHost(shares)) {
        std::string reasons;
        for (const HostRecord& h : hosts_) reasons += "; " + h.name + ": " + h.reason;
        output_.Fail("tabu48: no host can run the worker" + reasons, "no host can run the worker",
                     kExitVirtualMachine);
        return false;
    }
    int workers = plan.options.workers;
    if (!plan.options.workersGiven) workers = DefaultWorkerCount(hosts_);
    // The number really used goes into the record, also when it was worked out here and not given.
    output_.Record().options.workers = workers;
    slots_ = WorkerSlots(workers);
    seeds_.emplace(plan.options.seed);
    // The function holds a pointer to this fleet and draws from its seeds_, so the fleet must not
    // be moved or copied after SetUp.
    nextSeed_ = [this]() -> std::optional<std::uint32_t> { return seeds_->Next(); };
    return true;
}

// True means only that the run can go on, not that a worker was started: the slot may have been
// retired, or still be waiting for a seed or for another host. Callers have to look at the slots
// again.
bool WorkerFleet::Start(int slot) {
    // A host whose workers have all gone quiet may be cut off: a spawn there would wait for
    // PVM's own verdict, minutes.
    const double before = clock_.Elapsed();
    // Built in the order of hosts_, so the index NextHost returns is good for both lists.
    std::vector<HostShare> shares;
    for (size_t i = 0; i < hosts_.size(); ++i) {
        const std::vector<int> running = RunningOn(i);
        // A host with no workers does not count as quiet; otherwise it could never get its first
        // one.
        const bool quiet = !running.empty() && deadlines_.AllQuiet(running, before);
        shares.push_back(HostShare{hosts_[i].WorkerWeight(), static_cast<int>(running.size()),
                                   hosts_[i].state == HostState::InUse && !quiet});
    }
    const std::optional<size_t> place = NextHost(shares);
    if (!place) {
        // With other workers still running, only this slot is given up. With none, nothing is left
        // to carry the run, and it fails. The slot is told by its number in the run: slot 2 of a
        // fleet with firstSlot_ 4 is slot 7.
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
    // The slot stays waiting, so NextToStart offers it again at once. A caller whose seeds can run
    // out has to check for them first, as the relay's loop does, or it would spin here.
    if (!drawn) return true;  // the slot waits for seeds
    const std::uint32_t seed = *drawn;
    // The environment belongs to the whole process and the next start overwrites it, so both
    // variables must be set before the Spawn they are meant for.
    setenv("TABU48_SEED", std::to_string(seed).c_str(), 1);
    // The host is named only when there is a choice: a lone machine spawns as it always has.
    const int tid = vm_.Spawn(host.worker, {}, hosts_.size() > 1 || spawnOnHost_ ? host.name : "",
                              error, status);
    const double now = clock_.Elapsed();
    if (tid == 0 && VirtualMachine::HostCannotRun(status)) {
        // The host cannot run it at all: the slot waits for another host, losing nothing.
        const std::string reason = LeaveOut(host, "the worker " + host.worker, status, now);
        // Closes the host in this call's own list too, so that the NextHost below tells whether
        // any other host could take the slot.
        shares[*place].open = false;
        if (slots_.Running() == 0 && !NextHost(shares)) return CannotStart("a worker", error);
        wxLogWarning("host %s: %s; no workers there", host.name, reason);
        return true;
    }
    if (tid == 0) {
        // Any other failure is charged to the slot. No value means the run cannot go on, and Start
        // then returns false.
        const std::optional<WorkerSlots::AfterLoss> after =
            SpawnFailed(slot, "a worker", error, now);
        if (after == WorkerSlots::AfterLoss::GiveUp)
            wxLogWarning("slot %d could not start a worker %d times within a minute; not refilled",
                         firstSlot_ + slot + 1, WorkerSlots::kMostLosses);
        return after.has_value();
    }
    ++host.workersStarted;
    ++host.workersRunning;
    Worker worker;
    worker.host = *place;
    worker.record.slot = firstSlot_ + slot + 1;
    worker.record.tid = tid;
    worker.record.host = host.name;
    // The worker is registered under workers_.size(), the index it gets from the push_back below,
    // so nothing may be appended in between.
    worker.record.pid = Watch(slot, tid, *place, workers_.size(), now);
    worker.record.seed = seed;
    worker.record.startedAt = now;
    workers_.push_back(worker);
    TellStarted(workers_.size() - 1, now,
                (worker.record.host.empty() ? "?" : worker.record.host) + ", pid " +
                    std::to_string(worker.record.pid));
    return true;
}

// A report from a running worker renews its deadline. One from a worker already given up counts
// only if it was lost to the silence of its host and that host is still suspect: it shows that the
// host can be reached again.
void WorkerFleet::Heard(int tid) {
    Worker* worker = stopping_ ? nullptr : FindAny(tid);
    if (worker == nullptr) return;
    NoteReport();
    if (worker->record.end == WorkerEnd::Running) {
        deadlines_.Heard(tid, clock_.Elapsed());
    } else if (worker->record.lostBy == LostBy::HostSilence &&
               hosts_[worker->host].state == HostState::Suspect) {
        // The worker was given up and told to end; its reply is harmless.
        AnswersAgain(worker->host, tid, "a late report from " + Label(*worker));
    }
}

int WorkerFleet::IndexOf(int tid) {
    const Worker* worker = FindAny(tid);
    return worker != nullptr ? static_cast<int>(worker - workers_.data()) : -1;
}

// An unknown sender is warned about once and then passed back under its bare tid. While the fleet
// is stopping, our own workers are treated as unknown too, without the warning, so their records
// stay as they are.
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
    // This report is already counted in malformed, so the third bad one is still shown and the
    // fourth is the first that is not.
    return Sender{Label(*worker), w.malformed <= kMalformedShown};
}

// The flight record hears of the end before the entry changes. The text returned is the tail of a
// sentence, such as " after 12 reports", hence the leading space.
std::string WorkerFleet::RecordLoss(size_t index, LostBy cause, double now) {
    if (flightWriter_ != nullptr) flightWriter_->Ended(static_cast<int>(index));
    Worker& worker = workers_[index];
    worker.record.endedAt = now;
    worker.record.end = WorkerEnd::Lost;
    worker.record.lostBy = cause;
    --hosts_[worker.host].workersRunning;
    ++hosts_[worker.host].workersLost;
    return " after " + std::to_string(worker.record.reports) + " reports";
}

// GiveUp comes from a slot that is already retired, so InService no longer counts it: when the
// first of 8 slots is given up, the text says 7 workers.
std::string WorkerFleet::SlotAfterLoss(int slot, WorkerSlots::AfterLoss after) {
    if (after == WorkerSlots::AfterLoss::Refill) return "starting a replacement";
    return "slot " + std::to_string(firstSlot_ + slot + 1) + " lost " +
           std::to_string(WorkerSlots::kMostLosses) +
           " workers within a minute and is not refilled; going on with " +
           Workers(slots_.InService());
}

// An end with the run is no loss: unlike RecordLoss, this leaves the host's counts and the flight
// record alone.
void WorkerFleet::EndedWithRun(size_t index, double now) {
    WorkerRecord& record = workers_[index].record;
    record.endedAt = now;
    record.end = WorkerEnd::Stopped;
}

// All or none: one worker still reporting keeps the host, and the list is empty. A host with a
// single worker is judged by that one alone.
std::vector<int> WorkerFleet::LostWithSilentHost(int, size_t host, double now) const {
    const std::vector<int> running = RunningOn(host);
    return deadlines_.AllQuiet(running, now) ? running : std::vector<int>{};
}

std::string WorkerFleet::TakenWithSilentHost(size_t count) const {
    return "its " + std::to_string(count) + (count == 1 ? " worker is" : " workers are") +
           " taken as lost and no new workers go there while it stays silent";
}

std::string WorkerFleet::TakenWithDeletedHost(size_t count) const {
    return Workers(static_cast<int>(count)) + " lost with it";
}

// The loop runs to the end, so the newest worker with this tid wins, as in FindAny. Output is
// still labelled while the fleet is stopping. For a task that is no worker, an unfinished line is
// not kept for the next call.
void WorkerFleet::OnOutput(int task, const std::string& text) {
    Worker* worker = nullptr;
    for (Worker& w : workers_) {
        if (w.record.tid == task) worker = &w;
    }
    std::string scratch;
    output_.WorkerOutput(worker ? Label(*worker) : TidText(task),
                         worker ? worker->partialLine : scratch, text);
}

// The order matters: the processor figures are read by pid while the processes still exist, and
// the slots are ended before the kills, so that no exit that follows leaves a slot waiting for a
// replacement.
void WorkerFleet::BeginStop() {
    stopping_ = true;
    for (const auto& [tid, task] : running_) {
        Worker& worker = workers_[task.index];
        // A pid means something only on its own machine, so workers elsewhere keep their shares
        // empty.
        if (vm_.IsLocal(tid)) {
            worker.record.processorShare = ProcessorShare(worker.record.pid);
            worker.record.runQueueShare = RunQueueShare(worker.record.pid);
            // The shares are fractions: 0.873 is written as 87.3%.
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
    for (const auto& [tid, task] : running_) vm_.Kill(tid);
}

}  // namespace coordinator
