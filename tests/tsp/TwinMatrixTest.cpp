/*
 * Checks the turning of a directed cost matrix over n cities into a symmetric one over 2n nodes,
 * where city i becomes entry i and exit n + i. Tours go out through ToTwins and back through
 * ToDirected, with Offset making up the difference in cost. OfLegs takes values held per twin pair
 * back to values per directed leg.
 */
#include <gtest/gtest.h>

#include "tests/tsp/SmallInstances.h"
#include "tsp/TwinMatrix.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

TEST(TwinMatrixTest, EveryDirectedTourIsATwinTourAtItsCostLessTheOffset) {
    const CostMatrix m = RandomAsymmetric(9, 4, 100);
    const TwinMatrix twins(m);
    ASSERT_EQ(twins.Twins().Size(), 18);
    EXPECT_TRUE(twins.Twins().Symmetric());
    EXPECT_TRUE(twins.Twins().Integral());
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        const Cycle directed = ShuffledCycle(9, seed);
        const Cycle twin = twins.ToTwins(directed);
        ASSERT_TRUE(IsCycle(twin, 18));
        EXPECT_EQ(CycleCost(twins.Twins(), twin) + twins.Offset(), CycleCost(m, directed));
        EXPECT_EQ(twins.ToDirected(twin), directed);
        // The same twin tour run the other way round is the same directed tour.
        Cycle back(twin.rbegin(), twin.rend());
        EXPECT_EQ(twins.ToDirected(StartAtDepot(back)), directed);
    }
}

TEST(TwinMatrixTest, ATwinTourOffTheBondsIsNoDirectedTour) {
    const CostMatrix m = RandomAsymmetric(4, 1, 10);
    const TwinMatrix twins(m);
    // Entries 0..3, exits 4..7.
    const Cycle cases[] = {
        {0, 4, 1, 2, 6, 5, 3, 7},  // entry 1 leaves by entry 2
        {0, 1, 5, 4, 2, 6, 3, 7},  // city 0 runs entry to entry
        {0, 4, 1, 5, 2, 6, 3},     // a city short
    };
    // An empty cycle is how ToDirected refuses a tour; the last case has 7 nodes where 4 cities
    // need 8.
    for (const Cycle& twin : cases) EXPECT_TRUE(twins.ToDirected(twin).empty());
    // Such tours cost more than any directed one.
    const double cheapest = ExactOptimum(m);
    EXPECT_GT(CycleCost(twins.Twins(), cases[0]) + twins.Offset(), cheapest);
    EXPECT_GT(CycleCost(twins.Twins(), cases[1]) + twins.Offset(), cheapest);
}

TEST(TwinMatrixTest, LegValuesAreReadFromExitToEntry) {
    const CostMatrix m = RandomAsymmetric(5, 2, 30);
    const TwinMatrix twins(m);
    std::vector<double> twinWeights;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b) twinWeights.push_back(twins.Twins()(a, b));
    const std::vector<double> legs = twins.OfLegs(twinWeights);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            if (i == j) continue;
            // Both tables are row by row: leg 1 -> 3 is legs[8], and belongs to exit 6 and entry 3
            // among the twins. The diagonal is skipped because entry i and exit i are one city,
            // not a leg.
            EXPECT_EQ(legs[i * 5 + j], m(i, j)) << i << " -> " << j;
        }
}

}  // namespace
