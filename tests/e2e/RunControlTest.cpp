// The run's control as a user meets it: far more workers than processors, and a first run on
// att48 that the proof ends before any worker is heard from.

#include <unistd.h>

#include "tests/e2e/Tabu48Fixture.h"

namespace e2e {
namespace {

// Well past 4 workers per processor however many this machine has (within --workers' bound).
int CrowdingWorkers() {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::min<long>(256, std::max<long>(40, 4 * processors + 8)));
}

// The time limit holds for the whole run however slowly the workers start; the end's waits are
// bounded to about 2 s past it. A loaded machine gets 10 s of slack on top, measured on this
// test's own clock from start to exit.
TEST_F(Tabu48, FarMoreWorkersThanProcessorsAreWarnedOfAndTheTimeLimitHolds) {
    const int workers = CrowdingWorkers();
    const double limit = 3;
    const auto started = Clock::now();
    const Outcome o = Run(
        {"--workers", std::to_string(workers), "--time", "3", "--target", "none", "--out", out_},
        120);
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    ASSERT_FALSE(o.timedOut) << Describe(o);
    EXPECT_LE(took, limit + 10) << Describe(o);
    EXPECT_TRUE(Has(o.err, "tabu48: warning: " + std::to_string(workers) + " workers on "))
        << Describe(o);
    EXPECT_TRUE(Has(o.err, "(more than 4 per processor)")) << Describe(o);
    const nlohmann::json j = RunJson();
    ASSERT_TRUE(j.is_object()) << Describe(o);
    // Never 0 without a tour: 0 with one, 5 (said in the summary) without.
    if (j["best"].is_null()) {
        EXPECT_EQ(o.status, 5) << Describe(o);
        EXPECT_TRUE(Has(o.out, "  no tour was found")) << Describe(o);
        EXPECT_FALSE(fs::exists(out_ + "/best.tour"));
    } else {
        EXPECT_EQ(o.status, 0) << Describe(o);
        EXPECT_FALSE(Has(o.out, "no tour was found")) << Describe(o);
    }
    EXPECT_EQ(j["exitStatus"].get<int>(), o.status);
}

// The defaults on the built-in att48: the proof closes in a blink, before any worker reports, and
// the summary says so and how to watch the search.
TEST_F(Tabu48, AProofBeforeAnyReportIsSaidInTheSummary) {
    const Outcome o = Run({"--out", out_}, 120);
    ASSERT_EQ(o.status, 0) << Describe(o);
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "proven optimal");
    const bool beforeReports = j["reports"]["total"].get<long>() == 0;
    EXPECT_EQ(Has(o.out,
                  "  proven optimal before any worker reported: the proof closed first; to "
                  "watch the workers search, add --target none\n"),
              beforeReports)
        << Describe(o);
    // With the search watched, the summary has no such line.
    const Outcome watched = Run({"--target", "none", "--time", "2", "--out", out_ + "-watched"});
    ASSERT_EQ(watched.status, 0) << Describe(watched);
    EXPECT_FALSE(Has(watched.out, "before any worker reported")) << Describe(watched);
}

}  // namespace
}  // namespace e2e
