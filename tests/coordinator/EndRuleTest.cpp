#include <gtest/gtest.h>
#include <signal.h>

#include "coordinator/EndRule.h"

namespace coordinator {
namespace {

TEST(EndRule, TheDefaultTargetIsTheProvenOptimum) {
    struct Case {
        const char* what;
        EndFacts facts;
        std::optional<std::string> reason;
        bool awaits;
    };
    const std::optional<double> none;
    const Case cases[] = {
        {"nothing found yet", {false, none, none, none, true}, std::nullopt, false},
        {"unknown instance, proof open", {false, none, 2200.0, none, true}, std::nullopt, false},
        {"unknown instance, best proven",
         {false, none, 2183.0, 2183.0, false},
         "proven optimal",
         false},
        {"proven, but the best is not there yet (the proof's tours kept out)",
         {false, none, 2190.0, 2183.0, false},
         std::nullopt,
         false},
        {"real weights: equal within the proof's tolerance",
         {false, none, 1777.9250000000002, 1777.9249999999995, false},
         "proven optimal",
         false},
        {"known optimum reached, the proof may still close",
         {false, 10628.0, 10628.0, none, true},
         std::nullopt,
         true},
        {"known optimum reached, the proof cannot close any more",
         {false, 10628.0, 10628.0, none, false},
         "target reached",
         false},
        {"known optimum reached and proven",
         {false, 10628.0, 10628.0, 10628.0, false},
         "proven optimal",
         false},
        {"known optimum not reached", {false, 10628.0, 10700.0, none, true}, std::nullopt, false},
        {"explicit target reached while proving",
         {true, 15000.0, 14000.0, none, true},
         "target reached",
         false},
        {"explicit target: a proof does not end the run",
         {true, 1.0, 10628.0, 10628.0, false},
         std::nullopt,
         false},
        {"--target none: a proof does not end the run",
         {true, none, 10628.0, 10628.0, false},
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EndReason(c.facts), c.reason) << c.what;
        EXPECT_EQ(AwaitsProof(c.facts), c.awaits) << c.what;
    }
}

// run.json's endReason and the summary name the signal; Ctrl-C and anything else is an interrupt.
TEST(EndRule, AStopSaysWhichSignalEndedTheRun) {
    EXPECT_EQ(StopReason(SIGTERM), "stopped by SIGTERM");
    EXPECT_EQ(StopReason(SIGHUP), "stopped by SIGHUP (terminal closed)");
    EXPECT_EQ(StopReason(SIGQUIT), "stopped by SIGQUIT");
    EXPECT_EQ(StopReason(SIGINT), "interrupted");
}

TEST(EndRule, FarMoreWorkersThanProcessorsAreWarnedOf) {
    struct Case {
        int workers, processors;
        bool warned;
    };
    const Case cases[] = {
        {8, 2, false}, {9, 2, true}, {40, 2, true}, {200, 64, false}, {1, 0, false}};
    for (const Case& c : cases) {
        const std::optional<std::string> warning = CrowdingWarning(c.workers, c.processors);
        EXPECT_EQ(warning.has_value(), c.warned) << c.workers << " on " << c.processors;
    }
    EXPECT_EQ(CrowdingWarning(40, 2).value_or(""),
              "40 workers on 2 processors (more than 4 per processor): they start and report "
              "slowly, and a short run may find nothing; fewer workers search faster");
}

TEST(EndRule, TheSummarySaysWhyNoTourWasFoundOrWhyTheRunEndedAtOnce) {
    struct Case {
        const char* what;
        EndNoteFacts facts;
        std::string note;
    };
    const Case cases[] = {
        {"a tour, reports: nothing to add", {true, "time limit", 30, 2, 2, 3, 0.1}, ""},
        {"crowded, no report",
         {false, "time limit", 0, 40, 2, 3, 0.02},
         "  no tour was found: too many workers for the processors (40 workers on 2 processors), "
         "or too short a time for a first report (--time 3); try fewer workers or a longer "
         "--time\n"},
        {"the hosts' setup took most of the time",
         {false, "time limit", 0, 2, 4, 1.5, 1.2},
         "  no tour was found: too short a time for a first report (--time 1.5, of which setting "
         "up the hosts took 1.2 s); try fewer workers or a longer --time\n"},
        {"crowded, reports without a tour",
         {false, "time limit", 8, 200, 2, 3, 0},
         "  no tour was found: too many workers for the processors (200 workers on 2 "
         "processors); try fewer workers or a longer --time\n"},
        {"proven before any report",
         {true, "proven optimal", 0, 1, 2, 30, 0},
         "  proven optimal before any worker reported: the proof closed first; to watch the "
         "workers search, add --target none\n"},
        {"proven after reports", {true, "proven optimal", 12, 1, 2, 30, 0}, ""},
        {"target reached before any report", {true, "target reached", 0, 1, 2, 30, 0}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EndNote(c.facts), c.note) << c.what;
}

}  // namespace
}  // namespace coordinator
