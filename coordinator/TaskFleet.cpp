#include "coordinator/TaskFleet.h"

#include <signal.h>
#include <wx/log.h>

#include "coordinator/ExitStatus.h"
#include "coordinator/StopSignals.h"
#include "exchange/PvmErrors.h"
#include "vm/DaemonFiles.h"

namespace coordinator {

namespace {

// How often the tasks' silences are looked at.
constexpr double kSilenceCheckInterval = 0.1;

}  // namespace

TaskFleet::TaskFleet(VirtualMachine& vm, RunOutput& output, const RunClock& clock,
                     Deadlines::Rules rules)
    : vm_(vm), output_(output), clock_(clock), deadlines_(rules) {}

int TaskFleet::Watch(int slot, int tid, size_t host, size_t index, double now) {
    vm_.Watch(tid);
    slots_.Started(slot, tid);
    const bool here = vm_.IsLocal(tid);
    deadlines_.Started(tid, now, here ? Deadlines::Where::Here : Deadlines::Where::Remote);
    if (!firstStartAt_) {
        firstStartAt_ = now;
        firstReportLimit_ = deadlines_.Limit(tid);
    }
    if (!hosts_[host].firstStartAt) hosts_[host].firstStartAt = now;
    const int pid = vm_.PidOf(tid);
    if (here) StopSignals::RememberWorker(pid);
    running_[tid] = Task{index, pid, host};
    return pid;
}

void TaskFleet::TellStarted(size_t index, double now, const std::string& where) {
    output_.Tell(Fixed("%.2f s: ", now) + LabelAt(index) + " started on " + where, false);
}

std::string TaskFleet::LeaveOut(HostRecord& host, const std::string& what, int status, double now) {
    const bool gone = VirtualMachine::HostGone(status);
    host.state = gone ? HostState::Deleted : HostState::LeftOut;
    host.reason = "cannot start " + what + " there (" + PvmErrorText(status) + ")";
    if (gone) host.deletedAt = now;
    output_.LogWorkers(Fixed("%.2f s: ", now) + "host " + host.name + ": " + host.reason);
    return host.reason;
}

std::optional<WorkerSlots::AfterLoss> TaskFleet::SpawnFailed(int slot, const std::string& what,
                                                             const std::string& error, double now) {
    if (!firstStartAt_) {
        CannotStart(what, error);
        return std::nullopt;
    }
    wxLogWarning("%s", error);
    return slots_.Lost(slot, now);
}

bool TaskFleet::CannotStart(const std::string& what, const std::string& error) {
    output_.Fail("tabu48: " + error, "cannot start " + what, kExitVirtualMachine);
    return false;
}

void TaskFleet::AnswersAgain(size_t host, int tid, const std::string& late) {
    HostRecord& h = hosts_[host];
    h.state = HostState::InUse;
    h.reason.clear();
    h.answeredAgainAt = clock_.Elapsed();
    output_.Tell(Fixed("%.2f s: ", *h.answeredAgainAt) + "host " + h.name + " answers again (" +
                 late + "); it may take workers again");
    vm_.Kill(tid);
}

std::vector<int> TaskFleet::RunningOn(size_t host) const {
    std::vector<int> tids;
    for (const auto& [tid, task] : running_) {
        if (task.host == host) tids.push_back(tid);
    }
    return tids;
}

void TaskFleet::Tick(double now) {
    deadlines_.Listening(now);
    if (now - lastSilenceCheck_ >= kSilenceCheckInterval) {
        lastSilenceCheck_ = now;
        CheckSilence(now);
    }
}

std::optional<double> TaskFleet::NoneReportedWithin(double now) const {
    if (anyReport_ || !firstStartAt_) return std::nullopt;
    const double allowed = 2 * firstReportLimit_;
    if (now - *firstStartAt_ <= allowed) return std::nullopt;
    return allowed;
}

void TaskFleet::OnExit(int tid) {
    auto it = running_.find(tid);
    if (it == running_.end()) {
        // One given up has ended after all: its socket goes with it.
        auto lost = givenUp_.find(tid);
        if (lost == givenUp_.end()) return;
        if (vm_.IsLocal(tid)) RemoveTaskFiles(lost->second);
        givenUp_.erase(lost);
        return;
    }
    const Task task = it->second;
    running_.erase(it);
    if (vm_.IsLocal(tid)) RemoveTaskFiles(task.pid);
    StopSignals::ForgetWorker(task.pid);
    if (stopping_) {
        EndedWithRun(task.index, clock_.Elapsed());
        return;
    }
    Lose(tid, task, LostBy::Exit, "ended unexpectedly");
}

// A task that stays silent far beyond its usual interval is given up. When its host's silence
// is the picture, the host is taken as cut off: the tasks there are given up and no new ones go
// there while it stays silent.
void TaskFleet::CheckSilence(double now) {
    for (const int tid : deadlines_.Overdue(now)) {
        auto it = running_.find(tid);
        if (it == running_.end()) {
            deadlines_.Forget(tid);
            continue;
        }
        const Task task = it->second;
        HostRecord& host = hosts_[task.host];
        const std::string silence = "for " + Fixed("%.1f", deadlines_.Silence(tid, now)) +
                                    " s (allowed " + Fixed("%.1f", deadlines_.Limit(tid)) + " s)";
        const std::vector<int> lost =
            host.master ? std::vector<int>{} : LostWithSilentHost(tid, task.host, now);
        if (lost.empty()) {
            // Its host is fine: the task itself hangs.
            if (host.master && task.pid > 0) kill(task.pid, SIGKILL);
            GiveUp(tid, LostBy::Silence, NotHeard() + " " + silence);
            continue;
        }
        host.MarkSuspect(now, HostNotHeard() + " " + silence);
        output_.Tell(Fixed("%.2f s: ", now) + "host " + host.name + " is silent: " + host.reason +
                     "; " + TakenWithSilentHost(lost.size()));
        for (const int gone : lost) GiveUp(gone, LostBy::HostSilence, "went silent with its host");
    }
}

void TaskFleet::OnHostDeleted(int dtid) {
    for (size_t i = 0; i < hosts_.size(); ++i) {
        HostRecord& host = hosts_[i];
        if (host.dtid != dtid || host.state == HostState::Deleted) continue;
        const double now = clock_.Elapsed();
        host.MarkDeleted(now);
        const std::vector<int> lost = RunningOn(i);
        output_.Tell(Fixed("%.2f s: ", now) + "host " + host.name + " left the virtual machine (" +
                     host.reason + "); " + TakenWithDeletedHost(lost.size()));
        for (const int tid : lost) GiveUp(tid, LostBy::HostDeleted, "went with its host");
    }
}

// Replies to a task given up are no longer awaited; a late report from it is answered like any.
// Only a task on a host that still answers is told to end: a signal for a task on a host that is
// cut off holds up our daemon, the longer the more often it retries, and with it every other
// host's notices.
void TaskFleet::GiveUp(int tid, LostBy cause, const std::string& why) {
    auto it = running_.find(tid);
    if (it == running_.end()) return;
    const Task task = it->second;
    running_.erase(it);
    givenUp_[tid] = task.pid;
    const HostRecord& host = hosts_[task.host];
    if (host.state == HostState::InUse) vm_.Kill(tid);
    StopSignals::ForgetWorker(task.pid);
    Lose(tid, task, cause, "on " + host.name + " " + why + "; taken as lost");
}

void TaskFleet::Lose(int tid, const Task& task, LostBy cause, const std::string& what) {
    deadlines_.Forget(tid);
    const double now = clock_.Elapsed();
    const std::string done = RecordLoss(task.index, cause, now);
    const std::optional<int> slot = slots_.SlotOf(tid);
    if (!slot) return;
    const WorkerSlots::AfterLoss after = slots_.Lost(*slot, now);
    // A lost host has told its own line already.
    output_.Tell(Fixed("%.2f s: ", now) + LabelAt(task.index) + " " + what + done + "; " +
                     SlotAfterLoss(*slot, after),
                 cause != LostBy::HostSilence && cause != LostBy::HostDeleted);
}

void TaskFleet::FinishStop(double now) {
    const bool atOnce = StopSignals::Requests() >= 2;
    for (const auto& [tid, task] : running_) {
        EndedWithRun(task.index, now);
        // One that ignores PVM's request still must not outlive the run.
        if (vm_.IsLocal(tid) && task.pid > 0 && kill(task.pid, SIGKILL) == 0) {
            if (!atOnce) wxLogWarning("%s did not confirm its end; killed", LabelAt(task.index));
            RemoveTaskFiles(task.pid);
        } else if (!atOnce) {
            Unconfirmed(tid);
            wxLogWarning("%s did not confirm its end", LabelAt(task.index));
        }
        StopSignals::ForgetWorker(task.pid);
    }
    running_.clear();
}

}  // namespace coordinator
