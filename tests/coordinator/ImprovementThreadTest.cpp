#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "coordinator/ImprovementRoom.h"
#include "coordinator/ImprovementThread.h"
#include "coordinator/InstalledMatrix.h"
#include "output/Tour.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"
#include "tsp/ThreadClock.h"

using namespace coordinator;

namespace {

class ImprovementThreadTest : public ::testing::Test {
protected:
    void SetUp() override { problem::Install(problem::BuiltinInstance()); }

    static ImprovementSettings Settings(bool improve, double prove) {
        ImprovementSettings settings;
        settings.improve = improve;
        settings.proveSeconds = prove;
        return settings;
    }

    // Takes what the thread made until pred holds or the thread has nothing left to do.
    template <typename Pred>
    static std::vector<MadeTour> TakeUntil(ImprovementThread& thread, ImprovementFigures& figures,
                                           Pred pred) {
        std::vector<MadeTour> all;
        for (;;) {
            for (MadeTour& made : thread.TakeTours(figures)) all.push_back(std::move(made));
            if (pred(all, figures) || !figures.working) return all;
            EXPECT_TRUE(thread.WaitForNews(60)) << "nothing came for a minute";
        }
    }
};

// A tour offered before the start is handed in when it starts; what the improver makes is cheaper
// each time; Stop ends the work, and offers after the end are dropped.
TEST_F(ImprovementThreadTest, OffersBeforeTheStartSeedTheImproverAndStopEndsIt) {
    ImprovementThread thread(SharedInstalledMatrix(), Settings(true, 0));
    EXPECT_TRUE(thread.Figures().working) << "the improver waits for its first tour";
    const wxArrayInt start = coordinator_test::RandomOrder(7);
    thread.OfferSearchTour(start);
    ImprovementFigures figures;
    EXPECT_TRUE(thread.TakeTours(figures).empty()) << "nothing runs before Start";
    thread.Start();
    const std::vector<MadeTour> made =
        TakeUntil(thread, figures, [](const std::vector<MadeTour>& all, const ImprovementFigures&) {
            return all.size() >= 2;
        });
    ASSERT_GE(made.size(), 2u);
    double last = TourCost(start);
    for (const MadeTour& tour : made) {
        EXPECT_EQ(tour.origin, Origin::Improver);
        EXPECT_LT(tour.tour.cost, last);
        EXPECT_EQ(tour.tour.cost, TourCost(tour.tour.order));
        last = tour.tour.cost;
    }
    thread.Stop();
    EXPECT_FALSE(thread.Figures().working);
    thread.OfferSearchTour(coordinator_test::RandomOrder(8));
    thread.TakeTours(figures);  // whatever the last slice made
    EXPECT_TRUE(thread.WaitForNews(0)) << "a stopped thread has nothing to wait for";
    EXPECT_TRUE(thread.TakeTours(figures).empty());
}

// The proof alone, told to run only the proof: it closes on att48 and the thread ends by itself.
TEST_F(ImprovementThreadTest, TheThreadEndsOnceTheProofCloses) {
    ImprovementThread thread(SharedInstalledMatrix(), Settings(true, 30));
    const ImprovementFigures start = thread.Figures();
    EXPECT_TRUE(start.proofOn);
    EXPECT_TRUE(start.proving);
    EXPECT_FALSE(start.proven);
    EXPECT_LE(start.lower, 10628);
    thread.OfferSearchTour(coordinator_test::RandomOrder(3));
    thread.Start();
    ImprovementFigures figures;
    TakeUntil(thread, figures,
              [](const std::vector<MadeTour>&, const ImprovementFigures& f) { return f.proven; });
    ASSERT_TRUE(figures.proven);
    EXPECT_EQ(*figures.optimum, 10628);
    EXPECT_EQ(figures.lower, 10628);
    TakeUntil(thread, figures,
              [](const std::vector<MadeTour>&, const ImprovementFigures&) { return false; });
    EXPECT_FALSE(figures.working) << "nothing is left to find once the optimum is proven";
}

}  // namespace

namespace {

// Above 200 cities the proof, whose slice is one 1-tree however long, takes its share of the
// thread's processor time, an eighth, and not every other slice.
TEST(ImprovementRoomTest, AtScaleTheProofTakesItsShareOfTheThread) {
    const int n = 400;
    std::mt19937_64 engine(5);
    std::vector<double> x(n), y(n), d(n * n);
    for (int i = 0; i < n; ++i) {
        x[i] = static_cast<double>(engine() % 10000);
        y[i] = static_cast<double>(engine() % 10000);
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) d[i * n + j] = std::round(std::hypot(x[i] - x[j], y[i] - y[j]));
    problem::InstallDistances(n, d);
    ImprovementRoom room(SharedInstalledMatrix(), ImprovementSettings{});
    wxArrayInt order;  // the cities in turn from the depot: far from any good tour
    for (int city = 1; city < n; ++city) order.Add(city);
    room.OfferSearchTour(order);
    const double start = ThreadSeconds();
    for (int slice = 0; slice < 1000 && room.Proving(); ++slice) room.Slice();
    const double spent = ThreadSeconds() - start;
    ASSERT_TRUE(room.Proving());
    EXPECT_LT(room.ProofSeconds(), 0.25 * spent);
    EXPECT_GT(room.ProofSeconds(), 0.02 * spent);
}

}  // namespace
