#pragma once

#include <memory>

#include "coordinator/EndRule.h"
#include "coordinator/ImprovementThread.h"
#include "coordinator/InstalledMatrix.h"
#include "coordinator/RelayFleet.h"
#include "coordinator/ReportDesk.h"
#include "coordinator/RunClock.h"
#include "coordinator/RunOutput.h"
#include "coordinator/RunPlan.h"
#include "coordinator/WorkerFleet.h"
#include "flight/FlightWriter.h"
#include "vm/VirtualMachine.h"

// The class behind ExecuteRun, shared by its two sources: Run.cpp opens, runs and closes it,
// RunLoop.cpp holds the loop over messages and the end of the search.

namespace coordinator {

// The run's loop over its rooms: the fleet keeps the workers, the desk answers and reads their
// reports, the reporter tells what happened. A report's bytes go from the virtual machine to the
// desk, whose events reach the fleet and the reporter; nothing calls back up.
class Run {
public:
    Run(const RunPlan& plan, Console& console)
        : plan_(plan),
          output_(plan, console, clock_),
          fleet_(vm_, output_, clock_),
          desk_(
              plan.options.elite,
              std::make_unique<ImprovementThread>(SharedInstalledMatrix(), Settings(plan.options)),
              clock_, DeskEvents()) {}

    int Execute();
    const RunRecord& Record() { return output_.Record(); }

private:
    ReportDesk::Events DeskEvents() {
        ReportDesk::Events events;
        // With relays, the reports here are their summaries; the relays count their workers'.
        events.taken = [this] {
            if (!relays_) output_.ReportTaken();
        };
        events.read = [this](const ReportDesk::Read& read, const GlobalState& state) {
            const Fleet::Sender sender = active_->Reported(read.source, read.valid, read.ownBest);
            if (!read.valid)
                output_.Malformed(sender.name, read.error, sender.showMalformed);
            else
                output_.Merged(read.events, read.at, state, sender.name);
        };
        events.made = [this](Origin origin, bool improved, const GlobalState& state) {
            output_.Made(origin, improved, state);
        };
        events.proven = [this](const GlobalState& state) { output_.Proven(Figures(), state); };
        return events;
    }

    static ImprovementSettings Settings(const Options& options) {
        ImprovementSettings settings;
        settings.improve = options.improve;
        settings.proveSeconds = options.proveSeconds;
        settings.nice = options.improverNice;
        return settings;
    }

    BoundFigures Figures() const {
        const ImprovementFigures& improving = desk_.Improving();
        BoundFigures figures;
        figures.lower = improving.lower;
        figures.proven = improving.proven;
        figures.optimum = improving.optimum;
        figures.seconds = improving.proofSeconds;
        figures.nodes = improving.nodes;
        figures.proofOn = improving.proofOn;
        figures.improverSeconds = improving.spent;
        return figures;
    }

    EndFacts Facts(const GlobalState& state) const;
    EndNoteFacts NoteFacts();
    // Processors of the hosts that take workers.
    int ProcessorsInUse() const;
    void WarnIfCrowded();

    bool Open();
    // Relays take over from the flat fleet when the run has them.
    void ChooseRelays();
    void OpenFlight();
    void CloseFlight();
    bool Loop();
    void Dispatch(const Message& message);
    void Stop();

    const RunPlan& plan_;
    RunClock clock_;
    VirtualMachine vm_;
    RunOutput output_;
    WorkerFleet fleet_;
    std::unique_ptr<RelayFleet> relays_;
    Fleet* active_ = &fleet_;
    ReportDesk desk_;
    std::unique_ptr<FlightWriter> flightWriter_;
    double searchSeconds_ = 0;  // --time less the setup: when the search's clock says stop
    bool spawning_ = true;      // the first workers are being started
};

}  // namespace coordinator
