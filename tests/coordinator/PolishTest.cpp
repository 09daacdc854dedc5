#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>

#include "coordinator/Polish.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "search/Perm.h"
#include "tests/common/Fixtures.h"

using coordinator::Polish;
using coordinator::TourCost;
using namespace coordinator_test;

namespace {

double& D(int i, int j) { return Odleglosc[i * kCities + j]; }

template <typename F>
void FillMatrix(F distance) {
    for (int i = 0; i < kCities; ++i)
        for (int j = 0; j < kCities; ++j) D(i, j) = i == j ? 0 : distance(i, j);
}

// Cities a..b of the identity turned round: the tour then runs a-1 -> b and a -> b+1 (city 48 is
// the depot again). Steps to the next city cost 1, those two cost 5, all else 100. Only the one
// 2-opt move that turns a..b back pays; any run move would need three cheap new edges and only
// two are left.
void InstallRingWithShortcuts(int a, int b) {
    FillMatrix([a, b](int i, int j) {
        const auto edge = [i, j](int u, int v) { return (i == u && j == v) || (i == v && j == u); };
        if (edge(i, (i + 1) % kCities) || edge(j, (j + 1) % kCities)) return 1.0;
        if (edge(a - 1, b) || edge(a, (b + 1) % kCities)) return 5.0;
        return 100.0;
    });
}

// One way round: a step to the next city costs 1, anything else 100. The identity is the shortest
// tour (48), and reversing a stretch of a tour turns its cheap steps into dear ones.
void InstallOneWayRing() {
    FillMatrix([](int i, int j) { return j == (i + 1) % kCities ? 1 : 100; });
}

// Fractional distances, where rounding in the move deltas is real.
void InstallRandomMatrix(uint32_t seed, bool symmetric) {
    std::mt19937 engine(seed);
    for (int i = 0; i < kCities; ++i) {
        D(i, i) = 0;
        for (int j = i + 1; j < kCities; ++j) {
            D(i, j) = 1 + engine() % 100000 / 7.0;
            D(j, i) = symmetric ? D(i, j) : 1 + engine() % 100000 / 7.0;
        }
    }
}

bool IsPermutation(const wxArrayInt& order) {
    const std::set<int> cities(order.begin(), order.end());
    return order.GetCount() == 47 && cities.size() == 47 && *cities.begin() == 1 &&
           *cities.rbegin() == 47;
}

wxArrayInt Reversed(wxArrayInt order) {
    std::reverse(order.begin(), order.end());
    return order;
}

// The order with the entries from position `from` to `to` (inclusive) reversed in place.
wxArrayInt WithReversal(wxArrayInt order, int from, int to) {
    std::reverse(order.begin() + from, order.begin() + to + 1);
    return order;
}

// True when reversing some stretch of the closed tour, the depot's edges included, makes it
// cheaper: the tour is then open to a single 2-opt move.
bool SomeReversalImproves(const wxArrayInt& order) {
    std::vector<int> cycle{0};
    cycle.insert(cycle.end(), order.begin(), order.end());
    const double cost = TourCost(order);
    for (int i = 0; i < kCities; ++i) {
        for (int j = i + 1; j < kCities; ++j) {
            std::vector<int> changed = cycle;
            std::reverse(changed.begin() + i, changed.begin() + j + 1);
            std::rotate(changed.begin(), std::find(changed.begin(), changed.end(), 0),
                        changed.end());
            if (TourCost(Order(std::vector<int>(changed.begin() + 1, changed.end()))) < cost)
                return true;
        }
    }
    return false;
}

// True when moving some run of 1 to 3 consecutive cities of the closed tour to another edge, either
// way round, makes it cheaper: the tour is then open to a single Or-opt move.
bool SomeRunMoveImproves(const wxArrayInt& order) {
    std::vector<int> cycle{0};
    cycle.insert(cycle.end(), order.begin(), order.end());
    const double cost = TourCost(order);
    for (int len = 1; len <= 3; ++len) {
        for (int s = 0; s < kCities; ++s) {
            // The rest of the cycle starting after the run, then the run itself.
            std::vector<int> rest, run;
            for (int k = 0; k < kCities; ++k) {
                const int city = cycle[(s + len + k) % kCities];
                (k < kCities - len ? rest : run).push_back(city);
            }
            for (int turn = 0; turn < 2; ++turn, std::reverse(run.begin(), run.end())) {
                for (size_t at = 1; at < rest.size(); ++at) {
                    std::vector<int> changed(rest.begin(), rest.begin() + at);
                    changed.insert(changed.end(), run.begin(), run.end());
                    changed.insert(changed.end(), rest.begin() + at, rest.end());
                    std::rotate(changed.begin(), std::find(changed.begin(), changed.end(), 0),
                                changed.end());
                    if (TourCost(Order(std::vector<int>(changed.begin() + 1, changed.end()))) <
                        cost)
                        return true;
                }
            }
        }
    }
    return false;
}

class PolishAtt48 : public ::testing::Test {
protected:
    void SetUp() override { problem::Install(problem::BuiltinInstance()); }
};

}  // namespace

TEST_F(PolishAtt48, RandomToursComeCloseToTheOptimum) {
    // Recorded once from these seeds. Each is within 5% of the optimum 10628, against about
    // 50000 for the random tours themselves and about 25000 where adjacent swaps stall.
    const struct {
        uint32_t seed;
        double cost;
    } cases[] = {{1, 10653}, {2, 10690}, {3, 10854}, {4, 11016}, {5, 10770},
                 {6, 10738}, {7, 10690}, {8, 10653}, {9, 10962}, {10, 10711}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        const wxArrayInt start = RandomOrder(c.seed);
        const wxArrayInt polished = Polish(start);
        EXPECT_TRUE(IsPermutation(polished));
        EXPECT_EQ(TourCost(polished), c.cost);
        EXPECT_LE(TourCost(polished), 1.05 * 10628);
        EXPECT_GT(TourCost(start), 40000);
    }
}

TEST_F(PolishAtt48, TheOptimumKeepsItsLengthEitherWayRound) {
    for (const wxArrayInt& optimum : {OptimalAtt48(), Reversed(OptimalAtt48())}) {
        ASSERT_EQ(TourCost(optimum), 10628);
        EXPECT_EQ(TourCost(Polish(optimum)), 10628);
    }
}

TEST_F(PolishAtt48, APolishedTourIsReturnedAsItIs) {
    for (const uint32_t seed : {11u, 12u, 13u}) {
        const wxArrayInt once = Polish(RandomOrder(seed));
        EXPECT_EQ(Cities(Polish(once)), Cities(once)) << "seed " << seed;
    }
}

TEST_F(PolishAtt48, TourCostIsThePermCostBitForBit) {
    const wxArrayInt order = RandomOrder(21);
    const double worker = Perm(order).getCel(), ours = TourCost(order);
    EXPECT_EQ(std::memcmp(&worker, &ours, sizeof worker), 0);
}

TEST(PolishMoves, TwoOptTurnsAStretchBackWhereNoRunMoveHelps) {
    // The stretches touch the depot's edges at either end, lie in the middle, or span nearly all.
    const struct { int a, b; } stretches[] = {{1, 6}, {11, 21}, {41, 47}, {4, 44}};
    const wxArrayInt best = Identity();
    for (const auto& s : stretches) {
        SCOPED_TRACE(testing::Message() << "cities " << s.a << ".." << s.b << " turned round");
        InstallRingWithShortcuts(s.a, s.b);
        const wxArrayInt turned = WithReversal(best, s.a - 1, s.b - 1);
        ASSERT_EQ(TourCost(turned), 56);
        ASSERT_FALSE(SomeRunMoveImproves(turned));
        const std::vector<int> polished = Cities(Polish(turned));
        EXPECT_TRUE(polished == Cities(best) || polished == Cities(Reversed(best)));
        EXPECT_EQ(TourCost(Polish(turned)), 48);
    }
}

TEST(PolishMoves, OrOptPutsARunBackWhereNoReversalHelps) {
    InstallOneWayRing();
    // Runs of 1 to 3 cities taken out of the identity and put in elsewhere, once across the
    // depot. Each costs 3 dear steps (345) and no reversal helps; moving the run back does.
    const std::vector<std::vector<int>> displaced = {
        // city 5 after 30
        {1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
         18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 5,  31, 32,
         33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47},
        // 5 6 7 after 30
        {1,  2,  3,  4,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
         20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 5,  6,  7,  31, 32,
         33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47},
        // 45 46 47 before 1, right after the depot
        {45, 46, 47, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
         14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
         30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44},
    };
    for (size_t k = 0; k < displaced.size(); ++k) {
        const wxArrayInt order = Order(displaced[k]);
        SCOPED_TRACE(testing::Message() << "case " << k);
        ASSERT_EQ(TourCost(order), 345);
        ASSERT_FALSE(SomeReversalImproves(order));
        EXPECT_EQ(Cities(Polish(order)), Cities(Identity()));
    }
}

TEST(PolishMoves, ARunPutInBackwardsComesBackTheRightWayRound) {
    InstallOneWayRing();
    // 7 6 5 after 30: the run must be turned as well as moved to reach 48.
    const wxArrayInt order = Order({1,  2,  3,  4,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 7,  6,  5,  31, 32,
                                    33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47});
    EXPECT_EQ(Cities(Polish(order)), Cities(Identity()));
    EXPECT_EQ(TourCost(Polish(order)), 48);
}

TEST(PolishMoves, TiesAreNotMoves) {
    // Every tour costs the same: a move that gains nothing must not be taken, or the search
    // would wander among equals.
    FillMatrix([](int, int) { return 1.0; });
    const wxArrayInt order = RandomOrder(5);
    EXPECT_EQ(Cities(Polish(order)), Cities(order));
}

TEST(PolishMoves, NeverCostlierOnFractionalMatrices) {
    const struct {
        uint32_t seed;
        bool symmetric;
    } cases[] = {{1, true}, {2, true}, {3, true}, {4, false}, {5, false}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << (c.symmetric ? " symmetric" : ""));
        InstallRandomMatrix(c.seed, c.symmetric);
        for (const uint32_t tour : {1u, 2u, 3u}) {
            const wxArrayInt start = RandomOrder(tour);
            const wxArrayInt polished = Polish(start);
            EXPECT_TRUE(IsPermutation(polished));
            EXPECT_LT(TourCost(polished), TourCost(start));
            // Over a symmetric matrix the moves do not depend on where the depot stands, so the
            // result is a local optimum from the depot's view too.
            if (c.symmetric) {
                EXPECT_EQ(Cities(Polish(polished)), Cities(polished));
            }
        }
    }
}

TEST(PolishInput, NotATourComesBackUnchanged) {
    problem::Install(problem::BuiltinInstance());
    wxArrayInt twice = Identity();
    twice[10] = 12;  // 12 twice, 11 missing
    wxArrayInt depot = Identity();
    depot[3] = 0;
    wxArrayInt beyond = Identity();
    beyond[46] = 48;
    wxArrayInt longer = Identity();
    longer.Add(48);
    wxArrayInt shorter = Identity();
    shorter.RemoveAt(46);
    for (const wxArrayInt& order : {wxArrayInt(), twice, depot, beyond, longer, shorter}) {
        EXPECT_FALSE(coordinator::IsTourOrder(order));
        EXPECT_EQ(Cities(Polish(order)), Cities(order));
    }
    EXPECT_TRUE(coordinator::IsTourOrder(RandomOrder(1)));
}
