#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "tests/tsp/SmallInstances.h"
#include "tsp/OptimalityProof.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

struct Case {
    int n;
    int range;  // 0: fractional weights
    bool asymmetric = false;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.n << " cities, range " << c.range << (c.asymmetric ? ", asymmetric" : "");
}

class ProofTable : public ::testing::TestWithParam<Case> {};

// Whole weights in a narrow range tie a lot and leave a gap at the root: these cases branch.
TEST_P(ProofTable, ProvesTheExactOptimum) {
    const Case c = GetParam();
    long nodes = 0;
    for (std::uint64_t seed = 1; seed <= 15; ++seed) {
        const CostMatrix m = c.asymmetric ? RandomAsymmetric(c.n, seed, c.range)
                                          : RandomSymmetric(c.n, seed, c.range);
        const double optimum = ExactOptimum(m);
        OptimalityProof proof(m);
        while (proof.Step(100)) EXPECT_LE(proof.LowerBound(), optimum * (1 + 1e-12));
        ASSERT_TRUE(proof.Proven()) << "seed " << seed;
        EXPECT_NEAR(proof.IncumbentCost(), optimum, 1e-9 * optimum) << "seed " << seed;
        EXPECT_EQ(CycleCost(m, proof.Incumbent()), proof.IncumbentCost());
        EXPECT_LE(proof.RootBound(), optimum * (1 + 1e-12));
        EXPECT_EQ(proof.LowerBound(), proof.IncumbentCost());
        nodes += proof.Nodes();
    }
    if ((c.range == 3 || c.asymmetric) && c.n >= 10) {
        EXPECT_GT(nodes, 0) << "no case branched: the table tests too little";
    }
}

INSTANTIATE_TEST_SUITE_P(SmallInstances, ProofTable,
                         ::testing::Values(Case{5, 3}, Case{7, 3}, Case{10, 3}, Case{12, 3},
                                           Case{13, 3}, Case{10, 10}, Case{12, 1000}, Case{12, 0},
                                           Case{13, 0}));

// Slices change nothing: the same nodes in the same order, whatever the piece of work per call.
TEST(OptimalityProofTest, TinySlicesGiveTheResultOfOneLongCall) {
    long slices = 0, nodes = 0;
    for (const int range : {0, 10}) {
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            const CostMatrix m = RandomSymmetric(12, seed, range);
            OptimalityProof whole(m), sliced(m);
            whole.Step(1 << 30);
            while (sliced.Step(1)) ++slices;
            EXPECT_TRUE(whole.Proven());
            EXPECT_TRUE(sliced.Proven());
            EXPECT_EQ(sliced.IncumbentCost(), whole.IncumbentCost());
            EXPECT_EQ(sliced.Incumbent(), whole.Incumbent());
            EXPECT_EQ(sliced.Nodes(), whole.Nodes());
            EXPECT_EQ(sliced.RootBound(), whole.RootBound());
            nodes += whole.Nodes();
        }
    }
    EXPECT_GT(slices, 100);
    EXPECT_GT(nodes, 0);
}

// An optimal tour handed in closes the proof on it; a dearer one is beaten by a tour the proof
// finds and hands out.
TEST(OptimalityProofTest, TakesToursInAndHandsBetterOnesOut) {
    const CostMatrix m = RandomSymmetric(11, 4, 3);
    const double optimum = ExactOptimum(m);
    OptimalityProof first(m);
    first.Step(1 << 30);
    const Cycle best = first.Incumbent();

    OptimalityProof given(m);
    EXPECT_TRUE(given.OfferTour(best));
    EXPECT_FALSE(given.OfferTour(best));  // no cheaper than itself
    given.Step(1 << 30);
    EXPECT_TRUE(given.Proven());
    EXPECT_EQ(given.IncumbentCost(), CycleCost(m, best));
    EXPECT_TRUE(given.TakeFoundTours().empty());

    OptimalityProof poor(m);
    const Cycle shuffled = ShuffledCycle(11, 9);
    poor.OfferTour(shuffled);
    poor.Step(1 << 30);
    ASSERT_TRUE(poor.Proven());
    EXPECT_NEAR(poor.IncumbentCost(), optimum, 1e-9);
    const std::vector<Cycle> found = poor.TakeFoundTours();
    if (CycleCost(m, shuffled) > optimum) {
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.back(), poor.Incumbent());
        for (const Cycle& c : found) EXPECT_TRUE(IsCycle(c, 11));
    }
    EXPECT_TRUE(poor.TakeFoundTours().empty());

    // Whatever tour the proof ends on, the caller holds it: offered, or handed out. Its first tour
    // of its own too, though that is no 1-tree.
    for (const bool asymmetric : {false, true}) {
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            const CostMatrix own =
                asymmetric ? RandomAsymmetric(12, seed, 100) : RandomSymmetric(12, seed, 100);
            OptimalityProof alone(own);
            std::vector<Cycle> handed;
            while (alone.Step(16)) {
                for (Cycle& c : alone.TakeFoundTours()) handed.push_back(std::move(c));
            }
            for (Cycle& c : alone.TakeFoundTours()) handed.push_back(std::move(c));
            ASSERT_FALSE(handed.empty()) << "seed " << seed;
            EXPECT_EQ(handed.back(), alone.Incumbent()) << "seed " << seed;
        }
    }
}

// Asymmetric tours go in and come out in their direction of travel, at the costs of that
// direction, though the proof works on the twins.
TEST(OptimalityProofTest, SpeaksInDirectedToursOnAnAsymmetricMatrix) {
    const CostMatrix m = RandomAsymmetric(11, 6, 50);
    const double optimum = ExactOptimum(m);
    OptimalityProof proof(m);
    const Cycle shuffled = ShuffledCycle(11, 2);
    EXPECT_TRUE(proof.OfferTour(shuffled));
    EXPECT_EQ(proof.Incumbent(), shuffled);
    EXPECT_EQ(proof.IncumbentCost(), CycleCost(m, shuffled));
    proof.Step(1 << 30);
    ASSERT_TRUE(proof.Proven());
    EXPECT_EQ(proof.IncumbentCost(), optimum);
    EXPECT_EQ(CycleCost(m, proof.Incumbent()), optimum);
    for (const Cycle& c : proof.TakeFoundTours()) EXPECT_TRUE(IsCycle(c, 11));
    // The optimum run backwards is another tour, and dearer unless the matrix happens to agree.
    Cycle backwards(proof.Incumbent().rbegin(), proof.Incumbent().rend());
    EXPECT_GE(CycleCost(m, StartAtDepot(backwards)), optimum);
}

}  // namespace
