#include <gtest/gtest.h>

#include "tests/tsp/SmallInstances.h"
#include "tsp/HeldKarp.h"
#include "tsp/OneTree.h"
#include "tsp/TourImprover.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

// What it reports is a tour, at exactly the cost CycleCost gives it, and each report improves.
TEST(TourImproverTest, ReportsValidToursAtTheirExactCost) {
    for (const int range : {0, 1000, -1000}) {
        const CostMatrix m =
            range < 0 ? RandomAsymmetric(30, 11, -range) : RandomSymmetric(30, 11, range);
        TourImprover improver(m);
        const Cycle start = ShuffledCycle(30, 3);
        improver.Offer(start);
        double last = CycleCost(m, start);
        for (int slice = 0; slice < 50; ++slice) {
            improver.Step(5);
            for (const Cycle& tour : improver.TakeImprovements()) {
                ASSERT_TRUE(IsCycle(tour, 30));
                const double cost = CycleCost(m, tour);
                EXPECT_LT(cost, last);
                last = cost;
            }
        }
        ASSERT_TRUE(improver.HasBest());
        EXPECT_EQ(improver.BestCost(), CycleCost(m, improver.Best()));
        EXPECT_EQ(improver.BestCost(), last);
        EXPECT_TRUE(improver.TakeImprovements().empty());
    }
}

TEST(TourImproverTest, ReachesTheExactOptimumOfSmallInstances) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const CostMatrix m = RandomSymmetric(12, seed, seed % 2 == 0 ? 0 : 100);
        const double optimum = ExactOptimum(m);
        const std::vector<double> alphas = AlphaValues(m, HeldKarpBound(m).pi);
        ImproverSettings settings;
        settings.seed = static_cast<std::uint32_t>(seed);
        TourImprover improver(m, settings, &alphas);
        improver.Offer(ShuffledCycle(12, static_cast<std::uint32_t>(seed)));
        for (int k = 0; k < 2000 && improver.BestCost() > optimum + 1e-9; ++k) improver.Step(1);
        EXPECT_NEAR(improver.BestCost(), optimum, 1e-9 * optimum) << "seed " << seed;
    }
}

// Over a matrix whose legs cost differently each way it keeps the direction of travel: what it
// reports costs what CycleCost gives in the order reported.
TEST(TourImproverTest, ReachesTheExactOptimumOfSmallAsymmetricInstances) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const CostMatrix m = RandomAsymmetric(12, seed, seed % 2 == 0 ? 0 : 100);
        const double optimum = ExactOptimum(m);
        ImproverSettings settings;
        settings.seed = static_cast<std::uint32_t>(seed);
        TourImprover improver(m, settings);
        improver.Offer(ShuffledCycle(12, static_cast<std::uint32_t>(seed)));
        for (int k = 0; k < 2000 && improver.BestCost() > optimum + 1e-9; ++k) improver.Step(1);
        EXPECT_NEAR(improver.BestCost(), optimum, 1e-9 * optimum) << "seed " << seed;
    }
}

// The same seed and the same offers give the same run, however it is sliced.
TEST(TourImproverTest, IsDeterministicAcrossSlicings) {
    const CostMatrix m = RandomSymmetric(25, 5, 0);
    TourImprover a(m), b(m);
    a.Offer(ShuffledCycle(25, 1));
    b.Offer(ShuffledCycle(25, 1));
    a.Step(200);
    for (int k = 0; k < 200; ++k) b.Step(1);
    EXPECT_EQ(a.Best(), b.Best());
    EXPECT_EQ(a.BestCost(), b.BestCost());
}

TEST(TourImproverTest, IgnoresWhatIsNoTour) {
    const CostMatrix m = RandomSymmetric(8, 5, 0);
    TourImprover improver(m);
    improver.Offer({0, 1, 2});
    improver.Offer({0, 1, 1, 2, 3, 4, 5, 6});
    improver.Step(3);  // starts from its own tour instead
    ASSERT_TRUE(improver.HasBest());
    EXPECT_TRUE(IsCycle(improver.Best(), 8));
}

}  // namespace
