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
