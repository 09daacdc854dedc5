#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/vm/PrivatePvmTmp.h"
#include "vm/DaemonFiles.h"
#include "vm/DaemonMarker.h"
#include "vm/DeadRuns.h"

namespace fs = std::filesystem;
using namespace coordinator;

namespace {

class DaemonMarkerTest : public vm_test::PrivatePvmTmp {};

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

}  // namespace
