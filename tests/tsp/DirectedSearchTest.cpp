#include <gtest/gtest.h>

#include "tests/tsp/SmallInstances.h"
#include "tsp/DirectedSearch.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

// The best exchange of two stretches that follow each other, over every choice of three legs:
// what the search must leave no gain in when its candidates are every city.
double BestExchangeGain(const CostMatrix& m, const Cycle& t) {
    const int n = m.Size();
    double best = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                const int a = t[i], a1 = t[i + 1], b = t[j], b1 = t[j + 1], c = t[k],
                          c1 = t[(k + 1) % n];
                const double gain = m(a, a1) + m(b, b1) + m(c, c1) - m(a, b1) - m(c, a1) - m(b, c1);
                best = std::max(best, gain);
            }
    return best;
}

TEST(DirectedSearchTest, LeavesNoExchangeOfStretchesThatGains) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const int n = 6 + static_cast<int>(seed % 6);
        const CostMatrix m = RandomAsymmetric(n, seed, 1000);
        DirectedSearch search(m, CandidateLists(m, n - 1));
        const Cycle start = ShuffledCycle(n, static_cast<std::uint32_t>(seed));
        // Don't-look bits may miss a move a later move made possible; a pass that looks
        // everywhere and changes nothing may not.
        Cycle tour = start, before;
        do {
            before = tour;
            search.Load(tour);
            search.Optimise();
            tour = search.Tour();
        } while (tour != before);
        ASSERT_TRUE(IsCycle(tour, n));
        EXPECT_LE(CycleCost(m, tour), CycleCost(m, start));
        EXPECT_EQ(BestExchangeGain(m, tour), 0) << "seed " << seed;
    }
}

// A stretch moved the wrong way round would pay the dear direction: a ring that is cheap one way
// and dear the other is found from any start, and run the cheap way.
TEST(DirectedSearchTest, KeepsTheDirectionOfTravel) {
    const int n = 10;
    std::vector<double> w(n * n, 50);
    for (int i = 0; i < n; ++i) {
        w[i * n + i] = 0;
        w[i * n + (i + 1) % n] = 1;    // forward round the ring
        w[((i + 1) % n) * n + i] = 2;  // backward costs more
    }
    const CostMatrix m(n, w);
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        DirectedSearch search(m, CandidateLists(m, 4));
        search.Load(ShuffledCycle(n, seed));
        search.Optimise();
        std::mt19937 rng(seed);
        for (int kick = 0; kick < 20 && CycleCost(m, search.Tour()) > n; ++kick) {
            search.DoubleBridge(rng);
            search.Optimise();
        }
        EXPECT_EQ(CycleCost(m, search.Tour()), n) << "seed " << seed;
    }
}

}  // namespace
