#include <gtest/gtest.h>

#include <cmath>

#include "tests/tsp/SmallInstances.h"
#include "tsp/HeldKarp.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

struct Case {
    int n;
    int range;  // 0: fractional weights
};

class HeldKarpTable : public ::testing::TestWithParam<Case> {};

// The bound never passes the optimum, and when the ascent ends on a tour, that tour is optimal.
TEST_P(HeldKarpTable, BoundIsBelowTheExactOptimum) {
    const Case c = GetParam();
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const CostMatrix m = RandomSymmetric(c.n, seed, c.range);
        const double optimum = ExactOptimum(m);
        const HeldKarpResult hk = HeldKarpBound(m);
        EXPECT_LE(hk.bound, optimum) << "seed " << seed;
        EXPECT_GT(hk.bound, 0.8 * optimum) << "seed " << seed;
        if (m.Integral()) {
            EXPECT_EQ(hk.bound, std::ceil(hk.bound));
        }
        if (hk.tour) {
            ASSERT_TRUE(IsCycle(hk.cycle, c.n));
            EXPECT_NEAR(CycleCost(m, hk.cycle), optimum, 1e-9 * optimum) << "seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SmallInstances, HeldKarpTable,
                         ::testing::Values(Case{5, 10}, Case{8, 3}, Case{10, 1000}, Case{11, 0},
                                           Case{12, 10}, Case{13, 0}));

// An upper bound changes only the steps, never the validity.
TEST(HeldKarpTest, AGivenUpperBoundKeepsTheBoundValid) {
    const CostMatrix m = RandomSymmetric(12, 3, 0);
    const double optimum = ExactOptimum(m);
    EXPECT_LE(HeldKarpBound(m, optimum).bound, optimum);
    EXPECT_LE(HeldKarpBound(m, 2 * optimum).bound, optimum);
}

TEST(HeldKarpTest, NearestNeighbourIsATour) {
    const CostMatrix m = RandomSymmetric(9, 5, 100);
    EXPECT_TRUE(IsCycle(NearestNeighbourCycle(m), 9));
}

}  // namespace

namespace {

// The ascent before the start line runs its full course where 1-trees are cheap, and past some 450
// cities is held to a fixed amount of work, so that a large instance does not hold the start.
TEST(HeldKarpTest, TheAscentBeforeTheStartIsHeldToItsWork) {
    const struct {
        int n;
        int iterations;
    } table[] = {{5, 1000},   {48, 1000}, {447, 1000}, {500, 800},
                 {1002, 199}, {3000, 22}, {6000, 20}};
    for (const auto& c : table) EXPECT_EQ(StartLineIterations(c.n), c.iterations) << c.n;

    for (const bool asymmetric : {false, true}) {
        SCOPED_TRACE(asymmetric ? "asymmetric" : "symmetric");
        const CostMatrix m = asymmetric ? RandomAsymmetric(30, 2, 0) : RandomSymmetric(60, 2, 0);
        constexpr int working = 60;  // 60 cities, or the twins of 30
        const RootBound held = BoundAtTheRoot(m, 25.0 * working * working);
        const RootBound full = BoundAtTheRoot(m);
        EXPECT_LE(held.iterations, 25);
        EXPECT_GT(full.iterations, 25);
        EXPECT_LE(held.bound, full.bound);
        EXPECT_LE(full.bound, CycleCost(m, NearestNeighbourCycle(m)));
        EXPECT_EQ(held.alphas.size(), full.alphas.size());
    }
}

}  // namespace
