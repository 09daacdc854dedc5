#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/Deadlines.h"
#include "coordinator/Fleet.h"
#include "coordinator/RunClock.h"
#include "coordinator/RunOutput.h"
#include "coordinator/RunPlan.h"
#include "coordinator/RunRecord.h"
#include "coordinator/WorkerSlots.h"
#include "flight/FlightWriter.h"
#include "flight/Seeds.h"
#include "vm/VirtualMachine.h"

namespace coordinator {

// The workers of the run and the hosts they run on: which slot to fill and where, their exits,
// their silences, and the hosts that go silent or leave. Every loss of a worker, whatever took
// it, goes through one path that refills its slot or gives the slot up.
class WorkerFleet : public Fleet {
public:
    WorkerFleet(VirtualMachine& vm, RunOutput& reporter, const RunClock& clock);

    // The hosts of the virtual machine and the number of workers; false (with the status set and
    // the reason told) when no host can run a worker. stopped() cuts the waiting short.
    bool SetUp(const RunPlan& plan, const std::function<bool()>& stopped);
    // A relay's fleet: plan.options.workers workers on this machine alone, numbered from
    // firstSlot + 1, each with the next seed of seeds (none: the slot waits).
    void SetUpHere(const RunPlan& plan, const std::string& hostName, int firstSlot,
                   std::function<std::optional<std::uint32_t>()> seeds);

    const std::vector<HostRecord>& Hosts() const override { return hosts_; }
    std::vector<WorkerRecord> Records() const override;
    int Running() const override { return slots_.Running(); }
    int InService() const override { return slots_.InService(); }
    // Tells the flight record of each worker that ends while the run goes on (none: nothing).
    void WriteFlightTo(FlightSink* flightWriter) override { flightWriter_ = flightWriter; }

    // The slot to fill now, if one waits for a worker.
    std::optional<int> NextToStart() const override;
    // Starts a worker for slot on the next open host. False when the run cannot go on (told, and
    // the record says why).
    bool Start(int slot) override;

    // Once per turn of the loop: the daemon is listened to; overdue silences are looked at.
    void Tick(double now) override;

    // A report arrived from tid, before it is answered.
    void Heard(int tid) override;
    // tid's number in the run's list of workers (the order they were started), -1 for a task
    // that is not one of them.
    int IndexOf(int tid) override;
    // The tid of the run's worker number index (as IndexOf counts).
    int TidAt(int index) const { return workers_[static_cast<size_t>(index)].record.tid; }
    // When no worker at all has reported within twice the first-report deadline of the first
    // one started, the workers cannot run here (the wrong program, an instance they cannot
    // read): the seconds that were allowed, or nothing while that is not the case.
    std::optional<double> NoneReportedWithin(double now) const override;
    // A report from source was read; ownBest: the cheapest tour of its own. Returns the sender's
    // name and whether a malformed report is still shown on the console.
    Sender Reported(int source, bool valid, std::optional<double> ownBest) override;

    void OnExit(int tid) override;
    void OnHostDeleted(int dtid) override;
    void OnOutput(int task, const std::string& text) override;

    // The run ends: the workers' figures are taken while they still exist, every slot is ended
    // and every worker told to end.
    void BeginStop() override;
    // Every worker confirmed its end.
    bool AllEnded() const override { return byTid_.empty(); }
    // The ones that did not confirm are killed where that can be done.
    void FinishStop(double now) override;

private:
    struct Worker {
        WorkerRecord record;
        size_t host = 0;          // index in hosts_
        std::string partialLine;  // output not yet ended by a newline
    };

    std::string Label(const Worker& w) const;
    // The worker with this tid, also one that has ended: its last reports may still wait.
    Worker* FindAny(int tid);
    std::vector<int> RunningOn(size_t host) const;
    void CheckSilence(double now);
    // The one path for a worker lost while the run goes on; what says how, for the log.
    void Lose(Worker& worker, LostBy cause, const std::string& what);
    // Gives up a worker that PVM has not reported ended.
    void GiveUp(int tid, LostBy cause, const std::string& why);

    VirtualMachine& vm_;
    RunOutput& output_;
    const RunClock& clock_;
    std::vector<HostRecord> hosts_;  // this machine first
    WorkerSlots slots_{0};
    std::optional<WorkerSeeds> seeds_;  // one for each worker started
    std::function<std::optional<std::uint32_t>()> nextSeed_;
    int firstSlot_ = 0;         // the run's number of this fleet's first slot, less one
    bool spawnOnHost_ = false;  // name the host even when it is the only one (a relay's own)
    FlightSink* flightWriter_ = nullptr;
    Deadlines deadlines_;
    double lastSilenceCheck_ = 0;
    std::optional<double> firstStartAt_;  // of the first worker of the run
    double firstReportLimit_ = 0;         // that worker's first-report deadline
    bool anyReport_ = false;
    std::string instanceHere_;       // TABU48_INSTANCE of a worker on this machine
    std::string instanceElsewhere_;  // and on any other host
    std::vector<Worker> workers_;    // every worker started, in order
    std::map<int, size_t> byTid_;    // tid -> index in workers_, for the ones still running
    bool stopping_ = false;
    std::map<int, bool> strangers_;  // reports from tasks that are not our workers, told once
};

}  // namespace coordinator
