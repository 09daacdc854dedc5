// The proof on weights up to the largest a file may hold (problem/WeightRange.h): whole weights
// are proven exactly however large, and a bound never passes the optimum.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/tsp/SmallInstances.h"
#include "tsp/OptimalityProof.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

constexpr int kCities = 48;
// The largest weight an instance of 48 cities may hold: 2^50 / n symmetric, 2^49 / n^2 not.
const double kSymmetricLimit = std::floor(0x1p50 / kCities);
const double kAsymmetricLimit = std::floor(0x1p49 / (kCities * kCities));

struct Proven {
    double cost;
    Cycle tour;
};

Proven Prove(const CostMatrix& m) {
    OptimalityProof proof(m);
    while (proof.Step(1000)) {
    }
    EXPECT_TRUE(proof.Proven());
    EXPECT_EQ(proof.LowerBound(), proof.IncumbentCost());
    return {proof.IncumbentCost(), proof.Incumbent()};
}

std::vector<double> Weights(const CostMatrix& m) {
    std::vector<double> w;
    for (int i = 0; i < m.Size(); ++i)
        for (int j = 0; j < m.Size(); ++j) w.push_back(m(i, j));
    return w;
}

// A leg of no optimal tour made dear leaves the optimum where it was; the bounds on the twins of
// the matrix, whose bonds grow with it, must not round above it.
TEST(LargeWeights, OneDearLegLeavesTheAsymmetricOptimum) {
    const CostMatrix base = RandomAsymmetric(kCities, 1, 1000);
    const Proven plain = Prove(base);
    // A leg the optimal tour does not take.
    int from = 4, to = 6;
    for (std::size_t k = 0; k < plain.tour.size(); ++k) {
        if (plain.tour[k] == from && plain.tour[(k + 1) % plain.tour.size()] == to) to = 7;
    }
    for (const double dear : {1e10, 1e11, kAsymmetricLimit}) {
        std::vector<double> w = Weights(base);
        w[static_cast<std::size_t>(from * kCities + to)] = dear;
        const CostMatrix m(kCities, w);
        const Proven proven = Prove(m);
        EXPECT_EQ(proven.cost, plain.cost) << "leg " << dear;
    }
}

// Every weight a large constant plus a small one: every tour costs n constants more, and the
// optimum is that of the small weights, exactly.
TEST(LargeWeights, AConstantOnEveryWeightMovesTheSymmetricOptimumExactly) {
    const CostMatrix base = RandomSymmetric(kCities, 2, 1000);
    const double plain = Prove(base).cost;
    for (const double constant : {1e12, kSymmetricLimit - 1000}) {
        std::vector<double> w = Weights(base);
        for (int i = 0; i < kCities; ++i)
            for (int j = 0; j < kCities; ++j)
                if (i != j) w[static_cast<std::size_t>(i * kCities + j)] += constant;
        const CostMatrix m(kCities, w);
        ASSERT_TRUE(m.Integral());
        EXPECT_EQ(Prove(m).cost, plain + kCities * constant) << "constant " << constant;
    }
}

// Bounds under penalties on weights at the edge of the range: never above the cost of a tour.
TEST(LargeWeights, TheCertifiedBoundStaysBelowEveryTour) {
    for (const double constant : {1e12, kSymmetricLimit - 1000}) {
        std::vector<double> w = Weights(RandomSymmetric(kCities, 3, 1000));
        for (double& x : w)
            if (x != 0) x += constant;
        const CostMatrix m(kCities, w);
        const HeldKarpResult root = HeldKarpBound(m);
        const Proven proven = Prove(m);
        EXPECT_LE(root.bound, proven.cost) << "constant " << constant;
        OneTree tree;
        ComputeOneTree(m, root.pi, nullptr, tree);
        EXPECT_LE(CertifiedBound(m, tree), proven.cost) << "constant " << constant;
    }
}

}  // namespace
