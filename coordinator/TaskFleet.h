#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/Deadlines.h"
#include "coordinator/Fleet.h"
#include "coordinator/RunClock.h"
#include "coordinator/RunOutput.h"
#include "coordinator/RunRecord.h"
#include "coordinator/WorkerSlots.h"
#include "vm/VirtualMachine.h"

namespace coordinator {

// Tasks started into slots on the hosts of the virtual machine and watched there: the workers of
// a flat run, or the relays that keep them. Whatever takes a task while the run goes on (its
// exit, its silence, its host's silence or departure) goes through one path that refills its slot
// or gives the slot up; when the run ends, the ones that do not confirm their end are killed.
//
// What a kind of task records of itself, and how the log speaks of it, is its fleet's own.
class TaskFleet : public Fleet {
public:
    const std::vector<HostRecord>& Hosts() const override { return hosts_; }
    int InService() const override { return slots_.InService(); }
    std::optional<int> NextToStart() const override { return slots_.NextToStart(); }

    // Once per turn of the loop: the daemon is listened to; overdue silences are looked at.
    void Tick(double now) override;
    // When no task at all has reported within twice the first-report deadline of the first one
    // started, they cannot run here (the wrong program, an instance they cannot read): the
    // seconds that were allowed, or nothing while that is not the case.
    std::optional<double> NoneReportedWithin(double now) const override;

    void OnExit(int tid) override;
    void OnHostDeleted(int dtid) override;

    // Every task confirmed its end.
    bool AllEnded() const override { return running_.empty(); }
    // The ones that did not confirm are killed where that can be done.
    void FinishStop(double now) override;

protected:
    TaskFleet(VirtualMachine& vm, RunOutput& output, const RunClock& clock, Deadlines::Rules rules);

    // A task still running: its place in the fleet's own list, its process and its host.
    struct Task {
        size_t index = 0;
        int pid = 0;
        size_t host = 0;  // index in hosts_
    };

    // tid was spawned at now for slot on hosts_[host], the fleet's task number index: it is
    // watched from now on. Returns its pid.
    int Watch(int slot, int tid, size_t host, size_t index, double now);
    // The task at index started at now; where tells the host and what else the log shows.
    void TellStarted(size_t index, double now, const std::string& where);
    // host cannot run what (the spawn's status says so): it is left out, or taken as gone.
    // Returns the reason.
    std::string LeaveOut(HostRecord& host, const std::string& what, int status, double now);
    // The spawn of what for slot gave no task for another cause. Before any task of the run has
    // started, the run cannot go on (told; nothing returned); later the slot counts it as a loss.
    std::optional<WorkerSlots::AfterLoss> SpawnFailed(int slot, const std::string& what,
                                                      const std::string& error, double now);
    // The run ends for want of what (told); always false, for the caller to return.
    bool CannotStart(const std::string& what, const std::string& error);
    // A task given up with hosts_[host] reported after all (late, which says what): the host was
    // only slow, or came back, and may take tasks again. The task itself is told to end.
    void AnswersAgain(size_t host, int tid, const std::string& late);
    // The tids running on hosts_[host], in tid order.
    std::vector<int> RunningOn(size_t host) const;
    void NoteReport() { anyReport_ = true; }

    // What each kind of task does its own way.
    //
    // The task at index, as the log names it.
    virtual std::string LabelAt(size_t index) const = 0;
    // The task at index was lost by cause at now: its own records follow. Returns what it had
    // done, for the log (" after 12 reports").
    virtual std::string RecordLoss(size_t index, LostBy cause, double now) = 0;
    // What becomes of slot after a loss, for the log.
    virtual std::string SlotAfterLoss(int slot, WorkerSlots::AfterLoss after) = 0;
    // The task at index ended with the run at now.
    virtual void EndedWithRun(size_t index, double now) = 0;
    // tid is overdue on hosts_[host], a host other than this one: the tasks lost with the host
    // when its silence is the host's, none when tid hangs alone.
    virtual std::vector<int> LostWithSilentHost(int tid, size_t host, double now) const = 0;
    // A task that did not confirm its end and could not be killed here.
    virtual void Unconfirmed(int tid) { (void)tid; }

    // How the log tells a silence ("has not reported"), a host's silence ("no report from its
    // workers"), and what a silent or departed host takes with it (count tasks).
    virtual std::string NotHeard() const = 0;
    virtual std::string HostNotHeard() const = 0;
    virtual std::string TakenWithSilentHost(size_t count) const = 0;
    virtual std::string TakenWithDeletedHost(size_t count) const = 0;

    VirtualMachine& vm_;
    RunOutput& output_;
    const RunClock& clock_;
    std::vector<HostRecord> hosts_;
    WorkerSlots slots_{0};
    Deadlines deadlines_;
    std::map<int, Task> running_;  // by tid
    bool stopping_ = false;

private:
    void CheckSilence(double now);
    // Gives up a task that PVM has not reported ended.
    void GiveUp(int tid, LostBy cause, const std::string& why);
    // The one path for a task lost while the run goes on; what says how, for the log.
    void Lose(int tid, const Task& task, LostBy cause, const std::string& what);

    std::map<int, int> givenUp_;  // tid -> pid, until PVM tells of their end
    double lastSilenceCheck_ = 0;
    std::optional<double> firstStartAt_;  // of the first task of the run
    double firstReportLimit_ = 0;         // that task's first-report deadline
    bool anyReport_ = false;
};

}  // namespace coordinator
