/*
 * Checks the pure functions that turn a run's record into text and JSON, and the small rules about
 * bounds, hosts and optima behind them. Sample() builds a finished att48 run by hand and
 * WithHosts() extends it with three hosts; many tests take a fresh copy, change a few fields and
 * look for fragments in what RunJson, SummaryText or StatusText return. Sample() installs the
 * built-in instance first, because the tour costs in the record are computed from it. The other
 * tests feed tables of cases to one function each, such as AddBoundStep or OptimumContradiction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "coordinator/RunRecord.h"
#include "output/Tour.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"
#include "vm/Placement.h"

using namespace coordinator;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(RunRecord, GapText) {
    struct Case {
        double cost;
        std::optional<double> reference;
        std::string text;
    };
    // The gap is (cost - reference) / reference to two decimals, with its sign: 10653 against
    // 10628 is 25 / 10628 = 0.235%, shown as +0.24%. A cost below the reference gives a minus.
    // With no reference, or a reference of 0 that cannot be divided by, the text is empty.
    const Case cases[] = {
        {10628, 10628, "+0.00%"}, {10653, 10628, "+0.24%"},  {5046 * 1.5, 5046, "+50.00%"},
        {90, 100, "-10.00%"},     {10653, std::nullopt, ""}, {5, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GapText(c.cost, c.reference), c.text) << c.cost;
}

// A finished run of two workers: one lost and replaced, polishing ahead of the search.
RunRecord Sample() {
    // Must come before the TourCost calls below: they are given only an order, so the distances
    // come from the installed instance.
    problem::Install(problem::BuiltinInstance());
    RunRecord r;
    r.instanceName = "att48";
    r.instanceSource = "built-in att48";
    r.knownAs = "att48";
    r.cities = 48;
    r.optimum = 10628;
    r.files = {"best.tour", "convergence.csv", "workers.log", "run.json"};
    r.options.workers = 2;
    r.options.seconds = 5;
    r.target = 10628;
    r.targetFrom = "known optimum";
    r.outDir = "runs/x";
    // With the 900 reports below this gives the rate the tests expect: 900 / 4.5 = 200 a second.
    r.seconds = 4.5;
    r.reports = 900;
    r.malformed = 2;
    r.endReason = "target reached";
    r.firstReportAt = 0.125;
    r.improvedTours = 40;
    r.improverSeconds = 0.5;
    r.coordinatorShare = 0.1;
    const wxArrayInt optimal = coordinator_test::OptimalAtt48();
    r.best = Tour{optimal, TourCost(optimal)};
    r.bestAt = 4.25;
    r.bestOrigin = Origin::Improver;
    // A different tour from the best, so that a test can tell the search's own best from the
    // polished one.
    const wxArrayInt other = coordinator_test::RandomOrder(3);
    r.searchBest = Tour{other, TourCost(other)};
    r.searchBestAt = 1.5;
    r.timeline = {{0.5, 12000, "worker 1 (t40002)"}, {4.25, 10628, "polish"}};
    // Both records have slot 1 but different tids: the replacement takes over the lost worker's
    // slot and the lost one keeps its record. The summary therefore says 2 started, 1 lost. This
    // record has no best and no processor shares, which covers the null fields in the JSON.
    WorkerRecord lost;
    lost.slot = 1;
    lost.tid = 0x40002;
    lost.end = WorkerEnd::Lost;
    lost.endedAt = 2.0;
    lost.reports = 100;
    WorkerRecord replacement;
    replacement.slot = 1;
    replacement.tid = 0x40004;
    replacement.end = WorkerEnd::Stopped;
    replacement.best = 11000;
    // The two shares leave 1 - 0.75 - 0.2 = 0.05 of the time, which run.json reports as
    // blockedShare.
    replacement.processorShare = 0.75;
    replacement.runQueueShare = 0.2;
    r.workers = {lost, replacement};
    return r;
}

TEST(RunRecord, JsonShowsSearchAndPolishedBestSideBySide) {
    const RunRecord r = Sample();
    // The JSON is const, and reading a missing key of a const object with [] is not allowed in
    // this library. The fields compared with nullptr below must therefore be present and hold
    // null; leaving them out is not the same.
    const nlohmann::json j = RunJson(r);
    EXPECT_EQ(j["instance"]["name"], "att48");
    EXPECT_EQ(j["instance"]["knownOptimum"], 10628.0);
    EXPECT_EQ(j["instance"]["cities"], 48);
    EXPECT_EQ(j["options"]["workers"], 2);
    EXPECT_EQ(j["options"]["targetFrom"], "known optimum");
    EXPECT_EQ(j["searchBest"]["cost"], r.searchBest->cost);
    EXPECT_EQ(j["polishedBest"]["cost"], 10628.0);
    EXPECT_EQ(j["polishedBest"]["gapPercent"], 0.0);
    EXPECT_EQ(j["best"]["cost"], 10628.0);
    EXPECT_EQ(j["bestFoundBy"], "polish");
    EXPECT_EQ(j["best"]["seconds"], 4.25);
    // ASSERT rather than EXPECT, because the next check indexes into the array.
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
    // Compared with a tolerance because 1 - 0.75 - 0.2 in doubles is not exactly 0.05.
    EXPECT_NEAR(j["workers"][1]["blockedShare"].get<double>(), 0.05, 1e-12);
    EXPECT_EQ(j["workers"][0]["blockedShare"], nullptr);
    EXPECT_EQ(j["workers"][1]["endedSeconds"], nullptr);

    // The record still holds a best found by the improver; switching the improve option off is
    // enough to make polishedBest null.
    RunRecord plain = r;
    plain.options.improve = false;
    EXPECT_EQ(RunJson(plain)["polishedBest"], nullptr);
    RunRecord nothing;
    EXPECT_EQ(RunJson(nothing)["best"], nullptr) << "a run that failed before any report";
}

TEST(RunRecord, SummaryTellsBestGapTimeWorkersReportsAndFiles) {
    const std::string text = SummaryText(Sample());
    for (const char* part :
         {"att48", "target reached", "polished best: 10628 (+0.00% over the optimum 10628)",
          "found after 4.25 s", "search best:", "2 wanted, 2 started, 1 lost",
          "reports: 900 (200/s), 2 malformed", "runs/x", "best.tour", "run.json"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;

    // Without polishing and without a known optimum, the summary drops its polished line and
    // measures the gap against the next reference it has, the target.
    RunRecord plain = Sample();
    plain.options.improve = false;
    plain.optimum.reset();
    plain.target = 11000;
    const std::string noPolish = SummaryText(plain);
    EXPECT_FALSE(Has(noPolish, "polished best")) << noPolish;
    EXPECT_TRUE(Has(noPolish, "over the target 11000")) << noPolish;

    // The file list is printed just as the record holds it, in order and joined by commas; an
    // empty list gets its own wording instead of empty parentheses.
    RunRecord nothingFound = Sample();
    nothingFound.files = {"workers.log", "run.json"};
    EXPECT_TRUE(Has(SummaryText(nothingFound), "results in runs/x (workers.log, run.json)"))
        << SummaryText(nothingFound);
    nothingFound.files.clear();
    EXPECT_TRUE(Has(SummaryText(nothingFound), "(none written)")) << SummaryText(nothingFound);
}

// A full disk: the summary names the files cut short apart from the whole ones, and prints the
// best tour in full when best.tour could not keep it.
TEST(RunRecord, SummaryKeepsTheBestTourThatCouldNotBeSaved) {
    struct Case {
        const char* what;
        std::vector<std::string> incomplete;
        const char* lists;  // "" for no line
        // Depends on best.tour being among the incomplete files: a cut log alone does not bring
        // the tour into the summary.
        bool tourPrinted;
    };
    const Case cases[] = {
        {"all whole", {}, "", false},
        {"the log cut short", {"workers.log"}, "  not written in full: workers.log\n", false},
        {"no best.tour",
         {"best.tour", "flight.rec"},
         "  not written in full: best.tour, flight.rec\n",
         true},
    };
    for (const Case& c : cases) {
        RunRecord r = Sample();
        r.incomplete = c.incomplete;
        const std::string text = SummaryText(r);
        // An empty lists string means that the heading must be missing altogether, so its presence
        // is compared with whether the string has a first character.
        EXPECT_EQ(Has(text, "not written in full"), *c.lists != '\0') << c.what << "\n" << text;
        if (*c.lists != '\0') {
            EXPECT_TRUE(Has(text, c.lists)) << c.what << "\n" << text;
        }
        const std::string mark = "  best tour, not saved in best.tour: ";
        const auto at = text.find(mark);
        // Stops the test on a mismatch, so the code below cuts the line out of the text only when
        // the mark was found and at is a real position.
        ASSERT_EQ(at != std::string::npos, c.tourPrinted) << c.what << "\n" << text;
        if (!c.tourPrinted) continue;
        // TSPLIB nodes in visiting order from the depot: the final (polished) tour, whole.
        std::istringstream line(text.substr(at + mark.size(), text.find('\n', at) - at));
        // Reading stops at the first thing that is not a number or at the end of the line, so a
        // shortened tour shows up as fewer than 48 nodes.
        std::vector<int> nodes;
        for (int node; line >> node;) nodes.push_back(node);
        ASSERT_EQ(nodes.size(), 48u) << c.what;
        EXPECT_EQ(nodes.front(), 1);
        // The order holds the 47 cities after the depot, counted from 0, while the printed nodes
        // count from 1 and start with the depot. So order[0] + 1 must equal nodes[1], and the last
        // pair is order[46] with nodes[47].
        for (int i = 0; i < 47; ++i) EXPECT_EQ(nodes[i + 1], r.best->order[i] + 1);
    }
}

// run.json as it is rewritten while the run goes: readable, and saying the run has not ended.
TEST(RunRecord, JsonOfARunUnderWayHasNoEnd) {
    RunRecord r = Sample();
    r.endedAt = "2024-01-01T00:00:05+0000";
    const nlohmann::json ended = RunJson(r);
    EXPECT_EQ(ended["endReason"], "target reached");
    EXPECT_EQ(ended["exitStatus"], 0);
    EXPECT_EQ(ended["endedAt"], "2024-01-01T00:00:05+0000");
    // The record keeps its end reason, status and end time; the flag alone must turn all three
    // into null, while workers, best and reports are still written.
    r.underWay = true;
    const nlohmann::json going = RunJson(r);
    for (const char* field : {"endReason", "exitStatus", "endedAt"})
        EXPECT_TRUE(going[field].is_null()) << field;
    EXPECT_EQ(going["workers"].size(), 2u) << "the workers so far, with the seeds a replay needs";
    EXPECT_EQ(going["best"]["cost"], r.best->cost);
    EXPECT_EQ(going["reports"]["total"], 900);
}

// Three hosts: this machine, one that went silent and was replaced, one that could not run workers.
RunRecord WithHosts() {
    RunRecord r = Sample();
    r.options.workers = 3;
    // Longer than in Sample(), and equal to node0's last report time, so that node0's rate is
    // taken over the whole 20 s.
    r.seconds = 20;
    r.startedAtUnix = 1700000000.25;
    r.setupSeconds = 1.5;
    HostRecord here;
    here.name = "node0";
    here.dtid = 0x40000;
    here.arch = "LINUX64";
    here.master = true;
    here.processors = 2;
    here.worker = "/opt/t48/szukacz";
    here.workersStarted = 2;
    here.workersRunning = 2;
    here.reports = 8000;
    here.best = 10700;
    here.firstStartAt = 0;
    here.lastReportAt = 20;
    // Starts as a copy of node0, so what is not overwritten below carries over, among it the 2
    // processors that the summary prints for node1.
    HostRecord cut = here;
    cut.name = "node1";
    cut.dtid = 0x80000;
    cut.master = false;
    cut.worker = "szukacz";
    cut.state = HostState::Suspect;
    cut.reason = "no report from its workers for 3.1 s (allowed 3.0 s)";
    cut.workersStarted = 1;
    cut.workersLost = 1;
    cut.workersRunning = 0;
    cut.reports = 1000;
    cut.best.reset();
    // Workers ran here from 1 s until the last report at 6 s, so the rate is taken over 5 s and
    // not over the run's 20 s.
    cut.firstStartAt = 1;
    cut.lastReportAt = 6;
    // The last report at 6 s plus the 3.1 s of silence named in the reason.
    cut.suspectAt = 9.1;
    // Built from the defaults rather than copied: with no processor count and no start time, its
    // processors and steps per second come out as null.
    HostRecord out;
    out.name = "node2";
    out.dtid = 0xc0000;
    out.worker = "/opt/t48/szukacz";
    out.state = HostState::LeftOut;
    out.reason = "cannot start tabu48-probe there (no such file, or not executable, on the host)";
    r.hosts = {here, cut, out};
    return r;
}

TEST(RunRecord, StepsPerSecondOfAHostOverTheTimeItHadWorkers) {
    const RunRecord r = WithHosts();
    struct Case {
        const HostRecord& host;
        std::optional<double> steps;
    };
    // Steps are estimated as reports times kMeanPeriod, divided by the seconds between the host's
    // first worker start and its last report. Node0 gives 8000 / 20 = 400 reports a second and
    // node1 gives 1000 / 5 = 200, half the rate. A host that never started a worker has no rate at
    // all.
    const Case cases[] = {
        {r.hosts[0], 8000 * kMeanPeriod / 20},
        {r.hosts[1], 1000 * kMeanPeriod / 5},  // until its last report, not the end of the run
        {r.hosts[2], std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> steps = HostStepsPerSecond(c.host, r.seconds);
        // Both sides must agree on having a value before either is dereferenced below.
        ASSERT_EQ(steps.has_value(), c.steps.has_value()) << c.host.name;
        if (steps) {
            EXPECT_DOUBLE_EQ(*steps, *c.steps) << c.host.name;
        }
    }
    // First start and end of the run are both at 20 s, so the span is zero and there is no value
    // instead of a division by zero.
    HostRecord late = r.hosts[0];
    late.firstStartAt = 20;
    EXPECT_FALSE(HostStepsPerSecond(late, 20)) << "no time to measure over";
}

TEST(RunRecord, HostsInTheJsonTheSummaryAndTheStatusLine) {
    RunRecord r = WithHosts();
    // Sample() leaves the cause of the loss unset; the second worker keeps it unset, so both the
    // named and the null form are checked.
    r.workers[0].lostBy = LostBy::HostSilence;
    r.options.hostsPath = "/etc/t48/hosts";
    const nlohmann::json j = RunJson(r);
    EXPECT_EQ(j["options"]["hosts"], "/etc/t48/hosts");
    EXPECT_EQ(j["options"]["masterAddress"], nullptr);
    EXPECT_EQ(j["startedAtUnixSeconds"], 1700000000.25);
    EXPECT_EQ(j["setupSeconds"], 1.5);
    ASSERT_EQ(j["hosts"].size(), 3u);
    const nlohmann::json& here = j["hosts"][0];
    EXPECT_EQ(here["name"], "node0");
    EXPECT_EQ(here["daemon"], "t40000");
    EXPECT_EQ(here["master"], true);
    EXPECT_EQ(here["processors"], 2);
    EXPECT_EQ(here["state"], "in use");
    EXPECT_EQ(here["reason"], nullptr);
    EXPECT_EQ(here["workers"]["started"], 2);
    EXPECT_EQ(here["workers"]["atEnd"], 2);
    EXPECT_EQ(here["reports"], 8000);
    EXPECT_EQ(here["best"], 10700.0);
    EXPECT_DOUBLE_EQ(here["stepsPerSecond"].get<double>(), 8000 * kMeanPeriod / 20);
    const nlohmann::json& cut = j["hosts"][1];
    EXPECT_EQ(cut["state"], "suspect");
    EXPECT_EQ(cut["worker"], "szukacz");
    EXPECT_EQ(cut["suspectSeconds"], 9.1);
    EXPECT_EQ(cut["lastReportSeconds"], 6.0);
    EXPECT_EQ(cut["workers"]["lost"], 1);
    EXPECT_EQ(cut["best"], nullptr);
    EXPECT_EQ(j["hosts"][2]["processors"], nullptr);
    EXPECT_EQ(j["hosts"][2]["stepsPerSecond"], nullptr);
    EXPECT_EQ(j["workers"][0]["lostBy"], "host silence");
    EXPECT_EQ(j["workers"][1]["lostBy"], nullptr);

    const std::string summary = SummaryText(r);
    // The fragment for node1 ends in a line break right after its rate, which proves that a host
    // without a best gets no "own best" part. Its silence starts at lastReportAt, 6.00 s, and is
    // noticed at suspectAt, 9.10 s. The rates are the ones above, rounded: 400 reports a second
    // shown as ~700k steps, 200 as ~350k.
    for (const char* part : {"started, 1 lost on 3 hosts",
                             "host node0 (this machine): 2 processors, 2 workers at the end (2 "
                             "started), 8000 reports, ~700k steps/s, own "
                             "best 10700",
                             "host node1: suspect: silent since 6.00 s, noticed at 9.10 s; 2 "
                             "processors, 0 workers at the end (1 started, "
                             "1 lost), 1000 reports, ~350k steps/s\n",
                             "host node2: left out: cannot start tabu48-probe there"})
        EXPECT_TRUE(Has(summary, part)) << part << "\n" << summary;
    EXPECT_FALSE(Has(SummaryText(Sample()), "host ")) << "one machine: no host lines";

    StatusFigures f;
    f.workersAlive = 2;
    f.workersWanted = 3;
    // The host that was left out is passed in as well, so leaving it off the line is up to
    // StatusText and not to its caller.
    for (const HostRecord& h : r.hosts) f.hosts.push_back({h.name, h.workersRunning, h.state});
    const std::string line = StatusText(f);
    EXPECT_TRUE(Has(line, "workers 2/3 (node0 2, node1 0 suspect)")) << line;
    EXPECT_FALSE(Has(line, "node2")) << "a host left out runs nothing: " << line;
}

TEST(RunRecord, StatusLine) {
    StatusFigures f;
    f.elapsed = 12.34;
    f.best = 10653;
    f.reference = 10628;
    f.reports = 4321;
    // The step rate is estimated from this figure as it is for hosts: 2000 reports a second become
    // ~3.5M steps, the same ratio as 400 to ~700k.
    f.reportsPerSecond = 2000;
    f.workersAlive = 1;
    f.workersWanted = 2;
    const std::string line = StatusText(f);
    for (const char* part :
         {"12.3 s", "best 10653 (+0.24%)", "reports 4321 (2000/s)", "workers 1/2", "~3.5M steps/s"})
        EXPECT_TRUE(Has(line, part)) << part << ": " << line;
    EXPECT_FALSE(Has(line, "\n"));

    // All figures at their defaults, as before the first report: the best is a dash and the step
    // estimate is left out rather than shown as zero.
    StatusFigures start;
    const std::string empty = StatusText(start);
    EXPECT_TRUE(Has(empty, "best -")) << empty;
    EXPECT_FALSE(Has(empty, "steps/s")) << "nothing to estimate from yet: " << empty;
}

}  // namespace

// How the bound's rise is kept: each rise a step, a tenth of a second apart at least (a quicker
// rise replaces the last step's value, never the first step's), no step for a bound that did not
// rise.
TEST(RunRecord, TheBoundsRiseIsKeptInStepsATenthOfASecondApart) {
    struct Case {
        std::vector<std::pair<double, double>> noted;  // (seconds, lower), in order
        std::vector<std::pair<double, double>> kept;
    };
    // In the third case 0.05 s is only 0.04 s after the last step, so 850 replaces 830 but the
    // step keeps its time of 0.01. In the fourth, 0.2 s is far enough from 0.01 to open a step,
    // and 860 at 0.25 s then replaces its value. In the second, the new step is kept although it
    // comes 0.01 s after the first, because the first is never overwritten. Equal or lower bounds,
    // such as 870 after 878, leave no trace.
    const Case cases[] = {
        {{{0, 819}}, {{0, 819}}},
        {{{0, 819}, {0.01, 830}}, {{0, 819}, {0.01, 830}}},
        {{{0, 819}, {0.01, 830}, {0.05, 850}}, {{0, 819}, {0.01, 850}}},
        {{{0, 819}, {0.01, 830}, {0.2, 850}, {0.25, 860}}, {{0, 819}, {0.01, 830}, {0.2, 860}}},
        {{{0, 819}, {1, 819}, {2, 818}}, {{0, 819}}},
        {{{0, 819}, {1, 878}, {1.5, 870}, {2, 894}}, {{0, 819}, {1, 878}, {2, 894}}},
    };
    for (const Case& c : cases) {
        std::vector<BoundStep> steps;
        // The vector is all that is carried from one call to the next: each bound is judged
        // against the steps already kept, so the notes have to go in by time.
        for (const auto& [seconds, lower] : c.noted) AddBoundStep(steps, seconds, lower);
        std::vector<std::pair<double, double>> kept;
        for (const BoundStep& step : steps) kept.emplace_back(step.seconds, step.lower);
        EXPECT_EQ(kept, c.kept) << "after " << c.noted.size() << " notes";
    }
}

TEST(RunRecord, TheBoundAndTheCertifiedGapAreToldEverywhere) {
    RunRecord r = Sample();
    // Takes away the known optimum and the target, so that the gaps below can come only from the
    // bound.
    r.optimum.reset();
    r.knownAs.clear();
    r.target.reset();
    r.bound.lower = 10000;
    r.bound.proofOn = true;
    r.bound.seconds = 1.5;
    r.bound.nodes = 12;
    r.boundSteps = {{0.0, 9500}, {1.25, 9990.5}, {2.5, 10000}};
    nlohmann::json j = RunJson(r);
    EXPECT_EQ(j["bound"]["lower"], 10000.0);
    EXPECT_EQ(j["bound"]["steps"],
              nlohmann::json::parse("[[0.0, 9500], [1.25, 9990.5], [2.5, 10000]]"))
        << "how the bound rose, [seconds, lower] each";
    EXPECT_EQ(j["bound"]["proven"], false);
    EXPECT_TRUE(j["bound"]["optimum"].is_null());
    EXPECT_EQ(j["bound"]["seconds"], 1.5);
    // The certified gap is measured over the lower bound: (10628 - 10000) / 10000 = 6.28%. The
    // optimum is never below the bound, so the true gap can only be smaller, which is why the
    // summary says "at most".
    EXPECT_NEAR(j["bound"]["certifiedGapPercent"].get<double>(), 6.28, 1e-9);
    std::string summary = SummaryText(r);
    EXPECT_TRUE(Has(summary,
                    "lower bound:   10000 (best at most +6.28% over the optimum); proof "
                    "open (proof 1.50 s, 12 nodes)"))
        << summary;

    // The bound now meets the best tour's cost. The record still has no known optimum, so the
    // reference for the gap has to be the proven one.
    r.bound.lower = 10628;
    r.bound.proven = true;
    r.bound.optimum = 10628;
    r.bound.provenAt = 4.5;
    j = RunJson(r);
    EXPECT_EQ(j["bound"]["optimum"], 10628.0);
    EXPECT_EQ(j["bound"]["certifiedGapPercent"], 0.0);
    EXPECT_EQ(j["best"]["gapPercent"], 0.0) << "the proven optimum measures the gap";
    summary = SummaryText(r);
    EXPECT_TRUE(Has(summary, "proven optimal after 4.50 s")) << summary;
    EXPECT_TRUE(Has(summary, "over the optimum 10628)")) << summary;
    // A closed proof does not make the tour in hand optimal: at 10700 against 10628 the summary
    // may say that the optimum is proven, but not that the best is.
    r.best->cost = 10700;  // --no-polish: the proof knows the optimum, the search is above it
    summary = SummaryText(r);
    EXPECT_TRUE(Has(summary, "optimum proven after 4.50 s")) << summary;
    EXPECT_FALSE(Has(summary, "proven optimal")) << summary;

    StatusFigures f;
    f.best = 10100;
    f.bound = 10000;
    EXPECT_TRUE(Has(StatusText(f), "bound 10000 (gap 1.00%)")) << StatusText(f);
    // The flag replaces the gap wording even with the bound still at 10000. The exact flag keeps
    // its default, which adds no tolerance to the text.
    f.proven = true;
    EXPECT_TRUE(Has(StatusText(f), "proven optimal")) << StatusText(f);
    EXPECT_FALSE(Has(StatusText(f), "1e-10")) << StatusText(f);
    EXPECT_FALSE(CertifiedGap(10, std::nullopt));
    EXPECT_FALSE(CertifiedGap(10, 0.0)) << "no gap over a bound of 0";
}

namespace {

// This machine leaves one processor to the improver; every host keeps at least one worker, and
// the workers spread by what is left.
TEST(HostRecord, ItsWorkerWeightLeavesTheImproversProcessor) {
    struct Case {
        std::optional<int> processors;
        int kept;
        int weight;
    };
    // The weight is the processors less those kept for the improver, but at least 1: 8 - 1 = 7,
    // while 1 - 1 = 0 is raised to 1. An unknown processor count gives 1, whatever is kept.
    const Case cases[] = {
        {2, 1, 1}, {8, 1, 7}, {1, 1, 1}, {4, 0, 4}, {std::nullopt, 0, 1}, {std::nullopt, 1, 1}};
    for (const Case& c : cases) {
        coordinator::HostRecord host;
        host.processors = c.processors;
        host.keptForImprover = c.kept;
        EXPECT_EQ(host.WorkerWeight(), c.weight)
            << c.processors.value_or(-1) << " processors, " << c.kept << " kept";
    }
    std::vector<coordinator::HostShare> shares;
    for (const int kept : {1, 0, 0, 0}) {
        coordinator::HostRecord host;
        host.processors = 2;
        host.keptForImprover = kept;
        shares.push_back({host.WorkerWeight(), 0, true});
    }
    // The weights are 1, 2, 2, 2, which add up to 7 workers. Spreading exactly 7 gives each host
    // its own weight, so the first host still has a processor left over.
    EXPECT_EQ(coordinator::WorkersForProcessors(shares, 256), 7);
    EXPECT_EQ(coordinator::Spread(shares, 7), (std::vector<int>{1, 2, 2, 2}));
}

// An --optimum the proof contradicts gets one warning; one that agrees, or that no bound has
// reached yet, none. Costs a file writes to a few decimals agree with the double proven.
TEST(RunRecordTest, AnOptimumTheProofContradictsIsNamed) {
    // Not proven, so the bound only rules out lower values: 5000 is impossible, while 5004 and
    // 6000 could still be the optimum.
    BoundFigures open;
    open.lower = 5004;
    BoundFigures proven;
    proven.proven = true;
    proven.lower = proven.optimum = 10628;
    BoundFigures fractional;
    fractional.proven = true;
    // The neighbouring case 1777.925 differs from this by about 2e-13 and counts as the same cost;
    // 1777.926 is 0.001 away and gets the warning.
    fractional.lower = fractional.optimum = 1777.9250000000002;
    const struct {
        double given;
        const BoundFigures& bound;
        // Looked for as a part of the warning, so a case may give just its beginning, as the one
        // for 10627 does.
        std::string warning;  // empty: none
    } cases[] = {
        {5000, open,
         "--optimum 5000 is below the lower bound 5004: no tour costs that little; "
         "gaps are still measured against 5000"},
        {5004, open, ""},
        {6000, open, ""},
        {20000, proven,
         "--optimum 20000 contradicts the proven optimum 10628; gaps are still "
         "measured against 20000"},
        {10627, proven, "--optimum 10627 contradicts the proven optimum 10628"},
        {10628, proven, ""},
        {1777.925, fractional, ""},
        {1777.926, fractional, "--optimum 1777.926 contradicts the proven optimum"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> warning = OptimumContradiction(c.given, c.bound);
        if (c.warning.empty()) {
            // The text after << is evaluated only if the check fails, that is, when there is a
            // warning to dereference.
            EXPECT_FALSE(warning) << c.given << ": " << *warning;
        } else {
            ASSERT_TRUE(warning) << c.given;
            EXPECT_TRUE(Has(*warning, c.warning)) << *warning;
        }
    }
}

// A best a unit above a proven optimum of whole numbers is not it, however large the numbers.
TEST(RunRecordTest, ProvenOptimalIsExactOnLargeCosts) {
    BoundFigures proven;
    proven.proven = true;
    // A tolerance of 1e-10 of this cost would be about 4800 and would accept both larger costs
    // below, which are 1 and 1417 above it. Doubles hold whole numbers of this size exactly, so a
    // difference of 1 can be seen.
    proven.lower = proven.optimum = 48000000001851.0;
    EXPECT_TRUE(ProvenOptimal(48000000001851.0, proven));
    EXPECT_FALSE(ProvenOptimal(48000000001852.0, proven));
    EXPECT_FALSE(ProvenOptimal(48000000003268.0, proven));
}

// On real weights a proof holds to a share of the cost, not exactly: every place that says
// "proven optimal" says so, and run.json tells which it is.
TEST(RunRecord, AProofOnRealWeightsSaysToWhatShareItHolds) {
    RunRecord r;
    r.best = Tour{coordinator_test::OptimalAtt48(), 1803.86};
    r.bound.proofOn = true;
    r.bound.lower = 1803.86;
    r.bound.proven = true;
    r.bound.optimum = 1803.86;
    r.bound.provenAt = 1.5;
    // The same record is told both ways, so any difference in the texts comes from the exact flag
    // alone.
    for (const bool exact : {true, false}) {
        r.bound.exact = exact;
        const std::string summary = SummaryText(r);
        EXPECT_EQ(Has(summary, "proven optimal to 1e-10 (real weights) after 1.50 s"), !exact)
            << summary;
        // The tolerance stands between "optimal" and "after", so this fragment does not occur in
        // the inexact wording and the two checks cannot both match one summary.
        EXPECT_EQ(Has(summary, "proven optimal after 1.50 s"), exact) << summary;
        EXPECT_EQ(RunJson(r)["bound"]["exact"], exact);
        StatusFigures f;
        f.best = 1803.86;
        f.proven = true;
        f.exact = exact;
        EXPECT_EQ(Has(StatusText(f), "proven optimal to 1e-10"), !exact) << StatusText(f);
    }
}

}  // namespace
