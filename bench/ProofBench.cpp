// The bound, the improver and the proof on the 48-city instances: TSPLIB's five and the committed
// hard ones (instances/optima.csv holds their optima), the asymmetric ones last; branch and cut on
// the symmetric ones and on gr48_hard, built to defeat the 1-tree bound. The same at other sizes:
// proof_sizes_bench (ProofSizesBench.cpp).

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

const char* const kInstances[] = {
    "att48",   "gr48",   "hk48",  "rand48int1", "rand48int2", "rand48real1", "rand48real2",
    "clust48", "unif48", "ry48p", "ftv47",      "asym48rand", "asym48wind"};
constexpr int kLast = static_cast<int>(std::size(kInstances)) - 1;

std::map<std::string, double> Optima() {
    std::map<std::string, double> optima{
        {"att48", 10628}, {"gr48", 5046}, {"hk48", 11461}, {"ry48p", 14422}, {"ftv47", 1776}};
    std::ifstream table(TABU48_SOURCE_DIR "/instances/optima.csv");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name, optimum;
        std::getline(fields, name, ',');
        std::getline(fields, optimum, ',');
        if (!name.empty()) optima[name] = std::stod(optimum);
    }
    return optima;
}

CostMatrix Load(const std::string& name) {
    const std::string path = TABU48_SOURCE_DIR "/instances/" + name;
    std::ifstream symmetric(path + ".tsp");
    problem::Install(problem::ReadInstance(symmetric ? path + ".tsp" : path + ".atsp"));
    return InstalledMatrix();
}

Cycle RandomCycle(std::uint32_t seed, int n = 48) {
    std::mt19937 engine(seed);
    Cycle cycle(n);
    for (int i = 0; i < n; ++i) cycle[i] = i;
    for (int i = n - 1; i > 1; --i)
        std::swap(cycle[i], cycle[1 + static_cast<int>(engine() % static_cast<unsigned>(i))]);
    return cycle;
}

void BM_HeldKarpBound(benchmark::State& state) {
    const std::string name = kInstances[state.range(0)];
    const CostMatrix m = Load(name);
    double bound = 0;
    for (auto _ : state) bound = BoundAtTheRoot(m).bound;
    state.SetLabel(name);
    state.counters["bound"] = bound;
    state.counters["gap_pct"] = 100 * (Optima()[name] - bound) / bound;
}
BENCHMARK(BM_HeldKarpBound)->DenseRange(0, kLast)->Unit(benchmark::kMillisecond);

// From a random tour (a new one each iteration) to the optimum, with alpha-nearest candidates
// from the bound's penalties, as the run would set it up; the bound's own time included.
void BM_ImproverToOptimum(benchmark::State& state) {
    const std::string name = kInstances[state.range(0)];
    const CostMatrix m = Load(name);
    const double optimum = Optima()[name];
    std::uint32_t seed = 0;
    long reached = 0, runs = 0, descents = 0;
    for (auto _ : state) {
        const std::vector<double> alphas = BoundAtTheRoot(m).alphas;
        ImproverSettings settings;
        settings.seed = ++seed;
        TourImprover improver(m, settings, &alphas);
        improver.Offer(RandomCycle(seed, m.Size()));
        // At most about 2 s: counted as not reached.
        while (improver.BestCost() > optimum * (1 + 1e-12) && improver.Descents() < 100000)
            improver.Step(8);
        ++runs;
        reached += improver.BestCost() <= optimum * (1 + 1e-12);
        descents += improver.Descents();
    }
    state.SetLabel(name);
    state.counters["reached_pct"] =
        100.0 * static_cast<double>(reached) / static_cast<double>(runs);
    state.counters["descents"] = static_cast<double>(descents) / static_cast<double>(runs);
}
BENCHMARK(BM_ImproverToOptimum)
    ->DenseRange(0, kLast)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The proof from nothing: it finds its own tours.
// Proves m from nothing in each iteration; counts the subproblems, and whether every proof closed
// on a tour whose cost `right` accepts.
void MeasureProof(benchmark::State& state, const CostMatrix& m, const std::string& label,
                  const std::function<bool(double)>& right) {
    long nodes = 0;
    bool allRight = true;
    for (auto _ : state) {
        OptimalityProof proof(m);
        while (proof.Step(64)) {
        }
        nodes = proof.Nodes();
        allRight = allRight && proof.Proven() && right(proof.IncumbentCost());
    }
    state.SetLabel(label);
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["proven_right"] = allRight;
}

void BM_ProofAlone(benchmark::State& state) {
    const std::string name = kInstances[state.range(0)];
    const double optimum = Optima()[name];
    MeasureProof(state, Load(name), name,
                 [optimum](double cost) { return cost <= optimum * (1 + 1e-9); });
}
BENCHMARK(BM_ProofAlone)->DenseRange(0, kLast)->Unit(benchmark::kMillisecond);

// The proof once the improver has handed it the optimum (its usual situation in a run).
void BM_ProofGivenTheOptimum(benchmark::State& state) {
    const std::string name = kInstances[state.range(0)];
    const CostMatrix m = Load(name);
    OptimalityProof first(m);
    while (first.Step(64)) {
    }
    const Cycle optimum = first.Incumbent();
    long nodes = 0;
    for (auto _ : state) {
        OptimalityProof proof(m);
        proof.OfferTour(optimum);
        while (proof.Step(64)) {
        }
        nodes = proof.Nodes();
    }
    state.SetLabel(name);
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_ProofGivenTheOptimum)->DenseRange(0, kLast)->Unit(benchmark::kMillisecond);

// The symmetric instances for branch and cut, and gr48_hard (its best known tour, 999, is not
// proven optimal).
const char* const kSymmetric[] = {"att48",      "gr48",        "hk48",        "rand48int1",
                                  "rand48int2", "rand48real1", "rand48real2", "clust48",
                                  "unif48",     "gr48_hard"};
constexpr int kLastSymmetric = static_cast<int>(std::size(kSymmetric)) - 1;

double KnownBest(const std::string& name) { return name == "gr48_hard" ? 999 : Optima()[name]; }

// The improver's way to the best known tour (a few milliseconds on these instances).
Cycle BestKnownTour(const CostMatrix& m, double best) {
    TourImprover improver(m);
    improver.Offer(NearestNeighbourCycle(m));
    while (improver.BestCost() > best * (1 + 1e-9) && improver.Descents() < 1000000)
        improver.Step(64);
    return improver.Best();
}

// The independent check of the certificate a run leaves (scripts/check-proof, a Python process
// of its own: its start is in the time), against the committed instance file itself.
void BM_CheckCertificate(benchmark::State& state) {
    const std::string name = kSymmetric[state.range(0)];
    const CostMatrix m = Load(name);
    const std::optional<ProofCertificate> certificate =
        CertifyOptimum(m, BestKnownTour(m, KnownBest(name)), 60);
    if (!certificate) {
        state.SkipWithError("no certificate: the optimum is not proven");
        return;
    }
    const std::string proof = std::filesystem::temp_directory_path() /
                              ("tabu48-bench-proof-" + std::to_string(getpid()) + ".json");
    std::ofstream(proof) << certificate->json.dump();
    const std::string command = "python3 " TABU48_SOURCE_DIR "/scripts/check-proof " + proof +
                                " " TABU48_SOURCE_DIR "/instances/" + name + ".tsp >/dev/null";
    bool proven = true;
    for (auto _ : state) proven = proven && std::system(command.c_str()) == 0;
    std::filesystem::remove(proof);
    state.SetLabel(name);
    state.counters["proven"] = proven;
    state.counters["leaves"] = static_cast<double>(certificate->json["leaves"].size());
    state.counters["fixed"] = static_cast<double>(certificate->json["fixed"].size());
}
BENCHMARK(BM_CheckCertificate)
    ->DenseRange(0, kLastSymmetric - 1)  // not gr48_hard: its optimum is open
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The root of branch and cut given the best known tour: its bound against the 1-tree bound, the
// cuts it took and its time.
void BM_CuttingRoot(benchmark::State& state) {
    const std::string name = kSymmetric[state.range(0)];
    const CostMatrix m = Load(name);
    const Cycle best = BestKnownTour(m, KnownBest(name));
    double root = 0;
    std::size_t cuts = 0;
    for (auto _ : state) {
        BranchAndCut cutting(m);
        cutting.OfferTour(best);
        while (cutting.Nodes() == 0 && cutting.Step()) {
        }
        root = cutting.RootBound();
        cuts = cutting.Cuts().size();
    }
    const double heldKarp = BoundAtTheRoot(m).bound;
    state.SetLabel(name);
    state.counters["root"] = root;
    state.counters["held_karp"] = heldKarp;
    state.counters["gap_pct"] = 100 * (KnownBest(name) - root) / root;
    state.counters["cuts"] = static_cast<double>(cuts);
}
BENCHMARK(BM_CuttingRoot)->DenseRange(0, kLastSymmetric)->Unit(benchmark::kMillisecond);

// The proof the run uses (the 1-tree proof, then branch and cut beside it) given the best known
// tour, for at most 20 s of processor time: on gr48_hard it stays open, and the bound it reached
// is the figure.
void BM_CombinedProofGivenTheBest(benchmark::State& state) {
    const std::string name = kSymmetric[state.range(0)];
    const CostMatrix m = Load(name);
    const Cycle best = BestKnownTour(m, KnownBest(name));
    long nodes = 0;
    double lower = 0;
    bool proven = false;
    for (auto _ : state) {
        CombinedProof proof(m);
        proof.OfferTour(best);
        while (proof.Seconds() < 20 && proof.RunFor(0.01)) {
        }
        nodes = proof.Nodes();
        lower = proof.LowerBound();
        proven = proof.Proven();
    }
    state.SetLabel(name);
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["lower"] = lower;
    state.counters["proven"] = proven;
}
BENCHMARK(BM_CombinedProofGivenTheBest)
    ->DenseRange(0, kLastSymmetric)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

namespace {

// The run loop calls Step between messages: what one slice costs, on average and at worst, for
// the slice sizes it would use (proof: 32 1-trees, improver: 16 descents), over a whole proof of
// gr48 (the slowest) and 2000 improver slices of rand48int2.
void BM_SliceLength(benchmark::State& state) {
    const bool proofSlices = state.range(0) == 0;
    const CostMatrix m = Load(proofSlices ? "gr48" : "rand48int2");
    double worst = 0, total = 0;
    long slices = 0;
    for (auto _ : state) {
        if (proofSlices) {
            coordinator::OptimalityProof proof(m);
            for (bool more = true; more;) {
                const double start = ThreadSeconds();
                more = proof.Step(32);
                const double spent = ThreadSeconds() - start;
                worst = std::max(worst, spent);
                total += spent;
                ++slices;
            }
        } else {
            coordinator::TourImprover improver(m);
            improver.Offer(RandomCycle(1, m.Size()));
            for (int k = 0; k < 2000; ++k) {
                const double start = ThreadSeconds();
                improver.Step(16);
                const double spent = ThreadSeconds() - start;
                worst = std::max(worst, spent);
                total += spent;
                ++slices;
            }
        }
    }
    state.SetLabel(proofSlices ? "proof Step(32), gr48" : "improver Step(16), rand48int2");
    state.counters["mean_ms"] = 1e3 * total / static_cast<double>(slices);
    state.counters["worst_ms"] = 1e3 * worst;
}
BENCHMARK(BM_SliceLength)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Large weights up to the edge of the range a file may hold (problem/WeightRange.h): asym48rand
// with its leg from node 1 to node 2 (which its optimal tour does not take) made dear, and
// rand48int1 with a constant added to every weight. Each proves the optimum of the plain
// instance (plus 48 constants): the nodes and the time the rounding of large sums costs.
void BM_ProofOnLargeWeights(benchmark::State& state) {
    const double asymmetricEdge = std::floor(0x1p49 / (48.0 * 48.0));
    const double symmetricEdge = std::floor(0x1p50 / 48.0);
    const struct {
        const char* name;
        bool leg;
        double value;
    } cases[] = {{"asym48rand, leg 1e10", true, 1e10},
                 {"asym48rand, leg 1e11", true, 1e11},
                 {"asym48rand, leg at the edge", true, asymmetricEdge},
                 {"rand48int1 + 1e12", false, 1e12},
                 {"rand48int1 + the edge - 1000", false, symmetricEdge - 1000}};
    const auto& c = cases[state.range(0)];
    const CostMatrix plain = Load(c.leg ? "asym48rand" : "rand48int1");
    const int n = plain.Size();
    std::vector<double> w;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) w.push_back(i == j ? 0 : plain(i, j) + (c.leg ? 0 : c.value));
    if (c.leg) w[1] = c.value;
    const CostMatrix m(n, w);
    const double optimum = c.leg ? Optima()["asym48rand"] : Optima()["rand48int1"] + n * c.value;
    MeasureProof(state, m, c.name, [optimum](double cost) { return cost == optimum; });
}
BENCHMARK(BM_ProofOnLargeWeights)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
