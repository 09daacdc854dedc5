// Polishing runs on the coordinator between replies to workers, so it must stay far below the
// time a worker waits for its reply.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "coordinator/Polish.h"
#include "problem/Tsplib.h"

namespace {

// Random att48 tours from a fixed seed, so every run times the same work.
std::vector<wxArrayInt> RandomTours(int count) {
    std::mt19937 engine(48);
    std::vector<wxArrayInt> tours;
    for (int t = 0; t < count; ++t) {
        wxArrayInt order;
        for (int city = 1; city <= 47; ++city) order.Add(city);
        for (int i = 46; i > 0; --i)
            std::swap(order[i], order[static_cast<int>(engine() % (i + 1))]);
        tours.push_back(order);
    }
    return tours;
}

void BM_PolishRandomAtt48Tour(benchmark::State& state) {
    problem::Install(problem::BuiltinInstance());
    const std::vector<wxArrayInt> tours = RandomTours(64);
    size_t next = 0;
    double reached = 0;
    for (auto _ : state) {
        const wxArrayInt polished = coordinator::Polish(tours[next]);
        benchmark::DoNotOptimize(polished.GetCount());
        reached += coordinator::TourCost(polished);
        next = (next + 1) % tours.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["mean_cost"] = reached / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PolishRandomAtt48Tour)->Unit(benchmark::kMillisecond);

// An already polished tour: the price of one full sweep that finds nothing, which the
// coordinator pays for every report that brings no new best.
void BM_PolishLocalOptimum(benchmark::State& state) {
    problem::Install(problem::BuiltinInstance());
    const wxArrayInt polished = coordinator::Polish(RandomTours(1)[0]);
    for (auto _ : state) benchmark::DoNotOptimize(coordinator::Polish(polished).GetCount());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PolishLocalOptimum)->Unit(benchmark::kMillisecond);

}  // namespace
