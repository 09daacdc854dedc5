// The statistics of a series and the points of its time-to-target plot, on small recorded sets
// of times worked by hand, runs that never reached the target among them.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "series/Series.h"
#include "series/SeriesOutput.h"
#include "series/SeriesStats.h"
#include "series/TttPlot.h"

using namespace coordinator;

namespace {

constexpr std::nullopt_t kNotReached = std::nullopt;

struct TttCase {
    std::string what;
    std::vector<std::optional<double>> times;
    std::vector<TttPoint> points;
    std::optional<ShiftedExponential> fit;
    bool logAxis;
};

TEST(TttPlot, PointsQuartileFitAndLogAxis) {
    // Four runs at 1..4 s: the quartiles are the 1st and 3rd times, plotted at 1/8 and 5/8, against
    // the exponential's ln(8/7) and ln(8/3): scale = 2 / ln(7/3), shift = 1 - scale ln(8/7). A run
    // that did not reach the target leaves them as they are: it is counted, never dropped (with
    // n = 3 the quartile points would be at 1/6 and 5/6).
    const double scale = 2 / std::log(7.0 / 3);
    const ShiftedExponential oneToFour{1 - scale * std::log(8.0 / 7), scale};
    const TttCase cases[] = {
        {"every run reached, given unsorted",
         {2, 1, 4, 3},
         {{1, 0.125}, {2, 0.375}, {3, 0.625}, {4, 0.875}},
         oneToFour,
         false},
        {"one of four not reached: n stays 4, the same fit",
         {1, 2, kNotReached, 3},
         {{1, 0.125}, {2, 0.375}, {3, 0.625}},
         oneToFour,
         false},
        {"two of five not reached: the third quartile (4th of 5) never came",
         {5, kNotReached, 0.1, kNotReached, 0.2},
         {{0.1, 0.1}, {0.2, 0.3}, {5, 0.5}},
         std::nullopt,
         true},
        {"one run: both quartiles the same time, no line",
         {0.5},
         {{0.5, 0.5}},
         std::nullopt,
         false},
        {"a target met at time 0 counts as a millisecond on the log axis",
         {0, 0.5},
         {{0, 0.25}, {0.5, 0.75}},
         // Through both points the shift would be -0.5 ln(4/3) / ln 3: none, and the line from
         // the origin through their middle.
         ShiftedExponential{0, 0.5 / (std::log(4.0 / 3) + std::log(4.0))},
         true},
        {"none reached", {kNotReached, kNotReached}, {}, std::nullopt, false},
    };
    for (const TttCase& c : cases) {
        const std::vector<TttPoint> points = TttPoints(c.times);
        ASSERT_EQ(points.size(), c.points.size()) << c.what;
        std::vector<double> seconds;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_DOUBLE_EQ(points[i].seconds, c.points[i].seconds) << c.what << " #" << i;
            EXPECT_DOUBLE_EQ(points[i].probability, c.points[i].probability) << c.what << " #" << i;
            seconds.push_back(points[i].seconds);
        }
        const int runs = static_cast<int>(c.times.size());
        const auto fit = FitShiftedExponential(points, runs);
        ASSERT_EQ(fit.has_value(), c.fit.has_value()) << c.what;
        if (fit) {
            EXPECT_NEAR(fit->shift, c.fit->shift, 1e-12) << c.what;
            EXPECT_NEAR(fit->scale, c.fit->scale, 1e-12) << c.what;
            EXPECT_GE(fit->shift, 0) << c.what;
            // With a shift, the fitted distribution passes through both quartile points of the
            // plot.
            for (const double p : {0.25, 0.75}) {
                const auto q = TttQuartile(points, runs, p);
                if (fit->shift == 0) continue;
                EXPECT_NEAR(fit->Probability(q->seconds), q->probability, 1e-12) << c.what;
            }
        }
        EXPECT_EQ(LogTimeAxis(seconds), c.logAxis) << c.what;
    }
}

TEST(TttPlot, QuartilesAreTheTimesOfTheRunsAtAQuarterAndThreeQuarters) {
    // Five runs, four reached: the 2nd and the 4th smallest times (ceil(5/4), ceil(15/4)).
    std::vector<TttPoint> points = TttPoints({8, 2, kNotReached, 4, 6});
    EXPECT_DOUBLE_EQ(TttQuartile(points, 5, 0.25)->seconds, 4);
    EXPECT_DOUBLE_EQ(TttQuartile(points, 5, 0.75)->seconds, 8);
    EXPECT_DOUBLE_EQ(TttQuartile(points, 5, 0.75)->probability, 0.7);
    ASSERT_TRUE(FitShiftedExponential(points, 5));
    // Three of five: the fourth run is still out, and may take any time.
    points = TttPoints({8, kNotReached, kNotReached, 4, 6});
    EXPECT_DOUBLE_EQ(TttQuartile(points, 5, 0.25)->seconds, 6);
    EXPECT_FALSE(TttQuartile(points, 5, 0.75));
    EXPECT_FALSE(FitShiftedExponential(points, 5));
    // Eight runs: 2nd and 6th; a whole n p is not rounded up past itself.
    points = TttPoints({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_DOUBLE_EQ(TttQuartile(points, 8, 0.25)->seconds, 2);
    EXPECT_DOUBLE_EQ(TttQuartile(points, 8, 0.75)->seconds, 6);
}

SeriesRun Made(int workers, std::optional<double> cost, std::optional<double> toTarget,
               std::string endReason = "target reached") {
    SeriesRun run;
    run.workers = workers;
    run.improvedBest = cost;
    run.searchBest = cost;
    if (cost) run.gapPercent = (*cost - 100) / 100 * 100;
    run.toTarget = toTarget;
    run.endReason = std::move(endReason);
    return run;
}

TEST(SeriesStats, SummaryPerWorkerCount) {
    const std::vector<SeriesRun> runs = {
        Made(1, 110, 4.0),
        Made(2, 105, 1.0),
        Made(1, 130, std::nullopt, "time limit"),
        Made(2, 100, 3.0),
        Made(1, 120, 2.0),
        Made(2, 101, 2.0, "interrupted"),  // stopped: written, not counted
        Made(4, 100, 0.5),
        Made(4, 102, 1.5),
    };
    const std::vector<CountSummary> s = Summarise(runs, {2, 1, 4}, /*processors=*/2, false);
    ASSERT_EQ(s.size(), 3u);

    EXPECT_EQ(s[1].workers, 1);
    EXPECT_EQ(s[1].runs, 3);
    EXPECT_EQ(s[1].reached, 2);
    EXPECT_DOUBLE_EQ(*s[1].bestCost, 110);
    EXPECT_DOUBLE_EQ(*s[1].meanCost, 120);
    EXPECT_DOUBLE_EQ(*s[1].worstCost, 130);
    EXPECT_DOUBLE_EQ(*s[1].meanGap, 20);
    EXPECT_DOUBLE_EQ(*s[1].meanToTarget, 3) << "over the runs that reached it";
    EXPECT_DOUBLE_EQ(*s[1].medianToTarget, 3);
    EXPECT_DOUBLE_EQ(*s[1].speedUp, 1) << "the smallest count, wherever it stands in the list";

    EXPECT_EQ(s[0].workers, 2);
    EXPECT_EQ(s[0].runs, 2) << "the interrupted run stays out";
    EXPECT_EQ(s[0].reached, 2);
    EXPECT_DOUBLE_EQ(*s[0].medianToTarget, 2);
    EXPECT_DOUBLE_EQ(*s[0].speedUp, 1.5);
    EXPECT_FALSE(s[0].beyondProcessors);

    EXPECT_TRUE(s[2].beyondProcessors) << "4 workers on 2 processors";
    EXPECT_FALSE(s[2].speedUp);
    EXPECT_DOUBLE_EQ(*s[2].medianToTarget, 1);

    const std::vector<CountSummary> spread = Summarise(runs, {1, 2, 4}, 2, /*hostsGiven=*/true);
    ASSERT_TRUE(spread[2].speedUp) << "over several hosts the figure stands";
    EXPECT_DOUBLE_EQ(*spread[2].speedUp, 3);

    const std::string table =
        SummaryTable(SeriesFacts{1, 3, 150, "150", 100, "--optimum", 2, false}, s);
    EXPECT_NE(table.find("n/m *"), std::string::npos) << table;
    EXPECT_NE(table.find("use --hosts for more"), std::string::npos) << table;
}

TEST(SeriesStats, NoRunReachedGivesNoTimesAndNoSpeedUp) {
    const std::vector<CountSummary> s = Summarise(
        {Made(1, 130, std::nullopt, "time limit"), Made(2, 125, std::nullopt, "time limit")},
        {1, 2}, 2, false);
    for (const CountSummary& c : s) {
        EXPECT_EQ(c.reached, 0);
        EXPECT_FALSE(c.medianToTarget);
        EXPECT_FALSE(c.meanToTarget);
        EXPECT_FALSE(c.speedUp);
    }
}

TEST(SeriesStats, TimeToTargetAndMedianCurve) {
    const std::vector<std::pair<double, double>> a = {{0.1, 300}, {0.5, 200}, {2.0, 150}};
    const std::vector<std::pair<double, double>> b = {{0.2, 250}, {1.0, 180}};
    const std::vector<std::pair<double, double>> c = {{0.3, 400}};
    EXPECT_DOUBLE_EQ(*TimeToTarget(a, 200), 0.5) << "reached on equality";
    EXPECT_FALSE(TimeToTarget(b, 170));
    // At 0.1 two of three runs have no value yet, so no median; at 0.2 the middle is a's 300,
    // unchanged at 0.3 when c comes in above it.
    const std::vector<std::pair<double, double>> expected = {
        {0.2, 300}, {0.5, 250}, {1.0, 200}, {2.0, 180}};
    EXPECT_EQ(MedianCurve({a, b, c}), expected);
    EXPECT_DOUBLE_EQ(*Median({3, 1, 2, 10}), 2.5);
    EXPECT_FALSE(Median({}));
}

TEST(SeriesStats, RunsHaveFoldersAndSeedsOfTheirOwn) {
    EXPECT_EQ(RunFolder(2, 3, 10), "w2-run03");
    EXPECT_EQ(RunFolder(16, 7, 120), "w16-run007");
    EXPECT_EQ(SeriesRunSeed(42, 0), SeriesRunSeed(42, 0));
    EXPECT_NE(SeriesRunSeed(42, 0), SeriesRunSeed(42, 1));
    EXPECT_NE(SeriesRunSeed(42, 0), SeriesRunSeed(43, 0));
}

TEST(SeriesStats, RunsCsvHasOneRowPerRunAndEmptyFieldsForWhatIsMissing) {
    SeriesRun reached = Made(2, 105, 0.4216);
    reached.run = 1;
    reached.seed = 18446744073709551615u;
    reached.reports = 10;
    reached.steps = 17500;
    reached.toBest = 1.25;
    reached.cities = 1002;
    SeriesRun missed = Made(1, std::nullopt, std::nullopt, "stopped by SIGHUP (terminal closed)");
    missed.run = 2;
    missed.cities = 5;
    const std::string csv = RunsCsv({reached, missed});
    EXPECT_EQ(csv,
              "workers,run,run_seed,search_best,polished_best,gap_percent,seconds_to_target,"
              "seconds_to_best,reports,estimated_steps,end_reason,cities\n"
              "2,1,18446744073709551615,105,105,5.0000,0.422,1.250,10,17500,target reached,1002\n"
              "1,2,0,,,,,0.000,0,0,stopped by SIGHUP (terminal closed),5\n");
    EXPECT_EQ(FinishedRunLine(reached, 10, true),
              "run 1/10, 2 workers: best 105 (+5.00 %), target after 0.42 s");
    EXPECT_EQ(FinishedRunLine(missed, 10, true),
              "run 2/10, 1 worker: no tour, target not reached (stopped by SIGHUP (terminal "
              "closed))");
}

}  // namespace

namespace {

HostRecord Host(bool master, std::optional<int> processors, HostState state = HostState::InUse) {
    HostRecord host;
    host.master = master;
    host.processors = processors;
    host.state = state;
    return host;
}

}  // namespace

// Without --workers, a series finds its one count as a run would, before the first run: that
// count names the folders, the rows and the figures, and every run is held to it.
TEST(SeriesCounts, WithoutWorkersTheCountIsTheOneARunWouldChoose) {
    const struct {
        const char* what;
        bool improve;
        std::vector<HostRecord> hosts;
        int count;
    } cases[] = {
        {"two processors, one kept for the improver", true, {Host(true, 2)}, 1},
        {"two processors, no improver", false, {Host(true, 2)}, 2},
        {"one processor: still one worker", true, {Host(true, 1)}, 1},
        {"a second host of four", true, {Host(true, 2), Host(false, 4)}, 5},
        {"a host left out counts for nothing",
         true,
         {Host(true, 8), Host(false, 4, HostState::LeftOut)},
         7},
    };
    for (const auto& c : cases) {
        Options options;
        options.workers = 99;  // the parser's guess from this machine's processors
        options.improve = c.improve;
        options.runs = 2;
        EXPECT_EQ(SeriesCounts(options, [&] { return c.hosts; }), std::vector<int>{c.count})
            << c.what;
    }
}

TEST(SeriesCounts, GivenCountsAreKeptAndNoHostIsAsked) {
    Options options;
    options.workersGiven = true;
    options.workerCounts = {1, 2, 4};
    options.workers = 1;
    EXPECT_EQ(SeriesCounts(options,
                           []() -> std::vector<HostRecord> {
                               ADD_FAILURE() << "hosts asked for";
                               return {};
                           }),
              (std::vector<int>{1, 2, 4}));
}

namespace {

// The instance's size goes with every run of a series and with the series as a whole.
TEST(SeriesStats, TheNumberOfCitiesIsInEveryRunAndTheSummary) {
    RunRecord record;
    record.cities = 1002;
    record.options.workers = 2;
    EXPECT_EQ(SeriesRunFrom(record, std::nullopt, std::nullopt).cities, 1002);

    SeriesFacts facts;
    facts.cities = 17;
    EXPECT_EQ(SummaryJson(facts, {}, {})["cities"], 17);
}

}  // namespace
