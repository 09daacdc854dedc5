// How the real worker ends when its coordinator is gone: under a parent that is killed, and
// started with no virtual machine at all.

#include "tests/e2e/WorkerExchangeFixture.h"

using namespace worker_exchange;

namespace {

// The worker under a stand-in parent, a task forked before this process
// joins, which this test then kills.
class LostParentTest : public ::testing::TestWithParam<bool> {
protected:
    PrivateDaemon daemon;
};

}  // namespace

TEST_P(LostParentTest, TheWorkerLeavesWithinSecondsWhenItsParentEnds) {
    const bool waitingForReply = GetParam();
    ASSERT_TRUE(daemon.ok()) << daemon.error();
    ForkedTask parent([waitingForReply](ForkedTask& self) {
        if (pvm_mytid() < 0) return 100;
        const int worker = SpawnWorker();
        if (worker <= 0) return 101;
        Payload report;
        if (waitingForReply && !NextReport(worker, report)) return 102;
        self.put(worker);
        pause();
        return 0;
    });
    ASSERT_GT(daemon.join(), 0);
    int worker = 0;
    ASSERT_TRUE(parent.get(worker, kReportTimeoutSeconds)) << "the stand-in parent did not start";
    const pid_t pid = PrivateDaemon::TaskPid(worker);
    ASSERT_GT(pid, 0);
    ASSERT_GE(pvm_notify(PvmTaskExit, kExitNoticeTag, 1, &worker), 0);

    parent.kill();
    // A searching worker finds out at the end of its period; one waiting for
    // its reply at once, from the daemon's notice: it has no period to end.
    timeval timeout = {kReportTimeoutSeconds, 0};
    EXPECT_GT(pvm_trecv(-1, kExitNoticeTag, &timeout), 0) << "the worker outlived its parent";
    for (int i = 0; i < 100 && PrivateDaemon::Running(pid); ++i) usleep(20000);
    EXPECT_FALSE(PrivateDaemon::Running(pid));
    const std::string line = wxString::Format("[t%x] ", worker).ToStdString();
    EXPECT_TRUE(daemon.waitForLog("lost its coordinator", std::chrono::seconds(10)))
        << daemon.log();
    const std::string log = daemon.log();
    const size_t at = log.find("lost its coordinator");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(log.rfind(line, at), std::string::npos) << "the line is the worker's own";
    EXPECT_EQ(log.find("lost its coordinator", at + 1), std::string::npos) << "one line only";
}

INSTANTIATE_TEST_SUITE_P(WhileItWaitsAndWhileItSearches, LostParentTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WaitingForItsReply" : "Searching";
                         });

namespace {

struct Outcome {
    int status = -1;  // exit status; -1 if it did not exit within the time
    std::string stderrText;
};

// Runs the worker as a plain child of this process, outside any spawn.
Outcome RunWorkerDirectly(const std::vector<std::pair<std::string, std::string>>& env) {
    char pattern[] = "/tmp/tabu48-worker-err-XXXXXX";
    const int fd = mkstemp(pattern);
    Outcome o;
    if (fd < 0) return o;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fd);
        unlink(pattern);
        return o;
    }
    if (pid == 0) {
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        dup2(fd, 2);
        execl(kWorker, "szukacz", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd);
    for (int i = 0; i < kReportTimeoutSeconds * 10; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        usleep(100000);
    }
    if (o.status < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::ifstream in(pattern);
    std::ostringstream text;
    text << in.rdbuf();
    o.stderrText = text.str();
    unlink(pattern);
    return o;
}

}  // namespace

TEST(WorkerWithoutCoordinator, LeavesWithStatus3AndOneLineSayingWhy) {
    PrivateDaemon daemon;
    ASSERT_TRUE(daemon.ok()) << daemon.error();
    char empty[] = "/tmp/tabu48-no-daemon-XXXXXX";
    ASSERT_NE(mkdtemp(empty), nullptr);
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        const char* says;
    } cases[] = {
        {"in the virtual machine, but not spawned", {}, "lost its coordinator: no parent task"},
        {"with no daemon to reach",
         {{"PVMSOCK", ""}, {"PVM_TMP", empty}},
         "lost its coordinator: cannot reach the local PVM daemon"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunWorkerDirectly(c.env);
        EXPECT_EQ(o.status, 3) << c.what << "\n" << o.stderrText;
        EXPECT_NE(o.stderrText.find(c.says), std::string::npos) << c.what << "\n" << o.stderrText;
        EXPECT_EQ(o.stderrText.find("libpvm"), std::string::npos)
            << c.what << ": the library's own lines as well\n"
            << o.stderrText;
    }
    rmdir(empty);
}
