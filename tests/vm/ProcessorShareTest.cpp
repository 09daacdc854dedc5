/*
 * Checks the share of time a process spends running and the share it spends waiting for a
 * processor. The parsing functions get made-up /proc text with an exact answer, and the functions
 * that take a pid are then tried on this very process. Text that cannot be used must give no
 * value, not a share of 0.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "vm/ProcessorShare.h"

using coordinator::ProcessorShare;
using coordinator::ProcessorShareFromStat;
using coordinator::RunQueueShare;
using coordinator::RunQueueShareFromProc;

namespace {

// A /proc/<pid>/stat line with utime, stime and starttime (in ticks) where they belong.
std::string Stat(const std::string& comm, long utime, long stime, long start) {
    // These are fields 1 to 3, so the loop goes on at 4.
    std::string line = "4242 (" + comm + ") R";
    for (int field = 4; field <= 52; ++field) {
        line += " ";
        // Fields count from 1, as in the proc manual. The others hold 7, so reading a neighbouring
        // field gives a wrong share.
        if (field == 14)
            line += std::to_string(utime);
        else if (field == 15)
            line += std::to_string(stime);
        else if (field == 22)
            line += std::to_string(start);
        else
            line += "7";
    }
    return line;
}

TEST(ProcessorShare, ReadsTheTimesOfAStatLine) {
    struct Case {
        std::string stat;
        double uptime;
        std::optional<double> share;
    };
    const Case cases[] = {
        // 90 + 10 ticks of 100 per second = 1 s of processor over 1 s since the start at 10 s.
        {Stat("szukacz", 90, 10, 1000), 11.0, 1.0},
        {Stat("szukacz", 40, 5, 1000), 11.0, 0.45},
        {Stat("a) (b", 40, 5, 1000), 11.0, 0.45},           // a command name that holds ") ("
        {Stat("szukacz", 1, 1, 2000), 10.0, std::nullopt},  // started after "now"
        {"4242 (szukacz) R 1 2", 11.0, std::nullopt},       // cut short
        {"garbage", 11.0, std::nullopt},
        {Stat("szukacz", -1, 1, 1000), 11.0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto share = ProcessorShareFromStat(c.stat, c.uptime, 100);
        // A mismatch must end the test here, because the comparison below dereferences both
        // values.
        ASSERT_EQ(share.has_value(), c.share.has_value()) << c.stat;
        if (share) {
            EXPECT_NEAR(*share, *c.share, 1e-12) << c.stat;
        }
    }
    // With 0 ticks per second the times cannot be turned into seconds, so there is no share.
    EXPECT_FALSE(ProcessorShareFromStat(Stat("x", 1, 1, 1), 10, 0));
}

TEST(ProcessorShare, RunQueueShareFromSchedstat) {
    struct Case {
        std::string schedstat;
        std::optional<double> share;
    };
    // Started at 10 s, now 12 s: 2 s of wall time.
    const Case cases[] = {
        {"1000000000 500000000 42", 0.25}, {"0 0 0", 0.0},
        {"1000000000", std::nullopt},      {"", std::nullopt},
        {"x y z", std::nullopt},
    };
    for (const Case& c : cases) {
        // The second number is the time spent waiting, in nanoseconds: 0.5 s of 2 s is 0.25.
        // Taking the first number, the time on the processor, would give 0.5.
        const auto share =
            RunQueueShareFromProc(Stat("szukacz", 100, 0, 1000), c.schedstat, 12.0, 100);
        ASSERT_EQ(share.has_value(), c.share.has_value()) << c.schedstat;
        if (share) {
            EXPECT_NEAR(*share, *c.share, 1e-12) << c.schedstat;
        }
    }
    // The start time comes from the stat line, so a good schedstat alone is not enough.
    EXPECT_FALSE(RunQueueShareFromProc("garbage", "1 2 3", 12.0, 100));
}

TEST(ProcessorShare, OfThisProcessAfterBusyWork) {
    // Processor time is counted in coarse ticks, so the process has to stay busy for a while
    // before its share is surely above 0.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // volatile keeps the compiler from dropping the counting.
    volatile unsigned long spin = 0;
    while (std::chrono::steady_clock::now() < until) spin = spin + 1;
    const auto share = ProcessorShare(getpid());
    ASSERT_TRUE(share);
    EXPECT_GT(*share, 0.0);
    EXPECT_LE(*share, 1.5);
    EXPECT_FALSE(ProcessorShare(0));
    const auto waiting = RunQueueShare(getpid());
    ASSERT_TRUE(waiting);
    EXPECT_GE(*waiting, 0.0);
    // A thread cannot run and wait at the same moment, so the two shares together pass 1 only by
    // the coarseness of the clocks and the time between the readings.
    EXPECT_LE(*waiting + *share, 1.05);
}

}  // namespace
