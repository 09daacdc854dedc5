// The bound, the improver and the proof at sizes other than 48, on TSPLIB files from
// ../shared/tsplib beside the repository (skipped without it): the bound before the start line,
// the improver's descents per second, and the time to the proof where it closes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/SharedTsplib.h"
#include "coordinator/InstalledMatrix.h"
#include "cuts/BranchAndCut.h"
#include "cuts/CombinedProof.h"
#include "cuts/ProofCertificate.h"
#include "problem/Tsplib.h"
#include "tsp/CostMatrix.h"
#include "tsp/HeldKarp.h"
#include "tsp/OneTree.h"
#include "tsp/OptimalityProof.h"
#include "tsp/ThreadClock.h"
#include "tsp/TourImprover.h"

namespace {

using namespace coordinator;

using bench::LoadShared;
using bench::Published;

// The sizes of the figures: the root bound's time and gap at each.
const char* const kSizes[] = {"burma14", "att48", "kroA100", "a280", "pr1002"};

// The Held-Karp bound before the start line (held to its work), and the same ascent run to its
// end, for comparison: time, gap to the optimum, 1-trees.
void BM_RootBoundAtSize(benchmark::State& state) {
    const std::string name = kSizes[state.range(0) / 2];
    const bool held = state.range(0) % 2 == 0;
    const std::optional<CostMatrix> m = LoadShared(name, state);
    if (!m) return;
    double bound = 0;
    int iterations = 0;
    for (auto _ : state) {
        if (held) {
            const RootBound root = BoundAtTheRoot(*m);
            bound = root.bound;
            iterations = root.iterations;
        } else {
            const HeldKarpResult full = HeldKarpBound(*m);
            bound = full.bound;
            iterations = full.iterations;
        }
    }
    state.SetLabel(name + (held ? ", before the start" : ", to its end"));
    state.counters["cities"] = m->Size();
    state.counters["bound"] = bound;
    state.counters["gap_pct"] = 100 * (Published(name) - bound) / bound;
    state.counters["one_trees"] = iterations;
}
BENCHMARK(BM_RootBoundAtSize)
    ->DenseRange(0, 2 * static_cast<int>(std::size(kSizes)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The improver's descents per second (each Or-opt move rebuilds the order, O(n)), from a
// nearest-neighbour tour with the candidates of the root's penalties, over 5 s of processor time;
// and its gap at the end.
void BM_ImproverDescents(benchmark::State& state) {
    const std::string name = kSizes[state.range(0)];
    const std::optional<CostMatrix> m = LoadShared(name, state);
    if (!m) return;
    const std::vector<double> alphas = BoundAtTheRoot(*m).alphas;
    long descents = 0;
    double best = 0;
    for (auto _ : state) {
        TourImprover improver(*m, {}, &alphas);
        improver.Offer(NearestNeighbourCycle(*m));
        improver.RunFor(5);
        descents = improver.Descents();
        best = improver.BestCost();
        state.SetIterationTime(improver.Seconds());
    }
    state.SetItemsProcessed(descents);
    state.SetLabel(name + ", descents/s");
    state.counters["gap_pct"] = 100 * (best - Published(name)) / Published(name);
}
BENCHMARK(BM_ImproverDescents)
    ->DenseRange(2, static_cast<int>(std::size(kSizes)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The instances where the proof closes, and the time to it as the run spends it: the improver
// and the proof in turns of 0.5 ms on one thread, from a nearest-neighbour tour, each handing its
// tours to the other, until proven, for at most 120 s of processor time.
const char* const kClosing[] = {"burma14", "ulysses22", "att48", "berlin52", "st70",
                                "kroA100", "eil101",    "ch150", "kroA200"};

void BM_TimeToProof(benchmark::State& state) {
    const std::string name = kClosing[state.range(0)];
    const std::optional<CostMatrix> m = LoadShared(name, state);
    if (!m) return;
    bool proven = false;
    long nodes = 0;
    bool cutting = false;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        const RootBound root = BoundAtTheRoot(*m);
        TourImprover improver(*m, {}, &root.alphas);
        improver.Offer(NearestNeighbourCycle(*m));
        CombinedProof proof(*m);
        for (bool proofTurn = true; !proof.Finished() && ThreadSeconds() - start < 120;
             proofTurn = !proofTurn) {
            if (proofTurn) {
                proof.RunFor(0.0005);
                for (const Cycle& cycle : proof.TakeFoundTours()) improver.Offer(cycle);
            } else {
                improver.RunFor(0.0005);
                for (const Cycle& cycle : improver.TakeImprovements()) proof.OfferTour(cycle);
            }
        }
        proven = proof.Proven();
        nodes = proof.Nodes();
        cutting = proof.Cutting();
        state.SetIterationTime(ThreadSeconds() - start);
    }
    state.SetLabel(name);
    state.counters["cities"] = m->Size();
    state.counters["proven"] = proven;
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["cutting"] = cutting;
}
BENCHMARK(BM_TimeToProof)
    ->DenseRange(0, static_cast<int>(std::size(kClosing)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

namespace {

// Branch and cut alone, keeping its leaves as for a certificate, given the best tour the improver
// finds within 30 s (the published optimum, mostly): processor seconds to the proof (at most
// 120), nodes, the root bound's gap to the optimum, the columns its relaxation ends with; with
// with a280, what happens above kMostCutCities. With TABU48_CERTIFICATES set to a
// folder, the certificate is written there as NAME.json, for timing scripts/check-proof.
const char* const kCertified[] = {"kroA100", "eil101",  "pr136",   "ch150", "kroA150",
                                  "d198",    "kroA200", "kroB200", "a280"};

void BM_BranchAndCutGivenTheBest(benchmark::State& state) {
    const std::string name = kCertified[state.range(0)];
    const std::optional<CostMatrix> m = LoadShared(name, state);
    if (!m) return;
    const double optimum = Published(name);
    const RootBound root = BoundAtTheRoot(*m);
    TourImprover improver(*m, {}, &root.alphas);
    improver.Offer(NearestNeighbourCycle(*m));
    const double start = ThreadSeconds();
    while (improver.BestCost() > optimum && ThreadSeconds() - start < 30) improver.RunFor(0.1);
    CutSettings settings;
    settings.keepLeaves = true;
    for (auto _ : state) {
        BranchAndCut proof(*m, settings);
        proof.OfferTour(improver.Best());
        proof.RunFor(120);
        state.SetIterationTime(proof.Seconds());
        state.counters["proven"] = proof.Proven();
        state.counters["nodes"] = static_cast<double>(proof.Nodes());
        state.counters["root_gap_pct"] = 100 * (optimum - proof.RootBound()) / optimum;
        state.counters["columns"] = static_cast<double>(proof.Columns());
        state.counters["cuts"] = static_cast<double>(proof.Cuts().size());
        if (const char* folder = std::getenv("TABU48_CERTIFICATES"); folder && proof.Proven()) {
            std::ofstream out(std::string(folder) + "/" + name + ".json");
            out << CertificateJson(*m, proof, StartAtDepot(improver.Best())).dump() << "\n";
        }
    }
    state.SetLabel(name);
    state.counters["cities"] = m->Size();
    state.counters["tour_gap_pct"] = 100 * (improver.BestCost() - optimum) / optimum;
}
BENCHMARK(BM_BranchAndCutGivenTheBest)
    ->DenseRange(0, static_cast<int>(std::size(kCertified)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
