#include <gtest/gtest.h>

#include <cstring>

#include "coordinator/InstalledMatrix.h"
#include "output/Tour.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "search/Perm.h"
#include "tests/common/Fixtures.h"
#include "tests/tsp/SmallInstances.h"
#include "tsp/CostMatrix.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

// The proof and the improver report costs the run compares with the workers' own: they must be
// the worker's sums to the bit, on fractional weights where the order of additions shows.
TEST(CostMatrixTest, CycleCostIsTheWorkersCostBitForBit) {
    problem::Install(problem::ParseInstance(
        ReadText(TABU48_SOURCE_DIR "/instances/rand48real1.tsp"), "rand48real1.tsp"));
    const CostMatrix m = InstalledMatrix();
    EXPECT_TRUE(m.Symmetric());
    EXPECT_FALSE(m.Integral());
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const wxArrayInt order = RandomOrder(seed);
        const Cycle cycle = CycleFromOrder(order);
        const double ours = CycleCost(m, cycle), workers = TourCost(order);
        EXPECT_EQ(0, std::memcmp(&ours, &workers, sizeof ours)) << ours << " vs " << workers;
        EXPECT_EQ(Cities(OrderFromCycle(cycle)), Cities(order));
    }
}

// The run's own rule for a tour's cost must stay the worker's, whatever it is built on.
TEST(CostMatrixTest, TourCostIsThePermCostBitForBit) {
    problem::Install(problem::BuiltinInstance());
    const wxArrayInt order = RandomOrder(21);
    const double worker = Perm(order).getCel(), ours = TourCost(order);
    EXPECT_EQ(std::memcmp(&worker, &ours, sizeof worker), 0);
}

TEST(CostMatrixTest, RecognisesWholeAndSymmetricWeights) {
    EXPECT_TRUE(RandomSymmetric(6, 1, 10).Integral());
    EXPECT_FALSE(RandomSymmetric(6, 1, 0).Integral());
    std::vector<double> w(9, 1.0);
    w[1] = 2.0;  // (0, 1) dearer than (1, 0)
    const CostMatrix asymmetric(3, w);
    EXPECT_FALSE(asymmetric.Symmetric());
    EXPECT_THROW(CostMatrix(3, std::vector<double>(8, 1.0)), std::invalid_argument);
}

TEST(CostMatrixTest, CyclesStartAtTheDepotAndHoldEveryCityOnce) {
    EXPECT_EQ(StartAtDepot({3, 1, 0, 2}), (Cycle{0, 2, 3, 1}));
    EXPECT_TRUE(IsCycle({0, 2, 3, 1}, 4));
    EXPECT_FALSE(IsCycle({0, 2, 2, 1}, 4));
    EXPECT_FALSE(IsCycle({1, 2, 3, 0}, 4));
    EXPECT_FALSE(IsCycle({0, 1, 2}, 4));
}

}  // namespace
