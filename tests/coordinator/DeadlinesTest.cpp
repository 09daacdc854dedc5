#include <gtest/gtest.h>

#include <vector>

#include "coordinator/Deadlines.h"

using namespace coordinator;

namespace {

// A worker that started at start and reported every interval seconds, count times; the
// coordinator listened all the while.
void Steady(Deadlines& d, int tid, double start, double interval, int count) {
    d.Started(tid, start);
    for (int i = 1; i <= count; ++i) {
        d.Listening(start + i * interval);
        d.Heard(tid, start + i * interval);
    }
}

// The coordinator takes its messages every 0.1 s from from to to.
void Listen(Deadlines& d, double from, double to) {
    for (double t = from; t < to; t += 0.1) d.Listening(t);
    d.Listening(to);
}

TEST(Deadlines, TheFirstReportHasTheTimeToStart) {
    Deadlines d;
    d.Started(7, 100);
    EXPECT_DOUBLE_EQ(d.Limit(7), 10);
    d.Listening(109.9);
    EXPECT_TRUE(d.Overdue(109.9).empty());
    d.Listening(110.1);
    EXPECT_EQ(d.Overdue(110.1), std::vector<int>{7});
    // Its first report still proves nothing of its pace.
    d.Heard(7, 101);
    EXPECT_DOUBLE_EQ(d.Limit(7), 10);

    // On this machine there is no program to fetch over a network: a worker that has not
    // reported within 3 s never will.
    Deadlines here;
    here.Started(8, 100, Deadlines::Where::Here);
    EXPECT_DOUBLE_EQ(here.Limit(8), 3);
    here.Listening(102.9);
    EXPECT_TRUE(here.Overdue(102.9).empty());
    here.Listening(103.1);
    EXPECT_EQ(here.Overdue(103.1), std::vector<int>{8});
    here.Heard(8, 103.1);
    EXPECT_DOUBLE_EQ(here.Limit(8), 3);
}

TEST(Deadlines, TheAllowedSilenceFollowsEachWorkersOwnPace) {
    struct Case {
        const char* what;
        double interval;
        double limit;
    };
    const Case cases[] = {
        {"reports every few milliseconds: the floor", 0.003, 3},
        {"every 0.2 s: still the floor", 0.2, 3},
        {"every 0.5 s: ten intervals", 0.5, 5},
        {"every 2 s", 2, 20},
    };
    for (const Case& c : cases) {
        Deadlines d;
        Steady(d, 1, 0, c.interval, 20);
        const double last = 20 * c.interval;
        EXPECT_NEAR(d.Limit(1), c.limit, 1e-9) << c.what;
        EXPECT_NEAR(d.Silence(1, last + 1), 1, 1e-9) << c.what;
        Listen(d, last, last + c.limit - 0.01);
        EXPECT_TRUE(d.Overdue(last + c.limit - 0.01).empty()) << c.what;
        Listen(d, last + c.limit - 0.01, last + c.limit + 0.01);
        EXPECT_EQ(d.Overdue(last + c.limit + 0.01), std::vector<int>{1}) << c.what;
    }
}

TEST(Deadlines, OneLongIntervalDoesNotWidenTheLimit) {
    Deadlines d;
    Steady(d, 1, 0, 0.5, 10);
    d.Heard(1, 5 + 4);  // one long wait, e.g. for a busy processor
    for (int i = 1; i <= 5; ++i) d.Heard(1, 9 + i * 0.5);
    EXPECT_NEAR(d.Limit(1), 5, 1e-9) << "the median, not the mean";
}

TEST(Deadlines, OnlyTheRecentIntervalsCount) {
    Deadlines::Rules rules;
    rules.window = 8;
    Deadlines d(rules);
    Steady(d, 1, 0, 2, 10);  // slow at first
    EXPECT_NEAR(d.Limit(1), 20, 1e-9);
    for (int i = 1; i <= 8; ++i) d.Heard(1, 20 + i * 0.5);  // then quicker
    EXPECT_NEAR(d.Limit(1), 5, 1e-9);
}

TEST(Deadlines, APauseOfTheCoordinatorIsNotTheWorkersSilence) {
    Deadlines d;
    Steady(d, 1, 0, 0.01, 100);  // last heard at 1.0, limit 3 s
    d.Listening(1.2);
    d.Listening(9.0);  // nothing was taken for 7.8 s: the coordinator itself was held up
    EXPECT_TRUE(d.Overdue(9.0).empty());
    EXPECT_NEAR(d.Silence(1, 9.0), 0.2, 1e-9) << "only the time it was listened for";
    d.Listening(9.5);
    d.Listening(12.0);  // 2.5 s apart: a pause as well
    Listen(d, 12.0, 14.0);
    EXPECT_TRUE(d.Overdue(14.0).empty()) << "listened to for 0.2 + 0.5 + 2.0 s";
    Listen(d, 14.0, 14.4);
    EXPECT_EQ(d.Overdue(14.4), std::vector<int>{1}) << "and now for 3.1 s";
}

TEST(Deadlines, ACutHostIsAllQuietAHungWorkerAmongLiveOnesIsNot) {
    Deadlines d;
    Steady(d, 1, 0, 0.01, 100);
    Steady(d, 2, 0, 0.01, 100);
    Steady(d, 3, 0, 0.01, 100);
    // Cut at 1.0: 1 and 2 are never heard again; 3 lives on elsewhere.
    for (int i = 1; i <= 320; ++i) {
        d.Listening(1 + i * 0.01);
        d.Heard(3, 1 + i * 0.01);
    }
    const double now = 4.2;
    d.Listening(now);
    EXPECT_EQ(d.Overdue(now), (std::vector<int>{1, 2}));
    EXPECT_TRUE(d.AllQuiet({1, 2}, now));
    EXPECT_FALSE(d.AllQuiet({1, 3}, now)) << "3 was heard just now: its host is alive";
    EXPECT_FALSE(d.AllQuiet({1, 2}, 2.0)) << "silent for 1 s, not half of the 3 s allowed";
    EXPECT_TRUE(d.AllQuiet({}, now));
}

TEST(Deadlines, AForgottenWorkerIsNeverOverdue) {
    Deadlines d;
    d.Started(5, 0);
    d.Started(6, 0);
    d.Forget(5);
    EXPECT_FALSE(d.Knows(5));
    EXPECT_TRUE(d.Knows(6));
    d.Heard(5, 1);  // a late report from it changes nothing
    EXPECT_FALSE(d.Knows(5));
    d.Listening(20);
    EXPECT_EQ(d.Overdue(20), std::vector<int>{6});
    EXPECT_EQ(d.Limit(5), 0);
}

}  // namespace

namespace {

// A worker's longest period grows with the square of the size (N - 2 neighbours a step, each
// up to N additions): the first-report deadlines and the floor of the silence limit grow by it,
// and at 48 cities stay what they were to within 13 ms.
TEST(Deadlines, TheFirstReportAndTheFloorGrowWithTheSize) {
    const struct {
        int cities;
        double allowance;
    } cases[] = {{5, 3000.0 * 3 * 5 * 2e-9},
                 {48, 3000.0 * 46 * 48 * 2e-9},
                 {1002, 3000.0 * 1000 * 1002 * 2e-9},
                 {3000, 3000.0 * 2998 * 3000 * 2e-9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cities) + " cities");
        EXPECT_DOUBLE_EQ(Deadlines::PeriodAllowance(c.cities), c.allowance);
        const Deadlines::Rules base;
        const Deadlines::Rules rules = Deadlines::ForCities(base, c.cities);
        EXPECT_DOUBLE_EQ(rules.firstReportHere, base.firstReportHere + c.allowance);
        EXPECT_DOUBLE_EQ(rules.firstReport, base.firstReport + c.allowance);
        EXPECT_DOUBLE_EQ(rules.floor, base.floor + c.allowance);
        EXPECT_EQ(rules.factor, base.factor);

        Deadlines d(rules);
        d.Started(1, 0, Deadlines::Where::Here);
        EXPECT_DOUBLE_EQ(d.Limit(1), base.firstReportHere + c.allowance);
        Steady(d, 2, 0, 0.01, 100);
        EXPECT_DOUBLE_EQ(d.Limit(2), base.floor + c.allowance) << "quick reports: the floor";
    }
    EXPECT_LT(Deadlines::PeriodAllowance(48), 0.014);
    EXPECT_NEAR(Deadlines::PeriodAllowance(1002), 6.0, 0.02);
}

}  // namespace
