/*
 * Checks how the daemon's address file and the socket files of tasks are found, read and removed
 * in a PVM temporary folder. The tests write files named after process ids, call the cleaning
 * functions and look at what is left. Whether a file may go hangs on whose pid its name carries
 * and whether that process still runs, so the tests use this process as the live one and
 * EndedPid() as the dead one.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/vm/PrivatePvmTmp.h"
#include "vm/DaemonFiles.h"

namespace fs = std::filesystem;
using namespace coordinator;

namespace {

class DaemonFilesTest : public vm_test::PrivatePvmTmp {};

TEST_F(DaemonFilesTest, TheDaemonFileLivesInPvmTmp) {
    EXPECT_EQ(PvmTmp(), dir_);
    EXPECT_EQ(DaemonFile(), dir_ + "/pvmd." + std::to_string(getuid()));
    EXPECT_EQ(DaemonAddress(), "") << "no file";
    EXPECT_EQ(DaemonPid(), 0);
}

TEST_F(DaemonFilesTest, ADaemonPidIsOnlyTakenFromARunningPvmd) {
    // This test's own process is running, but it is no pvmd.
    Write(DaemonFile(), dir_ + "/pvmtmp" + std::to_string(getpid()) + ".0\n");
    // The address comes back without the newline that ends the line in the file.
    EXPECT_EQ(DaemonAddress(), dir_ + "/pvmtmp" + std::to_string(getpid()) + ".0");
    EXPECT_EQ(DaemonPid(), 0);
    Write(DaemonFile(), "garbage\n");
    EXPECT_EQ(DaemonPid(), 0);
}

TEST_F(DaemonFilesTest, TaskFilesOfOneProcessAreRemovedAndNoOthers) {
    // Pid 12345 is padded to six digits in the name. The file of 112345 ends in the same five
    // digits, so a match on the unpadded number would take it too.
    Write(dir_ + "/pvmtmp012345.1", "");
    Write(dir_ + "/pvmtmp012345.2", "");
    Write(dir_ + "/pvmtmp112345.1", "");
    RemoveTaskFiles(12345);
    EXPECT_FALSE(fs::exists(dir_ + "/pvmtmp012345.1"));
    EXPECT_FALSE(fs::exists(dir_ + "/pvmtmp012345.2"));
    EXPECT_TRUE(fs::exists(dir_ + "/pvmtmp112345.1"));
    RemoveTaskFiles(0);  // nothing known: nothing removed
    EXPECT_TRUE(fs::exists(dir_ + "/pvmtmp112345.1"));
}

TEST_F(DaemonFilesTest, TheFilesOfEndedTasksGoAndThoseOfRunningOnesStay) {
    const std::string ended = dir_ + "/pvmtmp" + std::to_string(EndedPid()) + ".1";
    const std::string running = dir_ + "/pvmtmp" + std::to_string(getpid()) + ".0";
    const std::string other = dir_ + "/pvml.0";
    for (const std::string& path : {ended, running, other}) Write(path, "");
    // No pid is passed here: the owner has to be worked out from each file's name.
    RemoveFilesOfEndedTasks();
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other)) << "the daemon's log is no task's";
}

TEST_F(DaemonFilesTest, RunningTellsALiveProcessFromAnEndedOne) {
    EXPECT_TRUE(IsRunning(getpid()));
    EXPECT_FALSE(IsRunning(EndedPid()));
}

TEST_F(DaemonFilesTest, TheFilesOfADeadDaemonOfOursAreCleared) {
    const int dead = EndedPid();
    const std::string socket = dir_ + "/pvmtmp" + std::to_string(dead) + ".0";
    Write(socket, "");
    Write(DaemonFile(), socket + "\n");
    ClearDeadDaemonFiles(dead);
    EXPECT_FALSE(fs::exists(DaemonFile()));
    EXPECT_FALSE(fs::exists(socket));
}

TEST_F(DaemonFilesTest, TheFilesOfAnotherDaemonOrALiveOneStay) {
    const int dead = EndedPid();
    const std::string socket = dir_ + "/pvmtmp" + std::to_string(dead) + ".0";
    Write(socket, "");
    Write(DaemonFile(), socket + "\n");
    // The daemon in the address file is dead here as well, so the pid that does not match is all
    // that keeps its files.
    ClearDeadDaemonFiles(dead + 1);  // not the daemon this program started
    EXPECT_TRUE(fs::exists(DaemonFile()));
    EXPECT_TRUE(fs::exists(socket));
    // Alive (this process stands in): waited for a second, then left alone.
    const std::string live = dir_ + "/pvmtmp" + std::to_string(getpid()) + ".0";
    // The address file now names the very pid passed below, so that being alive is the one reason
    // left to keep it.
    Write(DaemonFile(), live + "\n");
    ClearDeadDaemonFiles(getpid());
    EXPECT_TRUE(fs::exists(DaemonFile()));
}

}  // namespace
