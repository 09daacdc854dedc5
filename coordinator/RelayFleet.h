#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/RelayFlight.h"
#include "coordinator/RelayPlacement.h"
#include "coordinator/RelayedWorkers.h"
#include "coordinator/RunClock.h"
#include "coordinator/RunOutput.h"
#include "coordinator/RunPlan.h"
#include "coordinator/TaskFleet.h"
#include "flight/Seeds.h"
#include "vm/VirtualMachine.h"

namespace coordinator {

// The master's side of a run with relays: a relay on each host (tabu48-relay) keeps that host's
// workers, answers them and sends a summary here. This keeps the relays as the worker fleet
// keeps workers (slots refilled, silences and lost hosts noticed) and, from what the relays
// tell, the record of every worker as a flat run keeps it.
class RelayFleet : public TaskFleet {
public:
    RelayFleet(VirtualMachine& vm, RunOutput& reporter, const RunClock& clock);

    // relays over the hosts in use (this machine alone when only it is), workers spread over
    // them as a flat run spreads them.
    void SetUp(const RunPlan& plan, const std::vector<HostRecord>& hosts, int workers, int relays);
    std::vector<RelayRecord> RelayRecords() const;

    std::vector<WorkerRecord> Records() const override { return workers_.Records(); }
    int Running() const override { return workers_.Running(); }
    // The relays pass their workers' records on; the flightWriter here writes them (none: nothing).
    void WriteFlightTo(FlightSink*) override {}
    // The relays' flight-record chunks go into flightWriter (none: dropped).
    void GatherFlightInto(FlightWriter* flightWriter) { flightWriter_ = flightWriter; }

    bool Start(int slot) override;

    void Heard(int tid) override;
    int IndexOf(int) override { return -1; }
    Sender Reported(int source, bool valid, std::optional<double> ownBest) override;

    void OnOutput(int task, const std::string& text) override;
    bool OnOther(const Message& message) override;

    void BeginStop() override;
    // The relays' workers end with them.
    void FinishStop(double now) override;

private:
    using Place = RelayPlace;
    // A relay this fleet started, live or ended.
    struct StartedRelay {
        RelayRecord record;
        int place = 0;
        size_t host = 0;
        int pid = 0;
        std::string bestBy;  // the worker whose tour is its best, as it named it
    };

    std::string Label(const StartedRelay& relay) const;
    StartedRelay* Find(int tid);
    std::optional<size_t> OpenHostFor(const Place& place);
    void Recount();

    std::string LabelAt(size_t index) const override { return Label(relays_[index]); }
    // Its workers go with it.
    std::string RecordLoss(size_t index, LostBy cause, double now) override;
    std::string SlotAfterLoss(int slot, WorkerSlots::AfterLoss after) override;
    void EndedWithRun(size_t index, double now) override;
    // A relay is all of its host the master hears: its silence is the host's.
    std::vector<int> LostWithSilentHost(int tid, size_t, double) const override { return {tid}; }
    // A relay was only asked to stop: PVM is told to end it.
    void Unconfirmed(int tid) override { vm_.Kill(tid); }
    std::string NotHeard() const override { return "has sent no summary"; }
    std::string HostNotHeard() const override { return "its relay has sent no summary"; }
    std::string TakenWithSilentHost(size_t) const override {
        return "its relay and workers are taken as lost and no new ones go there while it stays "
               "silent";
    }
    std::string TakenWithDeletedHost(size_t) const override { return "its relay lost with it"; }

    const RunPlan* plan_ = nullptr;
    std::vector<Place> places_;
    std::optional<WorkerSeeds> seeds_;
    std::vector<StartedRelay> relays_;    // every relay started, in order
    RelayedWorkers workers_;              // every worker the relays started, in order
    std::map<int, std::string> partial_;  // output not yet ended by a newline, by task
    FlightWriter* flightWriter_ = nullptr;
    RelayFlightMerge flight_;
};

}  // namespace coordinator
