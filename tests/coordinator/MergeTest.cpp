/*
 * Checks how workers' reports are merged into the coordinator's global state and what reply goes
 * back. The fixture builds a pool of tours sorted by cost, so a case names a tour by its rank and
 * a lower rank means a cheaper tour. A case builds reports from ranks, passes them through Merge,
 * usually feeding the returned state into the next call, and then reads the best tour, the
 * search's own best, the elite list and the events. Tour costs come from the globally installed
 * matrix, so an instance must be installed before any cost is taken.
 */
#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <algorithm>
#include <string>
#include <vector>

#include "coordinator/Merge.h"
#include "exchange/Payload.h"
#include "output/Tour.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"

using namespace coordinator;
using coordinator_test::Identity;
using coordinator_test::RandomOrder;

namespace {

// Random att48 tours, cheapest first: tour(0) is the cheapest. Their costs all differ.
class MergeTest : public ::testing::Test {
protected:
    // The order of steps matters: the matrix is installed before TourCost is used for sorting.
    // Seeds 1 to 12 are fixed, so every run sees the same pool.
    void SetUp() override {
        problem::Install(problem::BuiltinInstance());
        for (uint32_t seed = 1; seed <= 12; ++seed) pool_.push_back(RandomOrder(seed));
        std::sort(pool_.begin(), pool_.end(), [](const wxArrayInt& a, const wxArrayInt& b) {
            return TourCost(a) < TourCost(b);
        });
        // Two tours of equal cost would make their ranks arbitrary and the expected elite orders
        // below meaningless, so a tie stops the test here.
        for (size_t i = 1; i < pool_.size(); ++i)
            ASSERT_LT(TourCost(pool_[i - 1]), TourCost(pool_[i]));
    }

    const wxArrayInt& tour(int rank) const { return pool_[static_cast<size_t>(rank)]; }
    double cost(int rank) const { return TourCost(tour(rank)); }

    // A candidate whose tabu list holds tabuTours (ranks) and has length tabuLen.
    Payload::Candidate Candidate(int rank, int tabuLen = 3, std::vector<int> tabuTours = {}) const {
        Payload::Candidate c;
        c.tour = tour(rank);
        c.tabuLen = tabuLen;
        for (int t : tabuTours) c.tabu.push_back(tour(t));
        return c;
    }

    Payload Report(int bestRank, std::vector<Payload::Candidate> candidates,
                   int capacity = 4) const {
        // The best is set apart from the candidates and need not be one of them. The capacity is
        // the worker's own and may differ from the state's.
        Payload p;
        p.capacity = capacity;
        p.candidates = std::move(candidates);
        p.best = tour(bestRank);
        return p;
    }

    // The ranks of the elite list, in order.
    std::vector<int> EliteRanks(const GlobalState& state) const {
        // Turns elite tours back into ranks so that a failure prints short lists of numbers. A
        // tour that is not in the pool, such as a reversed one, gets rank 12, the pool's size,
        // which no expected list contains.
        std::vector<int> ranks;
        for (const Payload::Candidate& c : state.elite) {
            const auto at = std::find_if(pool_.begin(), pool_.end(), [&](const wxArrayInt& t) {
                return std::equal(t.begin(), t.end(), c.tour.begin(), c.tour.end());
            });
            ranks.push_back(static_cast<int>(at - pool_.begin()));
        }
        return ranks;
    }

    // Compares city by city; passing both ends makes tours of different length unequal instead of
    // reading past the shorter one.
    static bool Same(const wxArrayInt& a, const wxArrayInt& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

    // Sorted by rising cost in SetUp and unchanged afterwards, so the index is the rank.
    std::vector<wxArrayInt> pool_;
};

TEST_F(MergeTest, FirstReportSetsBestSearchBestAndElite) {
    GlobalState empty;
    // Candidate 3 is cheaper than the reported best 5, so it must become both bests, while the
    // candidates 7, 3, 9 must come out sorted as 3, 7, 9. Rank 5 itself does not enter the elite
    // list.
    const MergeOutcome out = Merge(empty, Report(5, {Candidate(7), Candidate(3), Candidate(9)}));
    ASSERT_TRUE(out.state.best);
    EXPECT_TRUE(Same(out.state.best->order, tour(3)))
        << "a candidate cheaper than the report's best wins";
    EXPECT_EQ(out.state.best->cost, cost(3));
    ASSERT_TRUE(out.state.searchBest);
    EXPECT_TRUE(Same(out.state.searchBest->order, tour(3)));
    EXPECT_EQ(EliteRanks(out.state), (std::vector<int>{3, 7, 9}));
    EXPECT_EQ(out.state.eliteCosts, (std::vector<double>{cost(3), cost(7), cost(9)}));
    EXPECT_TRUE(out.events.bestImproved);
    EXPECT_TRUE(out.events.searchBestImproved);
    EXPECT_TRUE(out.events.eliteChanged);
    EXPECT_FALSE(empty.best) << "the merge is pure: its input state is not touched";
}

TEST_F(MergeTest, EliteIsTheCheapestDistinctCandidatesOfAllReports) {
    struct Case {
        std::string what;
        int capacity;
        std::vector<std::vector<int>> reports;  // candidate ranks per report
        std::vector<int> elite;
    };
    // In the second case the candidates 6, 10, 2, 8 and 11 arrive in three reports. Sorted they
    // are 2, 6, 8, 10, 11, and capacity 4 cuts off 11.
    const Case cases[] = {
        {"bounded by the coordinator's capacity", 2, {{6, 4, 8}}, {4, 6}},
        {"merged across reports", 4, {{6, 10}, {2, 8}, {11}}, {2, 6, 8, 10}},
        {"a tour already held is not taken twice", 4, {{5, 6}, {6, 5, 7}}, {5, 6, 7}},
        {"a duplicate within one report", 4, {{5, 5, 5}}, {5}},
        {"capacity 0 keeps nothing", 0, {{1, 2}}, {}},
        {"a full list drops no-cheaper offers", 2, {{1, 2}, {3, 4}}, {1, 2}},
        {"a cheaper offer pushes out the dearest", 2, {{2, 3}, {1}}, {1, 2}},
        {"no candidates", 4, {{}, {}}, {}},
    };
    for (const Case& c : cases) {
        GlobalState state;
        state.capacity = c.capacity;
        for (const std::vector<int>& ranks : c.reports) {
            std::vector<Payload::Candidate> candidates;
            for (int r : ranks) candidates.push_back(Candidate(r));
            // Each merge starts from the state the last one returned. The reported best is always
            // rank 11, the dearest, and its absence from lists such as {5} shows that a report's
            // best is not taken as a candidate.
            state = Merge(state, Report(11, candidates)).state;
        }
        EXPECT_EQ(EliteRanks(state), c.elite) << c.what;
        // The tours and their costs are parallel lists, so they must grow and shrink together,
        // also at capacity 0.
        EXPECT_EQ(state.elite.size(), state.eliteCosts.size()) << c.what;
    }
}

TEST_F(MergeTest, CandidatesKeepTheTabuListTheyCameWith) {
    GlobalState state;
    state = Merge(state, Report(9, {Candidate(4, 7, {1, 2})})).state;
    // The same tour again with another tabu list: the first one stays.
    state = Merge(state, Report(9, {Candidate(4, 3, {5})})).state;
    // The size is asserted before indexing, and it also shows that the repeated tour was not added
    // a second time.
    ASSERT_EQ(state.elite.size(), 1u);
    EXPECT_EQ(state.elite[0].tabuLen, 7);
    ASSERT_EQ(state.elite[0].tabu.size(), 2u);
    EXPECT_TRUE(Same(state.elite[0].tabu[0], tour(1)));
    EXPECT_TRUE(Same(state.elite[0].tabu[1], tour(2)));
}

TEST_F(MergeTest, EqualCostsKeepTheEarlierArrival) {
    // The reverse of a tour costs the same over a symmetric matrix but is another tour.
    wxArrayInt reversed = tour(2);
    // Reversing leaves the depot out of it: the cycle is walked the other way, so each leg is used
    // in the opposite direction.
    std::reverse(reversed.begin(), reversed.end());
    ASSERT_EQ(TourCost(reversed), cost(2));
    Payload::Candidate twin = Candidate(2);
    twin.tour = reversed;

    GlobalState state;
    state = Merge(state, Report(2, {Candidate(2), Candidate(5)})).state;
    // The list goes from 2, 5 to 1, 2, reversed 2, 5. The twin is a distinct tour, so it is kept,
    // but its equal cost places it behind the one already held.
    const MergeOutcome out = Merge(state, Payload{4, {twin, Candidate(1)}, reversed});
    EXPECT_TRUE(Same(out.state.best->order, tour(1)));
    ASSERT_EQ(out.state.elite.size(), 4u);
    EXPECT_TRUE(Same(out.state.elite[0].tour, tour(1)));
    EXPECT_TRUE(Same(out.state.elite[1].tour, tour(2)));
    EXPECT_TRUE(Same(out.state.elite[2].tour, reversed)) << "equal cost: after the earlier one";
    EXPECT_TRUE(Same(out.state.elite[3].tour, tour(5)));

    // An equally cheap best does not replace the best held.
    GlobalState one;
    one = Merge(one, Report(2, {})).state;
    const MergeOutcome tie = Merge(one, Payload{4, {}, reversed});
    EXPECT_TRUE(Same(tie.state.best->order, tour(2)));
    EXPECT_FALSE(tie.events.bestImproved);
    // Neither the best nor the elite list has moved, so the reply the workers would get is still
    // the same.
    EXPECT_FALSE(tie.events.ChangesReply());
}

TEST_F(MergeTest, DearerReportsChangeNothing) {
    GlobalState state;
    state.capacity = 2;
    state = Merge(state, Report(1, {Candidate(2), Candidate(3)})).state;
    // The capacity of 2 matters here: the list is already full with 2 and 3. With room left,
    // candidates 7 and 8 would be added although they are dearer, and eliteChanged would be true.
    const MergeOutcome out = Merge(state, Report(6, {Candidate(7), Candidate(8)}));
    EXPECT_FALSE(out.events.bestImproved);
    EXPECT_FALSE(out.events.searchBestImproved);
    EXPECT_FALSE(out.events.eliteChanged);
    EXPECT_TRUE(Same(out.state.best->order, tour(1)));
    EXPECT_EQ(EliteRanks(out.state), (std::vector<int>{2, 3}));
}

TEST_F(MergeTest, ReplyCarriesTheGlobalStateWithTheCoordinatorsCapacity) {
    GlobalState state;
    state.capacity = 3;
    // The candidates are given dearest first. Rank 6 brings tabu length 5 and must move to index 1
    // of the reply with its tabu list, behind rank 5.
    const MergeOutcome out =
        Merge(state, Report(4, {Candidate(6, 5, {7}), Candidate(5)}, /*capacity=*/9));
    EXPECT_EQ(out.reply.capacity, 3) << "the report's own capacity is not sent back";
    EXPECT_TRUE(Same(out.reply.best, tour(4)));
    ASSERT_EQ(out.reply.candidates.size(), 2u);
    EXPECT_TRUE(Same(out.reply.candidates[0].tour, tour(5)));
    EXPECT_EQ(out.reply.candidates[1].tabuLen, 5);

    // The reply is what the workers read: it survives the encoding.
    wxMemoryOutputStream stream;
    EncodePayload(out.reply, stream);
    std::vector<char> bytes(stream.GetSize());
    // The encoded stream is copied into one contiguous block, since the decoder takes a pointer
    // and a size.
    stream.CopyTo(bytes.data(), bytes.size());
    Payload decoded;
    wxString error;
    ASSERT_TRUE(DecodePayload(bytes.data(), bytes.size(), decoded, error)) << error;
    EXPECT_EQ(decoded.capacity, 3);
    EXPECT_TRUE(Same(decoded.best, tour(4)));
    ASSERT_EQ(decoded.candidates.size(), 2u);
    EXPECT_TRUE(Same(decoded.candidates[1].tabu[0], tour(7)));
}

TEST_F(MergeTest, ReplyBeforeAnyTourIsAValidPlaceholder) {
    GlobalState empty;
    empty.capacity = 6;
    // Asks for the reply directly, with no merge before it, so the state holds no best tour to
    // send.
    const Payload reply = ReplyFor(empty);
    EXPECT_EQ(reply.capacity, 6);
    EXPECT_TRUE(reply.candidates.empty());
    EXPECT_TRUE(Same(reply.best, Identity()));
    EXPECT_TRUE(IsTour(reply.best));
}

TEST_F(MergeTest, PolishedToursBecomeTheBestButNotTheSearchBest) {
    GlobalState state;
    // Leaves rank 5 as both bests, with rank 6 as the only elite tour. The offers below are
    // measured against that 5.
    state = Merge(state, Report(5, {Candidate(6)})).state;
    EXPECT_FALSE(OfferImproved(state, Tour{tour(7), cost(7)})) << "not cheaper";
    EXPECT_FALSE(OfferImproved(state, Tour{tour(5), cost(5)})) << "only as cheap";
    ASSERT_TRUE(OfferImproved(state, Tour{tour(0), cost(0)}));
    EXPECT_EQ(state.bestOrigin, Origin::Improver);
    EXPECT_TRUE(Same(state.best->order, tour(0)));
    EXPECT_TRUE(Same(state.searchBest->order, tour(5)));

    // A worker hands the polished tour back as its best: that is no find of its search.
    MergeOutcome echo = Merge(state, Report(0, {}));
    // Rank 0 is cheaper than the search's best 5, so a comparison of costs alone would credit the
    // search with the improver's tour.
    EXPECT_FALSE(echo.events.searchBestImproved);
    EXPECT_TRUE(Same(echo.state.searchBest->order, tour(5)));
    EXPECT_EQ(echo.state.bestOrigin, Origin::Improver);

    // A candidate that happens to be that tour was reached by the search itself.
    MergeOutcome found = Merge(state, Report(9, {Candidate(0)}));
    // Merges into state again, not into the echo's result, so the search's best is still 5. The
    // same tour now arrives as a candidate and counts as a find.
    EXPECT_TRUE(found.events.searchBestImproved);
    EXPECT_TRUE(Same(found.state.searchBest->order, tour(0)));

    // A search find cheaper than the polished best takes over, and says so.
    GlobalState cheaper = state;
    // The copy keeps Improver as the origin, and the best and the search's best are set to 3 and
    // 8. The reported rank 1 beats both, so the origin must switch back to Search.
    cheaper.best = Tour{tour(3), cost(3)};
    cheaper.searchBest = Tour{tour(8), cost(8)};
    const MergeOutcome back = Merge(cheaper, Report(1, {}));
    EXPECT_EQ(back.state.bestOrigin, Origin::Search);
    EXPECT_TRUE(back.events.bestImproved);
}

TEST_F(MergeTest, TourHashTellsOrdersApart) {
    wxArrayInt swapped = tour(0);
    std::swap(swapped[0], swapped[1]);
    // Hashes a separate copy, so the value must come from the cities and not from the object.
    EXPECT_EQ(TourHash(tour(0)), TourHash(wxArrayInt(tour(0))));
    EXPECT_NE(TourHash(tour(0)), TourHash(swapped));
    EXPECT_NE(TourHash(tour(0)), TourHash(tour(1)));
}

}  // namespace

namespace {

// Before any tour exists the reply still carries a tour of the instance's size.
TEST(Merge, ThePlaceholderVisitsEveryCityOfTheInstalledSize) {
    for (const int cities : {5, 17, 1002}) {
        // The distances are all 1 because only the size matters. The cast to size_t comes first so
        // that the product is not computed as an int.
        problem::InstallDistances(cities,
                                  std::vector<double>(static_cast<size_t>(cities) * cities, 1.0));
        GlobalState empty;
        empty.capacity = 4;
        const Payload reply = ReplyFor(empty);
        ASSERT_EQ(reply.best.size(), static_cast<size_t>(cities - 1)) << cities;
        // The order leaves out the depot, city 0, so it has one entry less than there are cities:
        // for 5 cities it is 1, 2, 3, 4.
        for (int k = 0; k < cities - 1; ++k) EXPECT_EQ(reply.best[k], k + 1);
        EXPECT_TRUE(IsTourOrder(reply.best)) << cities;
    }
    // The installed matrix is global and outlives the test, so the built-in one is put back for
    // whatever runs next in the same process.
    problem::Install(problem::BuiltinInstance());
}

}  // namespace
