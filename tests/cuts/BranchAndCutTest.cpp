#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <ostream>
#include <vector>

#include "cuts/BranchAndCut.h"
#include "cuts/CombinedProof.h"
#include "tests/cuts/EveryTour.h"
#include "tests/tsp/SmallInstances.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

struct Case {
    int n;
    int range;        // 0: fractional weights
    int nearest = 8;  // each city's cheapest edges in the relaxation from the start
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.n << " cities, range " << c.range << ", " << c.nearest << " nearest";
}

// Room for rounding, relative to the optimum.
double Slack(double optimum) { return 1e-9 * std::max(1.0, std::fabs(optimum)); }

Cycle InOrder(int n) {
    Cycle cycle(static_cast<std::size_t>(n));
    std::iota(cycle.begin(), cycle.end(), 0);
    return cycle;
}

// The edge bounds a leaf's bound holds over: its own fixes, and the opposite of every other leaf
// of one fix (the edges fixed at every subproblem are leaves of their own; the rest of the tree
// lies on the other side of them). Empty when those contradict each other.
struct EdgeBox {
    std::vector<std::vector<double>> low, up;
    bool empty = false;

    EdgeBox(int n, const std::vector<ClosedLeaf>& leaves, std::size_t own)
        : low(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0)),
          up(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 1)) {
        for (std::size_t k = 0; k < leaves.size(); ++k) {
            const ClosedLeaf& leaf = leaves[k];
            if (k == own) {
                for (const auto& [i, j] : leaf.fixedToZero) Set(i, j, 0, 0);
                for (const auto& [i, j] : leaf.fixedToOne) Set(i, j, 1, 1);
            } else if (leaf.fixedToZero.size() + leaf.fixedToOne.size() == 1) {
                for (const auto& [i, j] : leaf.fixedToZero) Set(i, j, 1, 1);
                for (const auto& [i, j] : leaf.fixedToOne) Set(i, j, 0, 0);
            }
        }
    }
    void Set(int i, int j, double l, double u) {
        auto& lo = low[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        auto& hi = up[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        lo = std::max(lo, l);
        hi = std::min(hi, u);
        low[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = lo;
        up[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = hi;
        if (lo > hi) empty = true;
    }
    bool Holds(const Cycle& cycle) const {
        const int n = static_cast<int>(cycle.size());
        std::vector<std::vector<char>> used(low.size(), std::vector<char>(low.size()));
        for (int k = 0; k < n; ++k) {
            const auto a = static_cast<std::size_t>(cycle[static_cast<std::size_t>(k)]);
            const auto b = static_cast<std::size_t>(cycle[static_cast<std::size_t>((k + 1) % n)]);
            used[a][b] = used[b][a] = 1;
        }
        for (std::size_t i = 0; i < low.size(); ++i)
            for (std::size_t j = i + 1; j < low.size(); ++j)
                if (used[i][j] < low[i][j] || used[i][j] > up[i][j]) return false;
        return true;
    }
};

// The bound a leaf's multipliers give over its box, worked out here from the cuts themselves:
// y.b plus, for each edge, its reduced cost at the cheaper end of its bounds.
struct Recomputed {
    double bound;
    double magnitude;  // of the terms summed, for the rounding allowed
};

Recomputed BoundOfLeaf(const CostMatrix& m, const std::vector<TourCut>& cuts,
                       const ClosedLeaf& leaf, const EdgeBox& box) {
    const int n = m.Size();
    long double bound = 0, magnitude = 0;
    std::vector<std::vector<long double>> reduced(
        static_cast<std::size_t>(n), std::vector<long double>(static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            reduced[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                m(i, j) - leaf.degreeDuals[static_cast<std::size_t>(i)] -
                leaf.degreeDuals[static_cast<std::size_t>(j)];
    for (const double y : leaf.degreeDuals) {
        bound += 2.0L * y;
        magnitude += std::fabs(2.0L * y);
    }
    for (const auto& [index, multiplier] : leaf.cutDuals) {
        const TourCut& cut = cuts[static_cast<std::size_t>(index)];
        bound += static_cast<long double>(multiplier) * cut.rhs;
        magnitude += std::fabs(static_cast<long double>(multiplier) * cut.rhs);
        const auto in = cut.Membership(n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                reduced[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] -=
                    static_cast<long double>(multiplier) * cut.Coefficient(i, j, in);
    }
    for (std::size_t i = 0; i < reduced.size(); ++i)
        for (std::size_t j = i + 1; j < reduced.size(); ++j) {
            const long double d = reduced[i][j];
            bound += d > 0 ? d * box.low[i][j] : d * box.up[i][j];
            magnitude += std::fabs(d);
        }
    return {static_cast<double>(bound), static_cast<double>(magnitude)};
}

// Settings that keep the leaves, which the checks below read.
CutSettings KeepingLeaves(int nearest = CutSettings{}.nearest) {
    CutSettings settings;
    settings.keepLeaves = true;
    settings.nearest = nearest;
    return settings;
}

// What closing a leaf means, checked against the leaf's own record: its bound reaches the prune
// level of the final incumbent; its multipliers, over the cuts made, give that bound again; and
// for a few cities, no tour within its edge bounds costs less.
void ExpectLeavesClosed(const CostMatrix& m, const BranchAndCut& proof) {
    const int n = m.Size();
    const double incumbent = proof.IncumbentCost();
    const std::vector<ClosedLeaf>& leaves = proof.Leaves();
    ASSERT_FALSE(leaves.empty());
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        const ClosedLeaf& leaf = leaves[k];
        SCOPED_TRACE("leaf " + std::to_string(k));
        // On real weights a leaf closed by its own tour keeps its bound's rounding margin, which
        // can exceed the relative tolerance subproblems are pruned at.
        if (m.Integral()) {
            EXPECT_GE(leaf.bound, incumbent - 1 + 1e-6);
        } else {
            EXPECT_GE(leaf.bound, incumbent - 1e-8 * std::fabs(incumbent));
        }
        ASSERT_EQ(leaf.degreeDuals.size(), static_cast<std::size_t>(n));
        for (const auto& [index, multiplier] : leaf.cutDuals) {
            ASSERT_GE(index, 0);
            ASSERT_LT(static_cast<std::size_t>(index), proof.Cuts().size());
            EXPECT_GE(multiplier, 0);
        }
        const EdgeBox box(n, leaves, k);
        if (box.empty) continue;
        const Recomputed again = BoundOfLeaf(m, proof.Cuts(), leaf, box);
        EXPECT_GE(again.bound, leaf.bound - 1e-9 * (again.magnitude + 1));
        if (n > 8) continue;
        double cheapest = std::numeric_limits<double>::infinity();
        ForEveryTour(n, [&](const Cycle& cycle) {
            if (box.Holds(cycle)) cheapest = std::min(cheapest, CycleCost(m, cycle));
        });
        EXPECT_GE(cheapest, leaf.bound - Slack(leaf.bound)) << "a tour beats the leaf's bound";
    }
}

class BranchAndCutTable : public ::testing::TestWithParam<Case> {};

// Each seed twice: from nothing, and with a poor tour (the cities in order) offered first.
TEST_P(BranchAndCutTable, ProvesTheExactOptimum) {
    const Case c = GetParam();
    int branched = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const CostMatrix m = RandomSymmetric(c.n, seed, c.range);
        const double optimum = ExactOptimum(m);
        for (const bool offered : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (offered ? ", poor tour offered" : ""));
            BranchAndCut proof(m, KeepingLeaves(c.nearest));
            double last = std::numeric_limits<double>::infinity();
            if (offered) {
                EXPECT_TRUE(proof.OfferTour(InOrder(c.n)));
                last = proof.IncumbentCost();
            }
            std::vector<Cycle> handed;
            double lower = -std::numeric_limits<double>::infinity();
            for (long steps = 0; proof.Step(); ++steps) {
                ASSERT_LT(steps, 100000) << "no end in sight";
                EXPECT_LE(proof.LowerBound(), optimum + Slack(optimum));
                EXPECT_GE(proof.LowerBound(), lower - Slack(optimum)) << "the bound fell";
                lower = std::max(lower, proof.LowerBound());
                for (Cycle& cycle : proof.TakeFoundTours()) handed.push_back(std::move(cycle));
            }
            for (Cycle& cycle : proof.TakeFoundTours()) handed.push_back(std::move(cycle));

            ASSERT_TRUE(proof.Finished());
            ASSERT_TRUE(proof.Proven());
            EXPECT_NEAR(proof.IncumbentCost(), optimum, Slack(optimum));
            if (m.Integral()) {
                EXPECT_EQ(proof.IncumbentCost(), optimum);
            }
            EXPECT_TRUE(IsCycle(proof.Incumbent(), c.n));
            EXPECT_EQ(CycleCost(m, proof.Incumbent()), proof.IncumbentCost());
            EXPECT_EQ(proof.LowerBound(), proof.IncumbentCost());
            EXPECT_LE(proof.RootBound(), optimum + Slack(optimum));

            // Tours handed out each beat the one before, the tour offered first of all.
            for (const Cycle& cycle : handed) {
                ASSERT_TRUE(IsCycle(cycle, c.n));
                EXPECT_LT(CycleCost(m, cycle), last);
                last = CycleCost(m, cycle);
            }
            if (!offered) {
                ASSERT_FALSE(handed.empty());
            }
            if (!handed.empty()) {
                EXPECT_EQ(handed.back(), proof.Incumbent());
            }
            EXPECT_TRUE(proof.TakeFoundTours().empty());

            ExpectLeavesClosed(m, proof);
            branched += proof.Nodes() > 1;
        }
    }
    // Cuts close most of these at the root; past 12 cities some seeds branch.
    if (c.n >= 12) {
        EXPECT_GT(branched, 0) << "no case branched: the table tests too little";
    }
}

INSTANTIATE_TEST_SUITE_P(SmallInstances, BranchAndCutTable,
                         ::testing::Values(Case{5, 3}, Case{6, 2}, Case{7, 1}, Case{7, 3},
                                           Case{8, 2}, Case{8, 100}, Case{8, 0}, Case{9, 2},
                                           Case{9, 0}, Case{10, 2}, Case{10, 100}, Case{11, 2},
                                           Case{11, 0}, Case{12, 3}, Case{12, 100}, Case{12, 0},
                                           Case{13, 2}, Case{13, 0},
                                           // Few edges at the start: the rest are priced in.
                                           Case{8, 0, 1}, Case{9, 2, 2}, Case{11, 100, 1},
                                           Case{12, 0, 2}, Case{13, 3, 2}));

// Two squares of side 10, 90 apart: each city's two cheapest edges are its square's sides, and
// the optimum (240) leaves each square by the sides facing the other. Whether no tour is given
// (the relaxation over the sides alone holds no point once a subtour cut is in: the edges its
// ray prices below 0 enter) or a tour that crosses between the far sides (110 long; the near
// ones price below 0), the edges the optimum needs get columns, and the leaves prove it.
TEST(BranchAndCutTest, PricingBringsInTheEdgesTheOptimumNeeds) {
    const double x[] = {0, 10, 10, 0, 100, 110, 110, 100};
    const double y[] = {0, 0, 10, 10, 0, 0, 10, 10};
    const int n = 8;
    std::vector<double> w(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            w[static_cast<std::size_t>(i * n + j)] =
                std::round(std::hypot(x[i] - x[j], y[i] - y[j]));
    const CostMatrix m(n, w);
    ASSERT_EQ(ExactOptimum(m), 240);
    const auto uses = [](const Cycle& cycle, int a, int b) {
        for (std::size_t k = 0; k < cycle.size(); ++k) {
            const int u = cycle[k], v = cycle[(k + 1) % cycle.size()];
            if ((u == a && v == b) || (u == b && v == a)) return true;
        }
        return false;
    };
    const Cycle farSides{0, 1, 2, 3, 6, 7, 4, 5};
    ASSERT_FALSE(uses(farSides, 1, 4) || uses(farSides, 2, 7));
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered ? "the far sides offered" : "no tour offered");
        BranchAndCut proof(m, KeepingLeaves(2));
        if (offered) {
            ASSERT_TRUE(proof.OfferTour(farSides));
        }
        const long columns = proof.Columns();
        EXPECT_EQ(columns, offered ? 10 : 8);
        for (long steps = 0; proof.Step(); ++steps) ASSERT_LT(steps, 1000);
        ASSERT_TRUE(proof.Proven());
        EXPECT_EQ(proof.IncumbentCost(), 240);
        EXPECT_TRUE(uses(proof.Incumbent(), 1, 4) && uses(proof.Incumbent(), 2, 7));
        EXPECT_GT(proof.Columns(), columns);
        ExpectLeavesClosed(m, proof);
    }
}

// With the cut rounds cut short, the relaxation may stop at a whole point that is no tour (a set
// of subtours); that subproblem has to be cut further, not dropped (it once left the tree without
// children or a leaf, and the proof ended "proven" on whatever it held: on 6 cities, range 2,
// seed 2, with no tour offered and no root round, proven at an infinite cost).
TEST(BranchAndCutTest, ProvesTheOptimumWithFewCutRounds) {
    for (const int rootRounds : {0, 1}) {
        CutSettings settings;
        settings.rootRounds = rootRounds;
        settings.keepLeaves = true;
        settings.nodeRounds = 0;
        for (const int n : {6, 8, 10}) {
            for (std::uint64_t seed = 1; seed <= 5; ++seed) {
                SCOPED_TRACE(std::to_string(n) + " cities, seed " + std::to_string(seed) + ", " +
                             std::to_string(rootRounds) + " root rounds");
                const CostMatrix m = RandomSymmetric(n, seed, seed % 2 == 0 ? 2 : 0);
                const double optimum = ExactOptimum(m);
                for (const bool offered : {false, true}) {
                    BranchAndCut proof(m, settings);
                    if (offered) proof.OfferTour(InOrder(n));
                    for (long steps = 0; proof.Step(); ++steps) ASSERT_LT(steps, 100000);
                    ASSERT_TRUE(proof.Proven());
                    EXPECT_NEAR(proof.IncumbentCost(), optimum, Slack(optimum));
                }
            }
        }
    }
}

// The optimum offered first: nothing cheaper to find, the proof closes on it.
TEST(BranchAndCutTest, AnOptimalTourOfferedIsProvenAndNothingIsHandedOut) {
    const CostMatrix m = RandomSymmetric(11, 4, 3);
    BranchAndCut first(m, KeepingLeaves());
    while (first.Step()) {
    }
    ASSERT_TRUE(first.Proven());
    BranchAndCut given(m);
    EXPECT_TRUE(given.OfferTour(first.Incumbent()));
    EXPECT_FALSE(given.OfferTour(first.Incumbent()));  // no cheaper than itself
    EXPECT_FALSE(given.OfferTour(Cycle{0, 1, 2}));     // no tour of these cities
    while (given.Step()) {
    }
    ASSERT_TRUE(given.Proven());
    EXPECT_EQ(given.IncumbentCost(), ExactOptimum(m));
    EXPECT_EQ(given.Incumbent(), first.Incumbent());
    EXPECT_TRUE(given.TakeFoundTours().empty());
}

// Fewer cities than a comb needs: the degree equations and subtour cuts alone must do.
TEST(BranchAndCutTest, ProvesTheOptimumOfTheSmallestInstances) {
    for (const int n : {3, 4}) {
        for (const int range : {0, 3}) {
            const CostMatrix m = RandomSymmetric(n, 7, range);
            BranchAndCut proof(m, KeepingLeaves());
            for (long steps = 0; proof.Step(); ++steps) ASSERT_LT(steps, 1000);
            ASSERT_TRUE(proof.Proven()) << n << " cities";
            EXPECT_NEAR(proof.IncumbentCost(), ExactOptimum(m), Slack(ExactOptimum(m)));
        }
    }
}

class CombinedProofTable : public ::testing::TestWithParam<Case> {};

TEST_P(CombinedProofTable, ProvesTheExactOptimum) {
    const Case c = GetParam();
    int cutting = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const CostMatrix m = RandomSymmetric(c.n, seed, c.range);
        const double optimum = ExactOptimum(m);
        for (const bool offered : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (offered ? ", poor tour offered" : ""));
            // Branch and cut joins as soon as the 1-tree proof is past its root.
            CombinedProof proof(m, 0);
            double last = std::numeric_limits<double>::infinity();
            if (offered) {
                EXPECT_TRUE(proof.OfferTour(InOrder(c.n)));
                last = proof.IncumbentCost();
            }
            // Slices far shorter than either proof, so the two take turns.
            double lower = -std::numeric_limits<double>::infinity();
            for (long slices = 0; proof.RunFor(1e-5); ++slices) {
                ASSERT_LT(slices, 100000) << "no end in sight";
                EXPECT_LE(proof.LowerBound(), optimum + Slack(optimum));
                EXPECT_GE(proof.LowerBound(), lower - Slack(optimum)) << "the bound fell";
                lower = std::max(lower, proof.LowerBound());
            }
            ASSERT_TRUE(proof.Proven());
            EXPECT_NEAR(proof.IncumbentCost(), optimum, Slack(optimum));
            EXPECT_EQ(CycleCost(m, proof.Incumbent()), proof.IncumbentCost());
            EXPECT_EQ(proof.LowerBound(), proof.IncumbentCost());
            // Each proof hears of the other's tours: together they still only ever improve.
            for (const Cycle& cycle : proof.TakeFoundTours()) {
                ASSERT_TRUE(IsCycle(cycle, c.n));
                EXPECT_LT(CycleCost(m, cycle), last);
                last = CycleCost(m, cycle);
            }
            cutting += proof.Cutting();
        }
    }
    // The 1-tree proof alone closes most of these; where its root leaves a gap, cuts join in.
    if (c.n >= 12) {
        EXPECT_GT(cutting, 0) << "branch and cut never joined: the table tests too little";
    }
}

INSTANTIATE_TEST_SUITE_P(SmallInstances, CombinedProofTable,
                         ::testing::Values(Case{6, 2}, Case{9, 3}, Case{10, 100}, Case{12, 3},
                                           Case{12, 0}, Case{13, 2}, Case{13, 3}, Case{13, 0}));

}  // namespace

namespace {

// Above its size, branch and cut never joins the proof: the 1-tree proof works alone, and still
// closes. The same instances at the size allowed see it join (the table above shows it proving).
TEST(CombinedProofTest, BranchAndCutJoinsOnlyUpToItsSize) {
    int joined = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const CostMatrix m = RandomSymmetric(13, seed, 3);
        for (const int most : {12, 13}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", at most " + std::to_string(most));
            CombinedProof proof(m, 0, most);
            bool cut = false;
            for (long slices = 0; proof.RunFor(1e-5); ++slices) {
                ASSERT_LT(slices, 100000) << "no end in sight";
                cut = cut || proof.Cutting();
            }
            ASSERT_TRUE(proof.Proven());
            EXPECT_NEAR(proof.IncumbentCost(), ExactOptimum(m), Slack(ExactOptimum(m)));
            if (most == 12) {
                EXPECT_FALSE(cut);
            }
            joined += cut;
        }
    }
    EXPECT_GT(joined, 0) << "branch and cut never joined: the test shows nothing";
}

}  // namespace
