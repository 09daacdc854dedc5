#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/tsp/SmallInstances.h"
#include "tsp/CostMatrix.h"
#include "tsp/DirectedSearch.h"
#include "tsp/LocalSearch.h"
#include "tsp/SequentialSearch.h"
#include "tsp/TourImprover.h"
#include "tsp/TourSearch.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

// A search that checks itself after every move it makes: the array is a tour, each position
// holds its city, and the change summed from differences of weights is the change of the cost
// summed again along the tour. Whole-number weights: both are exact.
template <class Search>
class Checked : public Search {
public:
    Checked(const CostMatrix& m, int k) : Search(m, CandidateLists(m, k)) {}
    void Start(const Cycle& cycle) {
        this->Load(cycle);
        this->Checkpoint();
        start_ = this->Cost();
    }
    int moves = 0;

protected:
    bool Improve(int a) override {
        if (!Search::Improve(a)) return false;
        ++moves;
        EXPECT_TRUE(IsCycle(this->Tour(), this->n_));
        for (int k = 0; k < this->n_; ++k) EXPECT_EQ(this->pos_[this->t_[k]], k);
        EXPECT_EQ(this->Cost() - start_, this->Change()) << "after move " << moves;
        return true;
    }

private:
    double start_ = 0;
};

template <class Search>
void CheckEveryMove(const CostMatrix& m, int k, std::uint32_t tourSeed) {
    Checked<Search> search(m, k);
    const Cycle start = ShuffledCycle(m.Size(), tourSeed);
    search.Start(start);
    search.Optimise();
    if (m.Size() >= 12) {
        EXPECT_GT(search.moves, 0);
    }
    EXPECT_LE(search.Cost(), CycleCost(m, start));
    EXPECT_EQ(search.Cost(), CycleCost(m, search.Tour()));
    // Everything the descent wrote is taken back.
    search.Rollback();
    EXPECT_EQ(search.Tour(), start);
}

TEST(TourMovesTest, EveryMoveKeepsTheTourAndItsCostExact) {
    for (const int n : {5, 6, 7, 9, 12, 40, 150}) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << n << " cities, seed " << seed);
            const CostMatrix m = RandomSymmetric(n, seed, 1000);
            const CostMatrix directed = RandomAsymmetric(n, seed, 1000);
            for (const int k : {4, 8}) {
                CheckEveryMove<LocalSearch>(m, k, seed);
                CheckEveryMove<SequentialSearch>(m, k, seed);
                CheckEveryMove<DirectedSearch>(directed, k, seed);
            }
        }
    }
}

// 2-opt, and Or-opt with the order rebuilt around the run, as the search made its moves before
// runs were moved in place: the moves in place must make the same tours, walked the same way.
class RebuildingSearch : public TourSearch {
public:
    RebuildingSearch(const CostMatrix& m, std::vector<std::vector<int>> c)
        : TourSearch(m, std::move(c)) {}

private:
    bool Improve(int a) override { return TwoOpt(a, true) || TwoOpt(a, false) || OrOpt(a); }
    bool TwoOpt(int a, bool forward) {
        const int b = forward ? Next(a) : Prev(a);
        for (const int c : cand_[a]) {
            if (D(a, c) >= D(a, b) - eps_) break;
            const int d = forward ? Next(c) : Prev(c);
            if (c == b || d == a) continue;
            if (D(a, c) + D(b, d) - D(a, b) - D(c, d) >= -eps_) continue;
            forward ? Reverse(b, c) : Reverse(c, b);
            Mark(a), Mark(b), Mark(c), Mark(d);
            return true;
        }
        return false;
    }
    bool OrOpt(int a) {
        for (int length = 1; length <= 3; ++length) {
            for (const bool forward : {true, false}) {
                if (length == 1 && !forward) continue;
                std::vector<int> run{a};
                for (int k = 1; k < length; ++k)
                    run.push_back(forward ? Next(run.back()) : Prev(run.back()));
                const int e = run.back();
                const int p = forward ? Prev(a) : Next(a);
                const int q = forward ? Next(e) : Prev(e);
                if (p == e || q == a || p == q) continue;
                const double removed = D(p, a) + D(e, q) - D(p, q);
                const auto inRun = [&](int x) {
                    return std::find(run.begin(), run.end(), x) != run.end();
                };
                for (const int c : cand_[a]) {
                    if (D(a, c) >= removed - eps_) break;
                    if (inRun(c)) continue;
                    for (const int g : {Next(c), Prev(c)}) {
                        if (inRun(g)) continue;
                        if (D(a, c) + D(e, g) - D(c, g) - removed >= -eps_) continue;
                        std::vector<int> order;
                        for (const int x : t_)
                            if (!inRun(x)) order.push_back(x);
                        const int at = static_cast<int>(std::find(order.begin(), order.end(), c) -
                                                        order.begin());
                        const int size = static_cast<int>(order.size());
                        const bool gAfter = order[(at + 1) % size] == g;
                        std::vector<int> inserted(run);
                        if (!gAfter) std::reverse(inserted.begin(), inserted.end());
                        order.insert(order.begin() + (gAfter ? at + 1 : at), inserted.begin(),
                                     inserted.end());
                        t_ = order;
                        for (int k = 0; k < n_; ++k) pos_[t_[k]] = k;
                        Mark(p), Mark(q), Mark(c), Mark(g), Mark(a), Mark(e);
                        return true;
                    }
                }
            }
        }
        return false;
    }
};

TEST(TourMovesTest, RunsMovedInPlaceMakeTheToursTheRebuildMade) {
    for (const int n : {5, 8, 30, 120}) {
        for (const int range : {0, 20, 1000}) {
            for (std::uint32_t seed = 1; seed <= 4; ++seed) {
                const CostMatrix m = RandomSymmetric(n, seed, range);
                LocalSearch inPlace(m, CandidateLists(m, 8));
                RebuildingSearch rebuilt(m, CandidateLists(m, 8));
                inPlace.Load(ShuffledCycle(n, seed));
                rebuilt.Load(ShuffledCycle(n, seed));
                inPlace.Optimise();
                rebuilt.Optimise();
                EXPECT_EQ(inPlace.Tour(), rebuilt.Tour())
                    << n << " cities, range " << range << ", seed " << seed;
            }
        }
    }
}

// Every 3-opt move on the tour t: the cuts after positions i < j < k leave the stretches
// S1 = t[i+1 .. j] and S2 = t[j+1 .. k], put back in any other order or orientation.
double BestThreeOptGain(const CostMatrix& m, const Cycle& t) {
    const int n = m.Size();
    double best = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                const int a = t[i], s1 = t[i + 1], e1 = t[j], s2 = t[j + 1], e2 = t[k],
                          b = t[(k + 1) % n];
                if (k + 1 == n && i == 0) continue;  // b is a: fewer than three edges
                const double old = m(a, s1) + m(e1, s2) + m(e2, b);
                // First stretch (x, y) after a, then (u, v), then b.
                const int orders[][4] = {{e1, s1, s2, e2}, {s1, e1, e2, s2}, {e1, s1, e2, s2},
                                         {s2, e2, s1, e1}, {e2, s2, s1, e1}, {s2, e2, e1, s1},
                                         {e2, s2, e1, s1}};
                for (const auto& o : orders)
                    best = std::max(best, old - m(a, o[0]) - m(o[1], o[2]) - m(o[3], b));
            }
    return best;
}

// With every city a candidate, the search ends where no 3-opt move (and so no 2-opt move) gains:
// the gain criterion loses none of them, since each can be begun at an edge where every partial
// sum gains.
TEST(TourMovesTest, SequentialSearchLeavesNoThreeOptMoveThatGains) {
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        const int n = 6 + static_cast<int>(seed % 8);
        const CostMatrix m = RandomSymmetric(n, seed, seed % 2 == 0 ? 1000 : 15);
        SequentialSearch search(m, CandidateLists(m, n - 1), {n - 1, n - 1});
        Cycle tour = ShuffledCycle(n, static_cast<std::uint32_t>(seed)), before;
        do {
            before = tour;
            search.Load(tour);
            search.Optimise();
            tour = search.Tour();
        } while (tour != before);
        EXPECT_EQ(BestThreeOptGain(m, tour), 0) << n << " cities, seed " << seed;
    }
}

// Steps along the ring 0 .. n-1 cost 1, the edges of `tour` off the ring 5, the rest 100: the ring
// is the one optimum.
CostMatrix RingWithShortcuts(const Cycle& tour) {
    const int n = static_cast<int>(tour.size());
    std::vector<double> w(n * n, 100.0);
    const auto set = [&](int a, int b, double weight) { w[a * n + b] = w[b * n + a] = weight; };
    for (int k = 0; k < n; ++k) set(tour[k], tour[(k + 1) % n], 5.0);
    for (int i = 0; i < n; ++i) set(i, (i + 1) % n, 1.0);
    for (int i = 0; i < n; ++i) w[i * n + i] = 0;
    return CostMatrix(n, std::move(w));
}

// The ring of 48 with two stretches of 6 and 9 cities swapped, one of them also turned round:
// too long for Or-opt, and no reversal gains; one 3-opt move puts them back.
TEST(TourMovesTest, ThreeOptMovesPutLongStretchesBack) {
    for (const bool turned : {false, true}) {
        Cycle ring(48), swapped;
        for (int i = 0; i < 48; ++i) ring[i] = i;
        swapped.assign(ring.begin(), ring.begin() + 10);
        swapped.insert(swapped.end(), ring.begin() + 16, ring.begin() + 25);
        swapped.insert(swapped.end(), ring.begin() + 10, ring.begin() + 16);
        if (turned) std::reverse(swapped.end() - 6, swapped.end());
        swapped.insert(swapped.end(), ring.begin() + 25, ring.end());
        const CostMatrix m = RingWithShortcuts(swapped);
        LocalSearch local(m, CandidateLists(m, 8));
        local.Load(swapped);
        local.Optimise();
        EXPECT_EQ(local.Tour(), swapped) << "2-opt and Or-opt find nothing";
        SequentialSearch sequential(m, CandidateLists(m, 8));
        sequential.Load(swapped);
        sequential.Optimise();
        EXPECT_EQ(CycleCost(m, sequential.Tour()), 48) << (turned ? "turned" : "as it was");
    }
}

// Records which cities a descent looks at, and makes no move.
class Watching : public TourSearch {
public:
    using TourSearch::TourSearch;
    std::set<int> looked;

private:
    bool Improve(int a) override {
        looked.insert(a);
        return false;
    }
};

// A kick swaps two neighbouring stretches of at most 50 cities at a random place: three edges
// change, all within 100 places of the tour, only the six cities at its cuts are looked at again,
// its cost is summed exactly, and it is taken back as it came.
TEST(TourMovesTest, AKickIsLocal) {
    const int n = 1000;
    const CostMatrix m = RandomSymmetric(n, 7, 1000);
    const Cycle start = ShuffledCycle(n, 7);
    std::vector<int> place(n);
    for (int k = 0; k < n; ++k) place[start[k]] = k;
    const auto edges = [n](const Cycle& t) {
        std::set<std::pair<int, int>> set;
        for (int k = 0; k < n; ++k) set.insert(std::minmax(t[k], t[(k + 1) % n]));
        return set;
    };
    const auto before = edges(start);
    std::mt19937 rng(3);
    Watching search(m, CandidateLists(m, 5));
    for (int kick = 0; kick < 50; ++kick) {
        search.looked.clear();
        search.Load(start, false);
        search.Checkpoint();
        search.DoubleBridge(rng);
        const Cycle kicked = search.Tour();
        ASSERT_TRUE(IsCycle(kicked, n));
        EXPECT_EQ(search.Cost() - CycleCost(m, start), search.Change());
        std::set<int> ends;
        int gone = 0;
        const auto after = edges(kicked);
        for (const auto& e : before) {
            if (after.count(e)) continue;
            ++gone;
            ends.insert(e.first), ends.insert(e.second);
        }
        EXPECT_EQ(gone, 3);
        // Along the tour from the first cut, the others come within 100 places.
        std::vector<int> at;
        for (const int city : ends) at.push_back(place[city]);
        std::sort(at.begin(), at.end());
        int widest = 0;  // the largest gap between cuts round the ring: the rest is the kick's span
        for (std::size_t i = 0; i < at.size(); ++i)
            widest = std::max(widest, (at[(i + 1) % at.size()] - at[i] + n) % n);
        EXPECT_LE(n - widest, 101);
        search.Optimise();
        EXPECT_EQ(search.looked, ends);
        search.Rollback();
        EXPECT_EQ(search.Tour(), start);
    }
}

// The same seed and the same offers give the same run however it is sliced, at a size where the
// kicks are local and most are taken back.
TEST(TourMovesTest, TheImproverIsDeterministicAtSize) {
    const CostMatrix m = RandomSymmetric(300, 9, 10000);
    TourImprover a(m), b(m);
    a.Offer(ShuffledCycle(300, 2));
    b.Offer(ShuffledCycle(300, 2));
    a.Step(400);
    for (int k = 0; k < 100; ++k) b.Step(4);
    EXPECT_EQ(a.Best(), b.Best());
    EXPECT_EQ(a.BestCost(), b.BestCost());
    EXPECT_EQ(a.BestCost(), CycleCost(m, a.Best()));
}

}  // namespace
