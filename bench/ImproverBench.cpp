// The improver alone at 280 to 1,002 cities, on TSPLIB files from ../shared/tsplib beside the
// repository (skipped without them): descents per second, and the gap to the published optimum
// after 1, 10 and 30 s of processor time, from a nearest-neighbour tour with the candidates of
// the root's penalties, as the run starts it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/SharedTsplib.h"
#include "coordinator/ImprovementRoom.h"
#include "coordinator/InstalledMatrix.h"
#include "problem/Tsplib.h"
#include "tsp/CostMatrix.h"
#include "tsp/HeldKarp.h"
#include "tsp/ThreadClock.h"
#include "tsp/TourImprover.h"

namespace {

using namespace coordinator;

using bench::LoadShared;
using bench::Published;

const char* const kSizes[] = {"a280", "pcb442", "rat783", "pr1002", "fl417"};
const double kMarks[] = {1, 10, 30};  // processor seconds

void BM_ImproverAtSize(benchmark::State& state) {
    const std::string name = kSizes[state.range(0)];
    const std::optional<CostMatrix> m = LoadShared(name, state);
    if (!m) return;
    const std::vector<double> alphas = BoundAtTheRoot(*m).alphas;
    const double optimum = Published(name);
    for (auto _ : state) {
        ImproverSettings settings;
        settings.seed = static_cast<std::uint32_t>(state.range(1));
        TourImprover improver(*m, settings, &alphas);
        improver.Offer(NearestNeighbourCycle(*m));
        for (const double mark : kMarks) {
            while (improver.Seconds() < mark) improver.Step(4);
            const int at = static_cast<int>(mark);
            state.counters["gap_pct_" + std::to_string(at) + "s"] =
                100 * (improver.BestCost() - optimum) / optimum;
        }
        state.counters["descents_per_s"] = improver.Descents() / improver.Seconds();
        state.SetIterationTime(improver.Seconds());
    }
    state.SetLabel(name);
}
BENCHMARK(BM_ImproverAtSize)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1}})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The improver and the proof sharing one thread as the run shares it, from a nearest-neighbour
// tour, under three splits: turn by turn (as up to 200 cities), the proof an eighth of the
// processor time (as above), and half of it. Gap of the best tour made after 10 and 30 s, and the
// proof's lower bound at the end.
void BM_ThreadSplit(benchmark::State& state) {
    const std::string name = "pr1002";
    const std::optional<CostMatrix> m = LoadShared(name, state);
    if (!m) return;
    const double optimum = Published(name);
    const auto shared = std::make_shared<const CostMatrix>(*m);
    for (auto _ : state) {
        const double start = ThreadSeconds();
        ImprovementSettings settings;
        if (state.range(0) == 0) settings.mostTurnCities = 1 << 30;
        if (state.range(0) == 2) settings.proofShareAtScale = 0.5;
        ImprovementRoom room(shared, settings);
        room.OfferSearchTour(OrderFromCycle(NearestNeighbourCycle(*m)));
        double best = HUGE_VAL;
        for (const double mark : {10.0, 30.0}) {
            while (ThreadSeconds() - start < mark) {
                room.Slice();
                for (const MadeTour& made : room.TakeTours()) best = std::min(best, made.tour.cost);
            }
            state.counters["gap_pct_" + std::to_string(static_cast<int>(mark)) + "s"] =
                100 * (best - optimum) / optimum;
        }
        state.counters["bound_gap_pct"] = 100 * (optimum - room.LowerBound()) / optimum;
        state.SetIterationTime(ThreadSeconds() - start);
    }
    const char* const splits[] = {"turns", "proof 1/8", "proof 1/2"};
    state.SetLabel(splits[state.range(0)]);
}
BENCHMARK(BM_ThreadSplit)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
