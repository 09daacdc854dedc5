// The proof of matrices that are not symmetric: the twin 1-tree branch and bound, directed branch
// and cut, and the two side by side as the run uses them, on TSPLIB's asymmetric files (from
// ../shared/tsplib beside the repository, skipped without it), the committed 48-city ones, and the
// street towns of 100 to 171 cities that scripts/make-street-instances writes into <build>/streets
// (skipped without them). Each is given the best tour the improver finds first, as in a run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "coordinator/InstalledMatrix.h"
#include "cuts/CombinedProof.h"
#include "cuts/DirectedBranchAndCut.h"
#include "problem/Tsplib.h"
#include "tsp/CostMatrix.h"
#include "tsp/OptimalityProof.h"
#include "tsp/TourImprover.h"

namespace {

using namespace coordinator;

const char* const kInstances[] = {"br17",      "ftv33",     "ftv38",     "ftv47",      "ft53",
                                  "ftv64",     "ftv70",     "ry48p",     "asym48rand", "asym48wind",
                                  "street100", "street120", "street150", "street171"};
constexpr int kLast = static_cast<int>(std::size(kInstances)) - 1;

std::string PathOf(const std::string& name) {
    for (const std::string folder :
         {TABU48_SOURCE_DIR "/instances/", TABU48_SOURCE_DIR "/../shared/tsplib/",
          TABU48_BINARY_DIR "/streets/"})
        if (std::filesystem::exists(folder + name + ".atsp")) return folder + name + ".atsp";
    return {};
}

std::optional<CostMatrix> Load(const std::string& name, benchmark::State& state) {
    const std::string path = PathOf(name);
    if (path.empty()) {
        state.SkipWithError(("no " + name + ".atsp (../shared/tsplib, or " +
                             "scripts/make-street-instances --out build/streets)")
                                .c_str());
        return std::nullopt;
    }
    problem::Install(problem::ReadInstance(path));
    return InstalledMatrix();
}

// The improver's best after 3 s of descents, or sooner at the published optimum: the tour a run
// hands the proof.
Cycle BestTour(const CostMatrix& m, const std::string& name) {
    static std::map<std::string, Cycle> known;
    if (known.count(name)) return known[name];
    double target = 0;
    std::ifstream table(TABU48_SOURCE_DIR "/../shared/tsplib/optima.txt");
    for (std::string line; std::getline(table, line);) {
        std::istringstream words(line);
        std::string label;
        int cities = 0;
        double optimum = 0;
        if (words >> label >> cities >> optimum && label == name) target = optimum;
    }
    if (name == "ry48p") target = 14422;
    TourImprover improver(m);
    improver.Offer(NearestNeighbourCycle(m));
    while (improver.BestCost() > target && improver.Seconds() < 3) improver.Step(64);
    return known[name] = improver.Best();
}

constexpr double kMostSeconds = 60;

template <typename Proof>
void Measure(benchmark::State& state, const char* what) {
    const std::string name = kInstances[state.range(0)];
    const std::optional<CostMatrix> m = Load(name, state);
    if (!m) return;
    const Cycle best = BestTour(*m, name);
    double seconds = 0, lower = 0;
    long nodes = 0;
    bool proven = false;
    for (auto _ : state) {
        Proof proof(*m);
        proof.OfferTour(best);
        while (proof.Seconds() < kMostSeconds && proof.RunFor(0.01)) {
        }
        seconds = proof.Seconds();
        nodes = proof.Nodes();
        lower = proof.LowerBound();
        proven = proof.Proven();
        state.SetIterationTime(seconds);
    }
    state.SetLabel(name + ", " + what);
    state.counters["cities"] = m->Size();
    state.counters["best"] = CycleCost(*m, best);
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["lower"] = lower;
    state.counters["proven"] = proven;
}

void BM_TwinOneTrees(benchmark::State& state) { Measure<OptimalityProof>(state, "twin 1-trees"); }
BENCHMARK(BM_TwinOneTrees)
    ->DenseRange(0, kLast)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_DirectedCuts(benchmark::State& state) {
    Measure<DirectedBranchAndCut>(state, "directed branch and cut");
}
BENCHMARK(BM_DirectedCuts)
    ->DenseRange(0, kLast)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_RunsProof(benchmark::State& state) { Measure<CombinedProof>(state, "the run's proof"); }
BENCHMARK(BM_RunsProof)
    ->DenseRange(0, kLast)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The root of directed branch and cut: the assignment bound, the root's bound after its cuts,
// their gaps to the best tour, and the cuts made.
void BM_DirectedRoot(benchmark::State& state) {
    const std::string name = kInstances[state.range(0)];
    const std::optional<CostMatrix> m = Load(name, state);
    if (!m) return;
    const Cycle best = BestTour(*m, name);
    const double cost = CycleCost(*m, best);
    double assignment = 0, root = 0;
    std::size_t cuts = 0;
    for (auto _ : state) {
        DirectedBranchAndCut proof(*m);
        proof.OfferTour(best);
        while (proof.Nodes() == 0 && proof.Step()) {
        }
        assignment = proof.AssignmentBound();
        root = proof.RootBound();
        cuts = proof.CutsMade();
        state.SetIterationTime(proof.Seconds());
    }
    state.SetLabel(name);
    state.counters["assignment_gap_pct"] = 100 * (cost - assignment) / assignment;
    state.counters["root_gap_pct"] = 100 * (cost - root) / root;
    state.counters["cuts"] = static_cast<double>(cuts);
}
BENCHMARK(BM_DirectedRoot)
    ->DenseRange(0, kLast)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
