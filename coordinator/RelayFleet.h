#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/Deadlines.h"
#include "coordinator/Fleet.h"
#include "coordinator/RelayFlight.h"
#include "coordinator/RelayPlacement.h"
#include "coordinator/RelayedWorkers.h"
#include "coordinator/RunClock.h"
#include "coordinator/RunOutput.h"
#include "coordinator/RunPlan.h"
#include "coordinator/WorkerSlots.h"
#include "flight/Seeds.h"
#include "vm/VirtualMachine.h"

namespace coordinator {

// The master's side of a run with relays: a relay on each host (tabu48-relay) keeps that host's
// workers, answers them and sends a summary here. This keeps the relays as the worker fleet
// keeps workers (slots refilled, silences and lost hosts noticed) and, from what the relays
// tell, the record of every worker as a flat run keeps it.
class RelayFleet : public Fleet {
public:
    RelayFleet(VirtualMachine& vm, RunOutput& reporter, const RunClock& clock);

    // relays over the hosts in use (this machine alone when only it is), workers spread over
    // them as a flat run spreads them.
    void SetUp(const RunPlan& plan, const std::vector<HostRecord>& hosts, int workers, int relays);
    std::vector<RelayRecord> RelayRecords() const;

    const std::vector<HostRecord>& Hosts() const override { return hosts_; }
    std::vector<WorkerRecord> Records() const override { return workers_.Records(); }
    int Running() const override { return workers_.Running(); }
    int InService() const override { return slots_.InService(); }
    // The relays pass their workers' records on; the flightWriter here writes them (none: nothing).
    void WriteFlightTo(FlightSink*) override {}
    // The relays' flight-record chunks go into flightWriter (none: dropped).
    void GatherFlightInto(FlightWriter* flightWriter) { flightWriter_ = flightWriter; }

    std::optional<int> NextToStart() const override { return slots_.NextToStart(); }
    bool Start(int slot) override;
    void Tick(double now) override;

    void Heard(int tid) override;
    int IndexOf(int) override { return -1; }
    std::optional<double> NoneReportedWithin(double now) const override;
    Sender Reported(int source, bool valid, std::optional<double> ownBest) override;

    void OnExit(int tid) override;
    void OnHostDeleted(int dtid) override;
    void OnOutput(int task, const std::string& text) override;
    bool OnOther(const Message& message) override;

    void BeginStop() override;
    bool AllEnded() const override { return byTid_.empty(); }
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
    void CheckSilence(double now);
    void GiveUp(int tid, LostBy cause, const std::string& why);
    void Lose(StartedRelay& relay, LostBy cause, const std::string& what);

    VirtualMachine& vm_;
    RunOutput& output_;
    const RunClock& clock_;
    const RunPlan* plan_ = nullptr;
    std::vector<HostRecord> hosts_;
    std::vector<Place> places_;
    WorkerSlots slots_{0};
    std::optional<WorkerSeeds> seeds_;
    Deadlines deadlines_;
    double lastSilenceCheck_ = 0;
    std::optional<double> firstStartAt_;
    double firstReportLimit_ = 0;
    bool anyReport_ = false;
    std::vector<StartedRelay> relays_;    // every relay started, in order
    std::map<int, size_t> byTid_;         // the ones running
    RelayedWorkers workers_;              // every worker the relays started, in order
    std::map<int, std::string> partial_;  // output not yet ended by a newline, by task
    bool stopping_ = false;
    FlightWriter* flightWriter_ = nullptr;
    RelayFlightMerge flight_;
};

}  // namespace coordinator
