#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/tsp/SmallInstances.h"
#include "tsp/CostMatrix.h"
#include "tsp/HeldKarp.h"
#include "tsp/LocalSearch.h"
#include "tsp/TourSearch.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

constexpr int kN = 48;
constexpr int kCandidates = 8;

Cycle Ring() {
    Cycle ring(kN);
    for (int i = 0; i < kN; ++i) ring[i] = i;
    return ring;
}

Cycle Backwards(const Cycle& cycle) {
    Cycle back{cycle[0]};
    back.insert(back.end(), cycle.rbegin(), cycle.rend() - 1);
    return back;
}

// The ring 0..47 with the cities from..to (positions on the ring) turned round in place.
Cycle WithStretchTurned(int from, int to) {
    Cycle cycle = Ring();
    std::reverse(cycle.begin() + from, cycle.begin() + to + 1);
    return cycle;
}

// The ring with the run first..last taken out and put back in after city `after`, either way round.
Cycle WithRunMoved(int first, int last, int after, bool turned) {
    Cycle rest, run;
    for (int city = 0; city < kN; ++city)
        (city >= first && city <= last ? run : rest).push_back(city);
    if (turned) std::reverse(run.begin(), run.end());
    const auto at = std::find(rest.begin(), rest.end(), after) + 1;
    rest.insert(at, run.begin(), run.end());
    return StartAtDepot(rest);
}

// Steps along the ring cost 1, the edges of `tour` that leave the ring cost 5, everything else
// 100. Only moves that bring back ring edges pay, so the ring (48) is the one optimum, and the
// tour's few shortcuts decide which single move can reach it.
CostMatrix RingWithShortcuts(const Cycle& tour) {
    std::vector<double> w(kN * kN, 100.0);
    const auto set = [&w](int a, int b, double weight) { w[a * kN + b] = w[b * kN + a] = weight; };
    for (int k = 0; k < kN; ++k) set(tour[k], tour[(k + 1) % kN], 5.0);
    for (int i = 0; i < kN; ++i) set(i, (i + 1) % kN, 1.0);
    for (int i = 0; i < kN; ++i) w[i * kN + i] = 0;
    return CostMatrix(kN, std::move(w));
}

// True when turning some stretch of the cycle round makes it cheaper: one 2-opt move would do.
bool SomeReversalImproves(const CostMatrix& m, const Cycle& cycle) {
    const double cost = CycleCost(m, cycle);
    for (int i = 1; i < kN; ++i) {
        for (int j = i + 1; j < kN; ++j) {
            Cycle changed = cycle;
            std::reverse(changed.begin() + i, changed.begin() + j + 1);
            if (CycleCost(m, changed) < cost) return true;
        }
    }
    return false;
}

// True when moving some run of 1 to 3 consecutive cities to another edge, either way round, makes
// the cycle cheaper: one Or-opt move would do.
bool SomeRunMoveImproves(const CostMatrix& m, const Cycle& cycle) {
    const double cost = CycleCost(m, cycle);
    for (int length = 1; length <= 3; ++length) {
        for (int s = 0; s < kN; ++s) {
            // The rest of the cycle starting after the run, then the run itself.
            Cycle rest, run;
            for (int k = 0; k < kN; ++k)
                (k < kN - length ? rest : run).push_back(cycle[(s + length + k) % kN]);
            for (int turn = 0; turn < 2; ++turn, std::reverse(run.begin(), run.end())) {
                for (std::size_t at = 1; at < rest.size(); ++at) {
                    Cycle changed(rest.begin(), rest.begin() + static_cast<long>(at));
                    changed.insert(changed.end(), run.begin(), run.end());
                    changed.insert(changed.end(), rest.begin() + static_cast<long>(at), rest.end());
                    if (CycleCost(m, StartAtDepot(changed)) < cost) return true;
                }
            }
        }
    }
    return false;
}

Cycle Optimised(const CostMatrix& m, const Cycle& start) {
    LocalSearch search(m, CandidateLists(m, kCandidates));
    search.Load(start);
    search.Optimise();
    return search.Tour();
}

// Which one kind of move the start is open to: the other kind alone finds nothing to gain.
enum class OnlyBy { Reversal, RunMove, Either };

struct Case {
    std::string name;
    CostMatrix m;
    Cycle start;
    OnlyBy only;
    // The tour the search must end on (either way round); without one, only a cheaper tour.
    std::optional<Cycle> end;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const auto ringCase = [&cases](std::string name, const Cycle& start, OnlyBy only) {
        cases.push_back({std::move(name), RingWithShortcuts(start), start, only, Ring()});
    };
    // Turned stretches touching the depot at either end, in the middle, or spanning nearly all:
    // too long for a run move, one reversal puts them back.
    ringCase("StretchAfterTheDepotTurnedBack", WithStretchTurned(1, 6), OnlyBy::Reversal);
    ringCase("StretchInTheMiddleTurnedBack", WithStretchTurned(11, 21), OnlyBy::Reversal);
    ringCase("StretchBeforeTheDepotTurnedBack", WithStretchTurned(41, 47), OnlyBy::Reversal);
    ringCase("StretchOfNearlyAllTurnedBack", WithStretchTurned(4, 44), OnlyBy::Reversal);
    // Runs of 1 to 3 cities put in elsewhere, once across the depot: no reversal helps, moving
    // the run back does.
    ringCase("CityPutBack", WithRunMoved(5, 5, 30, false), OnlyBy::RunMove);
    ringCase("RunPutBack", WithRunMoved(5, 7, 30, false), OnlyBy::RunMove);
    ringCase("RunPutBackAcrossTheDepot", WithRunMoved(45, 47, 0, false), OnlyBy::RunMove);
    // 7 6 5 between 30 and 31: the run must be turned as well as moved.
    ringCase("RunPutInBackwardsComesBackTheRightWayRound", WithRunMoved(5, 7, 30, true),
             OnlyBy::RunMove);

    // Every tour costs the same: a move that gains nothing must not be taken, or the search would
    // wander among equals.
    std::vector<double> flat(kN * kN, 1.0);
    for (int i = 0; i < kN; ++i) flat[i * kN + i] = 0;
    cases.push_back({"TiesAreNotMoves", CostMatrix(kN, std::move(flat)), ShuffledCycle(kN, 5),
                     OnlyBy::Either, ShuffledCycle(kN, 5)});

    // Fractional weights, where rounding in the move deltas is real.
    for (const std::uint64_t matrix : {1u, 2u, 3u}) {
        for (const std::uint32_t tour : {1u, 2u, 3u}) {
            cases.push_back({"Fractional" + std::to_string(matrix) + "Tour" + std::to_string(tour),
                             RandomSymmetric(kN, matrix, 0), ShuffledCycle(kN, tour),
                             OnlyBy::Either, std::nullopt});
        }
    }
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class LocalSearchMoves : public ::testing::TestWithParam<Case> {};

TEST_P(LocalSearchMoves, EndsCheaperAndSettles) {
    const Case& c = GetParam();
    const double startCost = CycleCost(c.m, c.start);
    if (c.only == OnlyBy::Reversal) {
        ASSERT_FALSE(SomeRunMoveImproves(c.m, c.start));
    }
    if (c.only == OnlyBy::RunMove) {
        ASSERT_FALSE(SomeReversalImproves(c.m, c.start));
    }

    const Cycle end = Optimised(c.m, c.start);
    ASSERT_TRUE(IsCycle(end, kN));
    if (c.end) {
        EXPECT_TRUE(end == *c.end || end == Backwards(*c.end));
        EXPECT_EQ(CycleCost(c.m, end), CycleCost(c.m, *c.end));
    } else {
        EXPECT_LT(CycleCost(c.m, end), startCost);
    }
    // Don't-look bits may leave a gain behind, so searching the end again may still move it; but
    // every round that moves gains, and the rounds stop: the search never wanders among equals.
    Cycle settled = end;
    for (int round = 0; round < 10; ++round) {
        const Cycle again = Optimised(c.m, settled);
        if (again == settled) break;
        EXPECT_LT(CycleCost(c.m, again), CycleCost(c.m, settled)) << "round " << round;
        settled = again;
    }
    EXPECT_EQ(Optimised(c.m, settled), settled);
    // Every move is looked for in both directions along the tour, so nothing is left to gain
    // however the tour is walked.
    EXPECT_EQ(Optimised(c.m, Backwards(settled)), Backwards(settled));
    if (c.end) {
        EXPECT_EQ(settled, end) << "a known end leaves nothing to gain";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LocalSearchMoves, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

}  // namespace

namespace {

// Each city's candidates are the first k of all other cities ranked by alpha, then weight, then
// city: on weights with many ties, with and without alphas, at every k.
TEST(CandidateListsTest, AreTheFirstOfTheWholeRanking) {
    for (const int n : {5, 13, 40}) {
        const CostMatrix m = RandomSymmetric(n, 7, 3);
        const std::vector<double> alphas = AlphaValues(m, std::vector<double>(n, 0.0));
        for (const std::vector<double>* a :
             {static_cast<const std::vector<double>*>(nullptr), &alphas}) {
            for (const int k : {1, 4, n - 1, n + 3}) {
                const std::vector<std::vector<int>> lists = CandidateLists(m, k, a);
                ASSERT_EQ(static_cast<int>(lists.size()), n);
                for (int i = 0; i < n; ++i) {
                    std::vector<int> all;
                    for (int j = 0; j < n; ++j)
                        if (j != i) all.push_back(j);
                    std::stable_sort(all.begin(), all.end(), [&](int x, int y) {
                        const double ax = a ? (*a)[i * n + x] : 0, ay = a ? (*a)[i * n + y] : 0;
                        return std::make_pair(ax, m(i, x)) < std::make_pair(ay, m(i, y));
                    });
                    all.resize(std::min(k, n - 1));
                    EXPECT_EQ(lists[i], all)
                        << n << " cities, k " << k << ", city " << i << (a ? ", by alpha" : "");
                }
            }
        }
    }
}

}  // namespace
