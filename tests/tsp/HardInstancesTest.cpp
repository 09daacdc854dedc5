// The committed 48-city instances against the optima an integer program proved for them
// (scripts/prove-optima wrote instances/optima.csv).

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "coordinator/InstalledMatrix.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"
#include "tsp/CostMatrix.h"
#include "tsp/HeldKarp.h"
#include "tsp/OptimalityProof.h"
#include "tsp/TourImprover.h"
#include "tsp/TwinMatrix.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

struct Known {
    std::string name;
    double optimum;
    Cycle tour;
};

void PrintTo(const Known& known, std::ostream* out) { *out << known.name; }

// The tour is all that follows the second comma, its nodes parted by spaces. The table counts
// nodes from 1 and a Cycle from 0, so "1 8 3" becomes 0, 7, 2. Blank lines are skipped; an optimum
// that is not a number makes std::stod throw.
std::vector<Known> KnownOptima() {
    std::istringstream table(ReadText(TABU48_SOURCE_DIR "/instances/optima.csv"));
    std::string line;
    std::getline(table, line);  // header
    std::vector<Known> known;
    while (std::getline(table, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        Known k;
        std::string optimum, tour;
        std::getline(fields, k.name, ',');
        std::getline(fields, optimum, ',');
        std::getline(fields, tour);
        k.optimum = std::stod(optimum);
        std::istringstream nodes(tour);
        for (int node; nodes >> node;) k.tour.push_back(node - 1);
        known.push_back(k);
    }
    return known;
}

// InstalledMatrix takes no argument and works from the instance installed last, so the install
// must come first and each test loads its own.
CostMatrix Load(const std::string& name) {
    problem::Install(problem::ReadInstance(InstancePath(name)));
    return InstalledMatrix();
}

class HardInstances : public ::testing::TestWithParam<Known> {};

TEST_P(HardInstances, TableTourCostsTheTableOptimum) {
    const Known& k = GetParam();
    const CostMatrix m = Load(k.name);
    ASSERT_TRUE(IsCycle(k.tour, 48));
    // The same ring the other way round, still from city 0: 0, a, b, c becomes 0, c, b, a.
    // Stopping at rend() - 1 keeps the leading 0 from appearing twice.
    Cycle back{0};
    back.insert(back.end(), k.tour.rbegin(), k.tour.rend() - 1);
    // An asymmetric optimum is written in its direction of travel.
    if (!m.Symmetric()) {
        EXPECT_EQ(CycleCost(m, k.tour), k.optimum);
    }
    // Fractional legs added in the opposite order can differ in the last bits, and the comparison
    // is exact, so on a symmetric matrix either direction may match.
    EXPECT_EQ(std::min(CycleCost(m, k.tour), CycleCost(m, back)), k.optimum);
}

TEST_P(HardInstances, BoundIsBelowAndProofFindsTheOptimum) {
    const Known& k = GetParam();
    const CostMatrix m = Load(k.name);
    if (m.Symmetric()) {
        EXPECT_LE(HeldKarpBound(m).bound, k.optimum);
    } else {
        // An asymmetric matrix is bounded through its symmetric twins; Offset() brings that bound
        // back to the costs of the original.
        const TwinMatrix twins(m);
        EXPECT_LE(HeldKarpBound(twins.Twins()).bound + twins.Offset(), k.optimum);
    }
    OptimalityProof proof(m);
    proof.RunFor(60.0);  // generous: it takes a second or two
    ASSERT_TRUE(proof.Proven()) << k.name;
    EXPECT_NEAR(proof.IncumbentCost(), k.optimum, 1e-9 * k.optimum) << k.name;
    EXPECT_LE(proof.RootBound(), k.optimum);
}

TEST_P(HardInstances, ImproverToursCostWhatTheySay) {
    const Known& k = GetParam();
    const CostMatrix m = Load(k.name);
    TourImprover improver(m);
    improver.Offer(CycleFromOrder(RandomOrder(7)));
    improver.Step(300);
    for (const Cycle& tour : improver.TakeImprovements()) ASSERT_TRUE(IsCycle(tour, 48));
    EXPECT_EQ(improver.BestCost(), CycleCost(m, improver.Best()));
    // The slack is for rounding alone: an optimal tour summed in another order may land a few bits
    // below the table's figure.
    EXPECT_GE(improver.BestCost(), k.optimum * (1 - 1e-12));
}

INSTANTIATE_TEST_SUITE_P(Committed, HardInstances, ::testing::ValuesIn(KnownOptima()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
