#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "output/Tour.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "search/Perm.h"
#include "tests/common/Fixtures.h"

using coordinator::IsTourOrder;
using coordinator::TourCost;
using namespace coordinator_test;

namespace {

// At 48 cities the coordinator's cost is the worker's, bit for bit, on whole and on fractional
// weights (where the order of the additions shows in the last bits).
TEST(TourCost, IsTheWorkersSumAt48) {
    for (const char* name : {"att48", "rand48real1", "rand48real2"}) {
        problem::Install(problem::ReadInstance(InstancePath(name)));
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            const wxArrayInt order = RandomOrder(seed);
            EXPECT_EQ(TourCost(order), Perm(order).getCel()) << name << " seed " << seed;
        }
    }
    problem::Install(problem::BuiltinInstance());
}

// At 5 cities, worked by hand: from i to j costs 10 i + j + 0.25 off the diagonal; the tour
// 0 3 1 4 2 0 costs 3.25 + 31.25 + 14.25 + 42.25 + 20.25, summed in that order.
TEST(TourCost, SumsEveryLegOfAnySize) {
    std::vector<double> distances;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) distances.push_back(i == j ? 0 : 10 * i + j + 0.25);
    problem::InstallDistances(5, distances);
    const wxArrayInt order = Order({3, 1, 4, 2});
    EXPECT_TRUE(IsTourOrder(order));
    EXPECT_EQ(TourCost(order), (((3.25 + 31.25) + 14.25) + 42.25) + 20.25);
    EXPECT_FALSE(IsTourOrder(Order({3, 1, 4})));
    EXPECT_FALSE(IsTourOrder(Order({3, 1, 4, 5})));
    EXPECT_FALSE(IsTourOrder(Order({3, 1, 4, 1})));
    EXPECT_TRUE(std::isnan(TourCost(Order({3, 1, 4, 5})))) << "no city 5 among 5";
    problem::Install(problem::BuiltinInstance());
}

}  // namespace
