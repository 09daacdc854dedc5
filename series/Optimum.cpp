/*
 * Finds the cost that a percentage target is measured against, trying the cheapest source first: a
 * cost given by the user, then a recognised instance, then a time-limited proof. The result
 * carries either a cost with its origin or an error line. The proof works on the installed matrix,
 * not on the instance passed in, so that instance must be installed beforehand, as PlanRun does.
 */
#include "series/Optimum.h"

#include "coordinator/ImprovementRoom.h"
#include "coordinator/InstalledMatrix.h"
#include "coordinator/KnownInstances.h"
#include "coordinator/StopSignals.h"
#include "output/CostText.h"
#include "output/Svg.h"
#include "tsp/CostMatrix.h"
#include "tsp/HeldKarp.h"

namespace coordinator {

FoundOptimum FindOptimum(const Options& options, const problem::Instance& instance,
                         const std::function<void(const std::string&)>& tell) {
    FoundOptimum found;
    // A given cost wins even over a recognised instance; SettleOptimum likewise lets it replace
    // plan.known.
    if (options.optimum) {
        found.cost = options.optimum;
        found.from = "--optimum";
        return found;
    }
    if (const std::optional<KnownInstance> known = RecogniseShippedInstance(instance)) {
        found.cost = known->optimum;
        found.from = known->name;
        return found;
    }
    const std::string gap = options.targetGap ? PercentText(*options.targetGap) : "a gap";
    // Checked before tell, so no proof is announced that cannot run.
    if (options.proveSeconds <= 0) {
        found.error = "--target " + gap +
                      " needs the optimum, and none is known for this instance: give --optimum "
                      "COST, or let the proof find it (--prove above 0)";
        return found;
    }
    tell("proving the optimum first, alone (at most " + ExactText(options.proveSeconds) +
         " processor seconds)");
    found.cost = ProveOptimumAlone(options.proveSeconds);
    if (found.cost) {
        found.from = "proven before the runs";
    } else {
        found.error = "--target " + gap +
                      " needs the optimum, and the proof did not close within " +
                      ExactText(options.proveSeconds) +
                      " processor seconds (--prove): give --optimum COST, or a longer --prove";
    }
    return found;
}

std::optional<double> ProveOptimumAlone(double seconds) {
    ImprovementSettings settings;
    settings.improve = true;
    settings.proveSeconds = seconds;
    const std::shared_ptr<const CostMatrix> m = SharedInstalledMatrix();
    ImprovementRoom room(m, settings);
    // A first tour for the improver, whose tours in turn tighten the proof's pruning.
    const wxArrayInt first = OrderFromCycle(NearestNeighbourCycle(*m));
    room.OfferSearchTour(first);
    room.OfferBest(first);
    // Ends when the room stops proving or a stop is requested, which is looked at only between
    // slices.
    while (room.Proving() && StopSignals::Requests() == 0) {
        room.Slice();
        for (const MadeTour& made : room.TakeTours()) room.OfferBest(made.tour.order);
    }
    // Empty when no optimum was established; FindOptimum then turns that into its error line.
    return room.Optimum();
}

}  // namespace coordinator
