#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/RunClock.h"
#include "coordinator/RunOutput.h"
#include "coordinator/RunPlan.h"
#include "coordinator/RunRecord.h"
#include "coordinator/TaskFleet.h"
#include "flight/FlightWriter.h"
#include "flight/Seeds.h"
#include "vm/VirtualMachine.h"

namespace coordinator {

// The improver and the proof run beside the desk on a thread of their own: with the improver
// on, one processor of this machine is left to them, so that they need not compete with the
// workers. It counts in the default number of workers and in where they go.
void KeepProcessorForImprover(std::vector<HostRecord>& hosts, bool improve);

// The workers of a run without --workers: one per processor of each host in use, less what the
// hosts keep for the improver (KeepProcessorForImprover first), at least one.
int DefaultWorkerCount(const std::vector<HostRecord>& hosts);

// The workers of the run and the hosts they run on (this machine first): which slot to fill and
// where, what each one reported, and what a lost one leaves in the record.
class WorkerFleet : public TaskFleet {
public:
    WorkerFleet(VirtualMachine& vm, RunOutput& reporter, const RunClock& clock);

    // The hosts of the virtual machine and the number of workers; false (with the status set and
    // the reason told) when no host can run a worker. stopped() cuts the waiting short.
    bool SetUp(const RunPlan& plan, const std::function<bool()>& stopped);
    // A relay's fleet: plan.options.workers workers on this machine alone, numbered from
    // firstSlot + 1, each with the next seed of seeds (none: the slot waits).
    void SetUpHere(const RunPlan& plan, const std::string& hostName, int firstSlot,
                   std::function<std::optional<std::uint32_t>()> seeds);

    std::vector<WorkerRecord> Records() const override;
    int Running() const override { return slots_.Running(); }
    // Tells the flight record of each worker that ends while the run goes on (none: nothing).
    void WriteFlightTo(FlightSink* flightWriter) override { flightWriter_ = flightWriter; }

    // Starts a worker for slot on the next open host. False when the run cannot go on (told, and
    // the record says why).
    bool Start(int slot) override;

    // A report arrived from tid, before it is answered.
    void Heard(int tid) override;
    // tid's number in the run's list of workers (the order they were started), -1 for a task
    // that is not one of them.
    int IndexOf(int tid) override;
    // The tid of the run's worker number index (as IndexOf counts).
    int TidAt(int index) const { return workers_[static_cast<size_t>(index)].record.tid; }
    // A report from source was read; ownBest: the cheapest tour of its own. Returns the sender's
    // name and whether a malformed report is still shown on the console.
    Sender Reported(int source, bool valid, std::optional<double> ownBest) override;

    void OnOutput(int task, const std::string& text) override;

    // The run ends: the workers' figures are taken while they still exist, every slot is ended
    // and every worker told to end.
    void BeginStop() override;

private:
    struct Worker {
        WorkerRecord record;
        size_t host = 0;          // index in hosts_
        std::string partialLine;  // output not yet ended by a newline
    };

    std::string Label(const Worker& w) const;
    // The worker with this tid, also one that has ended: its last reports may still wait.
    Worker* FindAny(int tid);

    std::string LabelAt(size_t index) const override { return Label(workers_[index]); }
    std::string RecordLoss(size_t index, LostBy cause, double now) override;
    std::string SlotAfterLoss(int slot, WorkerSlots::AfterLoss after) override;
    void EndedWithRun(size_t index, double now) override;
    // A host whose other workers are quiet too is taken as cut off, with all of them.
    std::vector<int> LostWithSilentHost(int tid, size_t host, double now) const override;
    std::string NotHeard() const override { return "has not reported"; }
    std::string HostNotHeard() const override { return "no report from its workers"; }
    std::string TakenWithSilentHost(size_t count) const override;
    std::string TakenWithDeletedHost(size_t count) const override;

    std::optional<WorkerSeeds> seeds_;  // one for each worker started
    std::function<std::optional<std::uint32_t>()> nextSeed_;
    int firstSlot_ = 0;         // the run's number of this fleet's first slot, less one
    bool spawnOnHost_ = false;  // name the host even when it is the only one (a relay's own)
    FlightSink* flightWriter_ = nullptr;
    std::string instanceHere_;       // TABU48_INSTANCE of a worker on this machine
    std::string instanceElsewhere_;  // and on any other host
    std::vector<Worker> workers_;    // every worker started, in order
    std::map<int, bool> strangers_;  // reports from tasks that are not our workers, told once
};

}  // namespace coordinator
