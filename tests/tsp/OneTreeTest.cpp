/*
 * Tests the edge constraints of a tour and the 1-tree bound built under them. The first four tests
 * use EdgeConstraints alone: a Force or Exclude may settle further edges, which State shows, and
 * returns false once no tour is left. The last two hand such constraints to ComputeOneTree and
 * compare the value with that of an unconstrained tree on the same weights.
 */
#include <gtest/gtest.h>

#include "tests/tsp/SmallInstances.h"
#include "tsp/OneTree.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

TEST(EdgeConstraintsTest, TwoForcedEdgesAtACityExcludeTheRest) {
    EdgeConstraints c(6);
    ASSERT_TRUE(c.Force(0, 1));
    ASSERT_TRUE(c.Force(0, 2));
    for (int u = 3; u < 6; ++u) EXPECT_EQ(c.State(0, u), EdgeState::Excluded);
    // The path 1-0-2 may not be closed into a triangle.
    EXPECT_EQ(c.State(1, 2), EdgeState::Excluded);
}

TEST(EdgeConstraintsTest, ACityLeftWithTwoEdgesMustUseBoth) {
    EdgeConstraints c(5);
    ASSERT_TRUE(c.Exclude(0, 1));
    ASSERT_TRUE(c.Exclude(0, 2));
    // City 0 has four edges among five cities; with 0-1 and 0-2 gone, only these two remain for
    // its two tour edges.
    EXPECT_EQ(c.State(0, 3), EdgeState::Forced);
    EXPECT_EQ(c.State(0, 4), EdgeState::Forced);
}

TEST(EdgeConstraintsTest, ContradictionsAreInfeasible) {
    EdgeConstraints twice(5);
    twice.Force(0, 1);
    EXPECT_FALSE(twice.Exclude(0, 1));
    EdgeConstraints subtour(6);
    subtour.Force(0, 1);
    subtour.Force(1, 2);
    EXPECT_FALSE(subtour.Force(2, 0));  // a triangle among six cities
    EdgeConstraints starved(5);
    starved.Exclude(0, 1);
    starved.Exclude(0, 2);
    EXPECT_FALSE(starved.Exclude(0, 3));
}

TEST(EdgeConstraintsTest, APathThroughEveryCityIsClosed) {
    EdgeConstraints c(4);
    ASSERT_TRUE(c.Force(0, 1));
    ASSERT_TRUE(c.Force(1, 2));
    ASSERT_TRUE(c.Force(2, 3));
    // The path 0-1-2-3 already holds all four cities, so its closing edge completes the tour
    // instead of a subtour.
    EXPECT_EQ(c.State(3, 0), EdgeState::Forced);
    EXPECT_TRUE(c.Feasible());
}

// Against every 1-tree by brute force would be long; against the tour bound it must never exceed,
// and against the constraints it must honour.
TEST(OneTreeTest, HonoursConstraintsAndStaysBelowTheOptimum) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const CostMatrix m = RandomSymmetric(9, seed, 0);
        const std::vector<double> pi(9, 0.0);
        OneTree tree;
        ComputeOneTree(m, pi, nullptr, tree);
        EXPECT_LE(tree.value, ExactOptimum(m) + 1e-9);
        EdgeConstraints c(9);
        // Excluding an edge the free tree uses makes the constraint bite.
        const auto [a, b] = tree.Edges()[2];
        ASSERT_TRUE(c.Exclude(a, b));
        ASSERT_TRUE(c.Force(3, 7));
        OneTree constrained;
        ComputeOneTree(m, pi, &c, constrained);
        ASSERT_TRUE(constrained.feasible);
        bool has37 = false;
        for (const auto& [x, y] : constrained.Edges()) {
            EXPECT_FALSE((x == a && y == b) || (x == b && y == a));
            has37 |= (x == 3 && y == 7) || (x == 7 && y == 3);
        }
        EXPECT_TRUE(has37);
        // Constraints only narrow the choice of trees, so the minimum cannot fall.
        EXPECT_GE(constrained.value, tree.value);
    }
}

// Alpha is the growth of the 1-tree when an edge is forced: checked by forcing it.
TEST(OneTreeTest, AlphaIsTheCostOfForcingAnEdge) {
    const CostMatrix m = RandomSymmetric(8, 7, 0);
    const std::vector<double> pi{0.5, -1, 2, 0, 1.5, -0.5, 0, 3};
    OneTree tree;
    ComputeOneTree(m, pi, nullptr, tree);
    const std::vector<double> alpha = Alphas(m, pi, tree);
    for (int i = 0; i < 8; ++i) {
        for (int j = i + 1; j < 8; ++j) {
            // Fresh constraints for each pair, so the growth measured comes from one forced edge.
            EdgeConstraints c(8);
            c.Force(i, j);
            OneTree forced;
            ComputeOneTree(m, pi, &c, forced);
            // Row i, column j of a flat table: edge 1-2 is at 1 * 8 + 2 = 10.
            EXPECT_NEAR(forced.value - tree.value, alpha[i * 8 + j], 1e-9) << i << "-" << j;
        }
    }
}

}  // namespace
