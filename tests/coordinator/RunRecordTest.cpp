#include "coordinator/RunRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "coordinator/Polish.h"
#include "problem/Tsplib.h"
#include "tests/coordinator/Fixtures.h"

using namespace coordinator;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RunRecord, GapText) {
    struct Case {
        double cost;
        std::optional<double> reference;
        std::string text;
    };
    const Case cases[] = {
        {10628, 10628, "+0.00%"},  {10653, 10628, "+0.24%"}, {5046 * 1.5, 5046, "+50.00%"},
        {90, 100, "-10.00%"},      {10653, std::nullopt, ""}, {5, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GapText(c.cost, c.reference), c.text) << c.cost;
}

// A finished run of two workers: one lost and replaced, polishing ahead of the search.
RunRecord Sample() {
    problem::Install(problem::BuiltinInstance());
    RunRecord r;
    r.instanceName = "att48";
    r.instanceSource = "built-in att48";
    r.knownAs = "att48";
    r.optimum = 10628;
    r.options.workers = 2;
    r.options.seconds = 5;
    r.target = 10628;
    r.targetFrom = "known optimum";
    r.outDir = "runs/x";
    r.seconds = 4.5;
    r.reports = 900;
    r.malformed = 2;
    r.endReason = "target reached";
    r.firstReportAt = 0.125;
    r.polished = 40;
    r.polishSeconds = 0.5;
    r.coordinatorShare = 0.1;
    const wxArrayInt optimal = coordinator_test::OptimalAtt48();
    r.best = Tour{optimal, TourCost(optimal)};
    r.bestAt = 4.25;
    r.bestOrigin = Origin::Polish;
    const wxArrayInt other = coordinator_test::RandomOrder(3);
    r.searchBest = Tour{other, TourCost(other)};
    r.searchBestAt = 1.5;
    r.timeline = {{0.5, 12000, "worker 1 (t40002)"}, {4.25, 10628, "polish"}};
    WorkerRecord lost;
    lost.slot = 1;
    lost.tid = 0x40002;
    lost.end = "lost";
    lost.endedAt = 2.0;
    lost.reports = 100;
    WorkerRecord replacement;
    replacement.slot = 1;
    replacement.tid = 0x40004;
    replacement.end = "stopped";
    replacement.best = 11000;
    replacement.processorShare = 0.75;
    replacement.runQueueShare = 0.2;
    r.workers = {lost, replacement};
    return r;
}

TEST(RunRecord, JsonShowsSearchAndPolishedBestSideBySide) {
    const RunRecord r = Sample();
    const nlohmann::json j = RunJson(r);
    EXPECT_EQ(j["instance"]["name"], "att48");
    EXPECT_EQ(j["instance"]["knownOptimum"], 10628.0);
    EXPECT_EQ(j["options"]["workers"], 2);
    EXPECT_EQ(j["options"]["targetFrom"], "known optimum");
    EXPECT_EQ(j["searchBest"]["cost"], r.searchBest->cost);
    EXPECT_EQ(j["polishedBest"]["cost"], 10628.0);
    EXPECT_EQ(j["polishedBest"]["gapPercent"], 0.0);
    EXPECT_EQ(j["best"]["cost"], 10628.0);
    EXPECT_EQ(j["bestFoundBy"], "polish");
    EXPECT_EQ(j["best"]["seconds"], 4.25);
    ASSERT_EQ(j["best"]["tour"].size(), 48u);
    EXPECT_EQ(j["best"]["tour"][0], 1) << "TSPLIB nodes, the depot first";
    EXPECT_EQ(j["endReason"], "target reached");
    EXPECT_EQ(j["exitStatus"], 0);
    EXPECT_EQ(j["reports"]["total"], 900);
    EXPECT_EQ(j["reports"]["malformed"], 2);
    EXPECT_EQ(j["reports"]["perSecond"], 200.0);
    EXPECT_EQ(j["reports"]["firstAfterSeconds"], 0.125);
    EXPECT_EQ(j["polishing"]["tours"], 40);
    EXPECT_EQ(j["polishing"]["seconds"], 0.5);
    EXPECT_EQ(j["coordinatorProcessorShare"], 0.1);
    ASSERT_EQ(j["timeline"].size(), 2u);
    EXPECT_EQ(j["timeline"][1]["source"], "polish");
    ASSERT_EQ(j["workers"].size(), 2u);
    EXPECT_EQ(j["workers"][0]["task"], "t40002");
    EXPECT_EQ(j["workers"][0]["end"], "lost");
    EXPECT_EQ(j["workers"][0]["best"], nullptr);
    EXPECT_EQ(j["workers"][1]["best"], 11000.0);
    EXPECT_EQ(j["workers"][1]["processorShare"], 0.75);
    EXPECT_EQ(j["workers"][1]["runQueueShare"], 0.2);
    EXPECT_NEAR(j["workers"][1]["blockedShare"].get<double>(), 0.05, 1e-12);
    EXPECT_EQ(j["workers"][0]["blockedShare"], nullptr);
    EXPECT_EQ(j["workers"][1]["endedSeconds"], nullptr);

    RunRecord plain = r;
    plain.options.polish = false;
    EXPECT_EQ(RunJson(plain)["polishedBest"], nullptr);
    RunRecord nothing;
    EXPECT_EQ(RunJson(nothing)["best"], nullptr) << "a run that failed before any report";
}

TEST(RunRecord, SummaryTellsBestGapTimeWorkersReportsAndFiles) {
    const std::string text = SummaryText(Sample());
    for (const char* part : {"att48", "target reached", "polished best: 10628 (+0.00% over the optimum 10628)",
                             "found after 4.25 s", "search best:", "2 wanted, 2 started, 1 lost",
                             "reports: 900 (200/s), 2 malformed", "runs/x", "best.tour", "run.json"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;

    RunRecord plain = Sample();
    plain.options.polish = false;
    plain.optimum.reset();
    plain.target = 11000;
    const std::string noPolish = SummaryText(plain);
    EXPECT_FALSE(Has(noPolish, "polished best")) << noPolish;
    EXPECT_TRUE(Has(noPolish, "over the target 11000")) << noPolish;
}

TEST(RunRecord, StatusLine) {
    StatusFigures f;
    f.elapsed = 12.34;
    f.best = 10653;
    f.reference = 10628;
    f.reports = 4321;
    f.reportsPerSecond = 2000;
    f.workersAlive = 1;
    f.workersWanted = 2;
    const std::string line = StatusText(f);
    for (const char* part : {"12.3 s", "best 10653 (+0.24%)", "reports 4321 (2000/s)", "workers 1/2", "~3.5M steps/s"})
        EXPECT_TRUE(Has(line, part)) << part << ": " << line;
    EXPECT_FALSE(Has(line, "\n"));

    StatusFigures start;
    const std::string empty = StatusText(start);
    EXPECT_TRUE(Has(empty, "best -")) << empty;
    EXPECT_FALSE(Has(empty, "steps/s")) << "nothing to estimate from yet: " << empty;
}

}  // namespace
