// A stop that comes while tabu48 starts the daemon. The hostfile is a pipe, so that the daemon
// tabu48 starts waits for the test, reading it: the signal lands while the start is under way,
// every time, and the daemon comes up (or dies) only afterwards.

#include <fcntl.h>
#include <sys/stat.h>

#include "tests/e2e/Tabu48Fixture.h"

namespace e2e {
namespace {

struct StopCase {
    int signal;
    bool daemonDies;  // the daemon is killed before it comes up
    const char* reason;
};

class StopDuringStart : public Tabu48, public testing::WithParamInterface<StopCase> {
protected:
    // Hands text to the next reader of the pipe, once there is one.
    bool Feed(const std::string& pipe, const std::string& text) {
        int fd = -1;
        if (!Until([&] { return (fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 30))
            return false;
        const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        return written;
    }
    std::vector<int> Daemons() const { return Workers("pvmd"); }
};

TEST_P(StopDuringStart, IsHonouredAndLeavesNoDaemon) {
    const StopCase c = GetParam();
    const std::string hosts = dir_ + "/hosts";
    ASSERT_EQ(mkfifo(hosts.c_str(), 0600), 0);
    Start({"--hosts", hosts, "--time", "30", "--target", "none", "--out", out_});
    ASSERT_TRUE(Feed(hosts, "# this machine alone\n")) << "tabu48 never read its hostfile";
    // The daemon runs, but waits for its hostfile before it answers.
    ASSERT_TRUE(Until([&] { return !Daemons().empty(); }, 30)) << Describe(Wait(5));
    ASSERT_FALSE(DaemonFileLeft());
    kill(child_, c.signal);
    ASSERT_TRUE(Until([&] { return !HasSignal(child_, "ShdPnd", c.signal); }, 30));
    if (c.daemonDies) {
        for (const int pid : Daemons()) kill(pid, SIGKILL);
    } else {
        ASSERT_TRUE(Feed(hosts, "# this machine alone\n"));
    }
    const Outcome o = Wait(60);
    ASSERT_FALSE(o.timedOut) << Describe(o);
    EXPECT_FALSE(Has(o.err, "cannot start the daemon")) << Describe(o);
    const nlohmann::json j = RunJson();
    ASSERT_TRUE(j.is_object()) << Describe(o);
    EXPECT_EQ(j["endReason"], c.reason) << Describe(o);
    EXPECT_EQ(j["exitStatus"], o.status) << Describe(o);
    // As any stop: 0 with a tour, 5 without.
    EXPECT_EQ(o.status, j["best"].is_null() ? 5 : 0) << Describe(o);
    // The fixture checks that no daemon, daemon file or task is left.
}

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringStart,
                         testing::Values(StopCase{SIGINT, false, "interrupted"},
                                         StopCase{SIGTERM, false, "stopped by SIGTERM"},
                                         StopCase{SIGHUP, false,
                                                  "stopped by SIGHUP (terminal closed)"},
                                         StopCase{SIGTERM, true, "stopped by SIGTERM"}));

}  // namespace
}  // namespace e2e
