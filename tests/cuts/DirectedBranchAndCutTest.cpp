#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "cuts/CombinedProof.h"
#include "cuts/DirectedBranchAndCut.h"
#include "problem/Tsplib.h"
#include "tests/tsp/SmallInstances.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

// Room for rounding, relative to the optimum.
double Slack(double optimum) { return 1e-9 * std::max(1.0, std::fabs(optimum)); }

Cycle InOrder(int n) {
    Cycle cycle(static_cast<std::size_t>(n));
    std::iota(cycle.begin(), cycle.end(), 0);
    return cycle;
}

struct Case {
    int n;
    int range;  // 0: fractional weights
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.n << " cities, range " << c.range; }

class DirectedTable : public ::testing::TestWithParam<Case> {};

// Alone (with blossoms and without) and as the run's proof, from nothing and from a poor tour: the
// optimum of the dynamic programme, its cost the one stated, and a bound that never passes it nor
// falls on the way.
TEST_P(DirectedTable, ProvesTheExactOptimum) {
    const Case c = GetParam();
    long branched = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const CostMatrix m = RandomAsymmetric(c.n, seed, c.range);
        const double optimum = ExactOptimum(m);
        for (const bool offered : {false, true}) {
            for (const bool blossoms : {false, true}) {
                SCOPED_TRACE("seed " + std::to_string(seed) +
                             (offered ? ", poor tour offered" : "") +
                             (blossoms ? ", blossoms" : ""));
                DirectedCutSettings settings;
                settings.blossoms = blossoms;
                DirectedBranchAndCut alone(m, settings);
                if (offered) {
                    EXPECT_TRUE(alone.OfferTour(InOrder(c.n)));
                }
                double lower = -std::numeric_limits<double>::infinity();
                for (long steps = 0; alone.Step(); ++steps) {
                    ASSERT_LT(steps, 10000) << "no end in sight";
                    EXPECT_LE(alone.LowerBound(), optimum + Slack(optimum));
                    EXPECT_GE(alone.LowerBound(), lower - Slack(optimum)) << "the bound fell";
                    lower = std::max(lower, alone.LowerBound());
                }
                ASSERT_TRUE(alone.Proven());
                EXPECT_NEAR(alone.IncumbentCost(), optimum, Slack(optimum));
                EXPECT_EQ(CycleCost(m, alone.Incumbent()), alone.IncumbentCost());
                EXPECT_EQ(alone.LowerBound(), alone.IncumbentCost());
                branched += alone.Nodes() > 1;
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + (offered ? ", poor tour offered" : "") +
                         ", the run's proof");
            CombinedProof run(m, 0);
            ASSERT_NE(run.DirectedCuts(), nullptr);
            if (offered) {
                EXPECT_TRUE(run.OfferTour(InOrder(c.n)));
            }
            // Slices far shorter than either proof, so the two take turns.
            for (long slices = 0; run.RunFor(1e-5); ++slices) {
                ASSERT_LT(slices, 100000) << "no end in sight";
                EXPECT_LE(run.LowerBound(), optimum + Slack(optimum));
            }
            ASSERT_TRUE(run.Proven());
            EXPECT_NEAR(run.IncumbentCost(), optimum, Slack(optimum));
            EXPECT_EQ(CycleCost(m, run.Incumbent()), run.IncumbentCost());
        }
    }
    if (c.n >= 8) {
        EXPECT_GT(branched, 0) << "every case closed at the root: the table tests too little";
    }
}

INSTANTIATE_TEST_SUITE_P(SmallInstances, DirectedTable,
                         ::testing::Values(Case{6, 3}, Case{7, 100}, Case{8, 2}, Case{8, 0},
                                           Case{9, 3}, Case{9, 1000}, Case{9, 0}));

// Cities in pairs, each pair's two legs cheap both ways: the assignment problem's answer is the
// pairs trading places, and the only cycles the relaxation finds first are these pairs. The poor
// tour offered may not be taken for the optimum while they stand.
TEST(DirectedBranchAndCutTest, PairsThatTradePlacesAreCutOff) {
    for (const int pairs : {3, 4, 5}) {
        const int n = 2 * pairs;
        std::vector<double> w(static_cast<std::size_t>(n * n), 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j) w[static_cast<std::size_t>(i * n + j)] = i / 2 == j / 2 ? 1 : 10 + j;
        const CostMatrix m(n, w);
        SCOPED_TRACE(std::to_string(n) + " cities");
        DirectedBranchAndCut proof(m);
        Cycle poor{0};
        for (int k = 2; k < n; k += 2) poor.push_back(k);
        for (int k = 1; k < n; k += 2) poor.push_back(k);
        ASSERT_TRUE(proof.OfferTour(poor));
        while (proof.Step()) {
        }
        ASSERT_TRUE(proof.Proven());
        EXPECT_EQ(proof.IncumbentCost(), ExactOptimum(m));
        EXPECT_LT(proof.AssignmentBound(), proof.IncumbentCost());
    }
}

// ftv33 (TSPLIB, 34 cities, optimum 1286), from the first tour the twin 1-tree proof finds: the
// run's proof closes, and directed branch and cut alone closes it at its root.
TEST(DirectedBranchAndCutTest, ProvesFtv33) {
    const problem::Instance instance =
        problem::ReadInstance(TABU48_SOURCE_DIR "/tests/cuts/instances/ftv33.atsp");
    const CostMatrix m(instance.cities, instance.distances);
    ASSERT_FALSE(m.Symmetric());
    CombinedProof run(m);
    for (long slices = 0; run.RunFor(0.01); ++slices) ASSERT_LT(slices, 10000);
    ASSERT_TRUE(run.Proven());
    EXPECT_EQ(run.IncumbentCost(), 1286);
    DirectedBranchAndCut alone(m);
    alone.OfferTour(run.Incumbent());
    while (alone.Step()) {
    }
    ASSERT_TRUE(alone.Proven());
    EXPECT_EQ(alone.Nodes(), 1);
    EXPECT_EQ(alone.IncumbentCost(), 1286);
}

}  // namespace
