#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "coordinator/InstalledMatrix.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"

using coordinator::CostMatrix;
using coordinator::CycleFromOrder;
using coordinator::OrderFromCycle;
using coordinator::SharedInstalledMatrix;

namespace {

// distances[i][j] = 100 i + j off the diagonal: every cell tells where it lies.
std::vector<double> Numbered(int cities) {
    std::vector<double> distances;
    for (int i = 0; i < cities; ++i)
        for (int j = 0; j < cities; ++j) distances.push_back(i == j ? 0 : 100.0 * i + j);
    return distances;
}

// The run's rooms share one copy of the matrix (8 MB at 1,000 cities), and a matrix installed
// after it, even at the same address or of the same size, gets a copy of its own.
TEST(InstalledMatrix, OneCopySharedUntilAnotherMatrixIsInstalled) {
    problem::InstallDistances(17, Numbered(17));
    const std::shared_ptr<const CostMatrix> first = SharedInstalledMatrix();
    EXPECT_EQ(SharedInstalledMatrix(), first) << "the same copy, not a second one";
    EXPECT_EQ(first->Size(), 17);
    EXPECT_EQ((*first)(3, 16), 316);

    for (const int cities : {5, 17, 1002}) {
        std::vector<double> other = Numbered(cities);
        other[1] += 0.5;  // distance 0 -> 1
        problem::InstallDistances(cities, other);
        const std::shared_ptr<const CostMatrix> now = SharedInstalledMatrix();
        EXPECT_NE(now, first) << cities;
        EXPECT_EQ(now->Size(), cities);
        EXPECT_EQ((*now)(0, 1), 1.5);
        EXPECT_EQ((*now)(cities - 1, cities - 2), 100.0 * (cities - 1) + cities - 2);
    }
    EXPECT_EQ(first->Size(), 17) << "a copy a room holds stays whole";
    problem::Install(problem::BuiltinInstance());
}

TEST(InstalledMatrix, ToursAndCyclesAtAnySize) {
    for (const int cities : {5, 17, 1002}) {
        wxArrayInt order;
        for (int city = cities - 1; city >= 1; --city) order.Add(city);
        const coordinator::Cycle cycle = CycleFromOrder(order);
        ASSERT_EQ(cycle.size(), static_cast<size_t>(cities));
        EXPECT_EQ(cycle[0], 0);
        EXPECT_TRUE(coordinator::IsCycle(cycle, cities));
        // Started elsewhere, the cycle comes back as the same order from the depot.
        coordinator::Cycle turned(cycle.begin() + 2, cycle.end());
        turned.insert(turned.end(), cycle.begin(), cycle.begin() + 2);
        const wxArrayInt back = OrderFromCycle(turned);
        EXPECT_EQ(std::vector<int>(back.begin(), back.end()),
                  std::vector<int>(order.begin(), order.end()));
    }
}

}  // namespace
