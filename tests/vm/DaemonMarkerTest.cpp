#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/vm/PrivatePvmTmp.h"
#include "vm/DaemonFiles.h"
#include "vm/DaemonMarker.h"
#include "vm/DaemonStart.h"
#include "vm/DeadRuns.h"

namespace fs = std::filesystem;
using namespace coordinator;

namespace {

class DaemonMarkerTest : public vm_test::PrivatePvmTmp {
protected:
    void TearDown() override {
        if (daemon_ > 0) {
            kill(daemon_, SIGKILL);
            waitpid(daemon_, nullptr, 0);
        }
        PrivatePvmTmp::TearDown();
    }

    // A process that passes for a daemon (its name is pvmd) and keeps its files here; its address
    // file is written when announced.
    int StandInDaemon(bool announced) {
        const std::string program = dir_ + "/pvmd";
        fs::copy_file("/bin/sleep", program);
        fs::permissions(program, fs::perms::owner_all);
        daemon_ = fork();
        if (daemon_ == 0) {
            execl(program.c_str(), "pvmd", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Named pvmd once it has gone through exec.
        while (ReadText("/proc/" + std::to_string(daemon_) + "/comm") != "pvmd\n") usleep(1000);
        if (announced) Announce();
        return daemon_;
    }
    void Announce() { Write(DaemonFile(), dir_ + "/pvmtmp" + std::to_string(daemon_) + ".0\n"); }
    bool DaemonRunning() const { return daemon_ > 0 && IsRunning(daemon_); }

    static std::string ReadText(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    int daemon_ = -1;
};

TEST_F(DaemonMarkerTest, MarkersReadBackAndForeignTextIsNoMarker) {
    EXPECT_EQ(MarkerFile(), DaemonFile() + ".tabu48");
    EXPECT_FALSE(ReadMarker().has_value()) << "no file";
    ASSERT_TRUE(WriteMarker(DaemonMarker{321, {654, 987}}));
    const std::optional<DaemonMarker> read = ReadMarker();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->daemon, 321);
    EXPECT_EQ(read->runs, (std::vector<int>{654, 987}));
    EXPECT_FALSE(fs::exists(MarkerFile() + ".new"));
    RemoveMarker();
    EXPECT_FALSE(fs::exists(MarkerFile()));

    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"daemon 5\n", true},
        {"daemon 5\nrun 6\nrun 6\n", true},  // a run counted once
        {"", false},
        {"run 6\n", false},  // no daemon
        {"daemon -5\n", false},
        {"daemon 5\nrun\n", false},
        {"daemon 5\nowner 6\n", false},
        {"daemon 99999999999\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMarker(c.text).has_value(), c.valid) << c.text;
    EXPECT_EQ(ParseMarker("daemon 5\nrun 6\nrun 6\n")->runs, std::vector<int>{6});
}

TEST_F(DaemonMarkerTest, OnlyLiveTabu48ProcessesCountAsRuns) {
    // This test is alive but is not tabu48; an ended process is neither.
    const DaemonMarker marker{1, {getpid(), EndedPid()}};
    EXPECT_FALSE(IsTabu48Run(getpid()));
    EXPECT_TRUE(LiveRuns(marker, 0).empty());
}

TEST_F(DaemonMarkerTest, ChildrenAreFoundAndAwaited) {
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    const std::vector<int> children = ChildrenOf(getpid());
    EXPECT_NE(std::find(children.begin(), children.end(), child), children.end());
    EXPECT_EQ(AwaitEnd({child}, 0), std::vector<int>{child}) << "still running";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(AwaitEnd({child}, 5).empty());
}

TEST_F(DaemonMarkerTest, TheLockFileGoesWithTheLastMarker) {
    {
        DaemonLock lock;
        EXPECT_TRUE(lock.Held());
        EXPECT_TRUE(fs::exists(DaemonLock::Path()));
    }
    EXPECT_FALSE(fs::exists(DaemonLock::Path())) << "nothing of ours is left without a daemon";
    ASSERT_TRUE(WriteMarker(DaemonMarker{1, {}}));
    {
        DaemonLock lock;
        EXPECT_TRUE(lock.Held());
    }
    EXPECT_TRUE(fs::exists(DaemonLock::Path())) << "a marked daemon keeps its lock file";
}

TEST_F(DaemonMarkerTest, TheLeftoversOfADeadRunAndItsDeadDaemonAreCleared) {
    const int daemon = EndedPid(), run = EndedPid();
    const std::string socket = dir_ + "/pvmtmp" + std::to_string(daemon) + ".0";
    char runSocket[64];
    std::snprintf(runSocket, sizeof runSocket, "/pvmtmp%06d.1", run);
    Write(socket, "");
    Write(dir_ + runSocket, "");
    Write(DaemonFile(), socket + "\n");
    ASSERT_TRUE(WriteMarker(DaemonMarker{daemon, {run}}));
    const std::string line = ClearDaemonOfDeadRuns();
    EXPECT_NE(line.find("of a tabu48 run that is gone (pid " + std::to_string(run) + ")"),
              std::string::npos)
        << line;
    for (const std::string& gone : {DaemonFile(), socket, dir_ + runSocket, MarkerFile()})
        EXPECT_FALSE(fs::exists(gone)) << gone;
}

TEST_F(DaemonMarkerTest, AMarkerOfAnotherDaemonIsDroppedAndItsDaemonLeftAlone) {
    // The address file names a daemon other than the marker's: that one is the user's.
    const std::string socket = dir_ + "/pvmtmp" + std::to_string(getpid()) + ".0";
    Write(DaemonFile(), socket + "\n");
    ASSERT_TRUE(WriteMarker(DaemonMarker{EndedPid(), {EndedPid()}}));
    EXPECT_EQ(ClearDaemonOfDeadRuns(), "");
    EXPECT_FALSE(fs::exists(MarkerFile()));
    EXPECT_TRUE(fs::exists(DaemonFile()));
}

TEST_F(DaemonMarkerTest, AMarkerThatCannotBeTrustedIsTold) {
    EXPECT_EQ(MarkerProblem(), "") << "no marker";
    ASSERT_TRUE(WriteMarker(DaemonMarker{5, {6}}));
    EXPECT_EQ(MarkerProblem(), "") << "one of ours";
    const struct {
        const char* what;
        std::function<bool()> make;
        std::string says;
    } cases[] = {
        {"cut short", [&] { return Write(MarkerFile(), "daemon 5\nrun\n"), true; },
         "does not hold what tabu48 writes there"},
        {"a folder", [&] { return fs::create_directory(MarkerFile()); },
         "is not a plain file, not a marker of tabu48's"},
        {"a link",
         [&] { return symlink((dir_ + "/elsewhere").c_str(), MarkerFile().c_str()) == 0; },
         "is a symbolic link, not a marker of tabu48's"},
        // Only root can give a file away; elsewhere this case has nothing to show.
        {"another user's",
         [&] {
             return WriteMarker(DaemonMarker{5, {6}}) &&
                    chown(MarkerFile().c_str(), getuid() + 1, getgid()) == 0;
         },
         "belongs to uid " + std::to_string(getuid() + 1) + ", not to this user (uid " +
             std::to_string(getuid()) + ")"},
    };
    for (const auto& c : cases) {
        fs::remove_all(MarkerFile());
        if (!c.make()) continue;
        EXPECT_EQ(MarkerProblem(), c.says) << c.what;
        EXPECT_FALSE(ReadMarker()) << c.what;
    }
}

// The daemon a marker that cannot be trusted stands beside is left to the user, who is told.
TEST_F(DaemonMarkerTest, TheDaemonBesideAnUntrustedMarkerIsLeftRunningWithAWarning) {
    const int daemon = StandInDaemon(true);
    Write(MarkerFile(), "daemon " + std::to_string(daemon) + "\nrun " + std::to_string(EndedPid()) +
                            "\nsomething else\n");
    const std::string line = ClearDaemonOfDeadRuns([] { return std::vector<int>{}; });
    EXPECT_EQ(line, MarkerFile() + " does not hold what tabu48 writes there: the PVM daemon " +
                        std::to_string(daemon) + " (" + DaemonFile() +
                        ") is taken for one you started, joined and left running; if no run of " +
                        "yours is in it, halt it (pvm's halt) and remove " + MarkerFile());
    EXPECT_TRUE(DaemonRunning());
    EXPECT_TRUE(fs::exists(MarkerFile()));
    EXPECT_TRUE(fs::exists(DaemonFile()));
}

// A dead run's daemon that holds a task someone else started (the user's console, say) is left
// to it, marked, so that the last to leave ends it; without such a task it is ended.
TEST_F(DaemonMarkerTest, ADeadRunsDaemonIsEndedOnlyWhenNoOneElseIsInIt) {
    const int daemon = StandInDaemon(true);
    const int run = EndedPid();
    ASSERT_TRUE(WriteMarker(DaemonMarker{daemon, {run}}));
    const std::string kept = ClearDaemonOfDeadRuns([] { return std::vector<int>{0x40005}; });
    EXPECT_EQ(kept, "the PVM daemon " + std::to_string(daemon) + " (" + DaemonFile() +
                        ") of a tabu48 run that is gone (pid " + std::to_string(run) +
                        ") holds 1 task not started by tabu48 (t40005); left it running, and " +
                        "joining it");
    EXPECT_TRUE(DaemonRunning());
    ASSERT_TRUE(ReadMarker());
    EXPECT_EQ(ReadMarker()->daemon, daemon);

    const std::string ended = ClearDaemonOfDeadRuns([] { return std::vector<int>{}; });
    EXPECT_NE(ended.find("was still running; ended it"), std::string::npos) << ended;
    EXPECT_FALSE(DaemonRunning());
    EXPECT_FALSE(fs::exists(MarkerFile()));
}

TEST_F(DaemonMarkerTest, ADaemonWhoseStartWasCutShortIsAwaitedWhileItComesUp) {
    EXPECT_EQ(AwaitStartedDaemon(30), 0) << "nothing is coming up: no wait";
    const int daemon = StandInDaemon(false);
    const std::vector<int> starters = DaemonStarters();
    EXPECT_NE(std::find(starters.begin(), starters.end(), daemon), starters.end());
    // Announced while it is awaited, or before: either way it is the one that came up.
    std::thread announce([&] { Announce(); });
    EXPECT_EQ(AwaitStartedDaemon(30), daemon);
    announce.join();
    kill(daemon, SIGKILL);
    waitpid(daemon, nullptr, 0);
    daemon_ = -1;
    EXPECT_EQ(AwaitStartedDaemon(30), 0) << "the daemon died";
}

// A process in the middle of its exec is, for that moment, none of the starters: one look that
// finds none must not end the wait for a daemon that comes up right after.
TEST(AwaitStartedDaemon, OneLookThatFindsNoStarterDoesNotEndTheWait) {
    const auto none = [] { return std::vector<int>{}; };
    // No starter and no daemon on the first look; on the second the address file names it.
    int looks = 0;
    EXPECT_EQ(AwaitStartedDaemon(30, none, [&] { return looks++ == 1 ? 4242 : 0; }), 4242);
    looks = 0;
    EXPECT_EQ(AwaitStartedDaemon(30, none, [&] { return ++looks, 0; }), 0);
    EXPECT_EQ(looks, 2) << "two looks that find no starter end it";
}

// The launcher returns at once, leaving a copy of this program that becomes the daemon only a
// moment later: a stop in between must still wait for it.
TEST_F(DaemonMarkerTest, TheLaunchersCopyThatIsNotYetTheDaemonCountsAsAStarter) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t launcher = fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        const pid_t copy = fork();
        if (copy == 0) {
            close(ends[0]);
            close(ends[1]);
            pause();
            _exit(0);
        }
        (void)!write(ends[1], &copy, sizeof copy);
        _exit(0);
    }
    close(ends[1]);
    pid_t copy = -1;
    ASSERT_EQ(read(ends[0], &copy, sizeof copy), static_cast<ssize_t>(sizeof copy));
    close(ends[0]);
    waitpid(launcher, nullptr, 0);
    const std::vector<int> starters = DaemonStarters();
    kill(copy, SIGKILL);
    EXPECT_NE(std::find(starters.begin(), starters.end(), copy), starters.end());
}

// The daemon inherits the limit of open files it is started under, and closes every descriptor
// below it for each task it spawns: a high limit is lowered while it starts, a low one kept, and
// this process's own limit is what it was afterwards.
TEST(DaemonFileLimit, LowersAHighLimitWhileItLastsAndKeepsALowOne) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    struct Case {
        rlim_t soft, held;
    };
    std::vector<Case> cases = {{kDaemonFiles / 2, kDaemonFiles / 2}, {kDaemonFiles, kDaemonFiles}};
    if (before.rlim_max > kDaemonFiles) cases.push_back({before.rlim_max, kDaemonFiles});
    for (const Case& c : cases) {
        if (c.soft > before.rlim_max) continue;  // a hard limit below ours: not to be raised
        rlimit set = before;
        set.rlim_cur = c.soft;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &set), 0) << c.soft;
        {
            const DaemonFileLimit limit;
            rlimit now{};
            ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
            EXPECT_EQ(now.rlim_cur, c.held) << "from " << c.soft;
            EXPECT_EQ(now.rlim_max, before.rlim_max) << "from " << c.soft;
        }
        rlimit after{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
        EXPECT_EQ(after.rlim_cur, c.soft) << "restored";
    }
    setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
