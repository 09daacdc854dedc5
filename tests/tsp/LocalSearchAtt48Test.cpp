/*
 * Runs the local search on the built-in 48-city instance and compares the resulting costs and
 * tours exactly, without tolerance. The fixture installs the instance and takes its matrix, and
 * every search goes through one helper that loads a start, optimises it and hands back the tour.
 * Random starts check how good the results are; the optimum and settled tours check that the
 * search leaves alone what it cannot improve.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "coordinator/InstalledMatrix.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"
#include "tsp/CostMatrix.h"
#include "tsp/LocalSearch.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

constexpr double kOptimum = 10628;

// Keeps the first city in place and reverses the rest, so 0, 2, 3, 1 becomes 0, 1, 3, 2; the cycle
// must not be empty.
Cycle Backwards(const Cycle& cycle) {
    Cycle back{cycle[0]};
    back.insert(back.end(), cycle.rbegin(), cycle.rend() - 1);
    return back;
}

// The search as the proof runs it: eight partners per city.
class LocalSearchAtt48 : public ::testing::Test {
protected:
    static CostMatrix InstalledAtt48() {
        problem::Install(problem::BuiltinInstance());
        return InstalledMatrix();
    }

    // A new search for each call, so nothing learnt on one tour carries over to the next.
    Cycle Optimised(const Cycle& start) const {
        LocalSearch search(m_, CandidateLists(m_, 8));
        search.Load(start);
        search.Optimise();
        return search.Tour();
    }
    double Cost(const Cycle& cycle) const { return CycleCost(m_, cycle); }

    const CostMatrix m_ = InstalledAtt48();
};

TEST_F(LocalSearchAtt48, RandomToursComeCloseToTheOptimum) {
    // Recorded once from these seeds: each within 6% of the optimum, two on it, against about
    // 50000 for the random tours themselves.
    const struct {
        std::uint32_t seed;
        double cost;
    } cases[] = {{1, 10954}, {2, 10628}, {3, 10878}, {4, 10738}, {5, 10628},
                 {6, 11212}, {7, 10784}, {8, 10969}, {9, 10962}, {10, 10840}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        const Cycle start = CycleFromOrder(RandomOrder(c.seed));
        const Cycle end = Optimised(start);
        ASSERT_TRUE(IsCycle(end, 48));
        EXPECT_EQ(Cost(end), c.cost);
        // The limit is 11265.68; the dearest recorded result, 11212 from seed 6, is just inside
        // it.
        EXPECT_LE(Cost(end), 1.06 * kOptimum);
        EXPECT_GT(Cost(start), 40000);
    }
}

TEST_F(LocalSearchAtt48, TheOptimumKeepsItsLengthEitherWayRound) {
    const Cycle optimum = CycleFromOrder(OptimalAtt48());
    for (const Cycle& cycle : {optimum, Backwards(optimum)}) {
        ASSERT_EQ(Cost(cycle), kOptimum);
        const Cycle end = Optimised(cycle);
        EXPECT_EQ(Cost(end), kOptimum);
        EXPECT_EQ(end, cycle) << "another optimum would be a move that gains nothing";
    }
}

TEST_F(LocalSearchAtt48, ALocallyOptimalTourComesBackAsItIs) {
    for (const std::uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Don't-look bits may leave a gain behind: search again until nothing moves.
        Cycle settled = Optimised(CycleFromOrder(RandomOrder(seed)));
        // Stops at the first tour that comes back unchanged; the check after the loop fails if ten
        // rounds were not enough.
        for (int round = 0; round < 10; ++round) {
            const Cycle again = Optimised(settled);
            if (again == settled) break;
            settled = again;
        }
        EXPECT_EQ(Optimised(settled), settled);
        EXPECT_EQ(Optimised(Backwards(settled)), Backwards(settled));
    }
}

}  // namespace
