#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/pvm/PrivateDaemon.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int Spawn(const char* program, char** args) {
    int tid = 0;
    const int n =
        pvm_spawn(const_cast<char*>(program), args, PvmTaskDefault, const_cast<char*>(""), 1, &tid);
    return n == 1 ? tid : (n < 0 ? n : tid);
}

}  // namespace

TEST(PrivateDaemon, HaltEndsDaemonAndTasksAndRemovesTheFolder) {
    PrivateDaemon daemon;
    ASSERT_TRUE(daemon.ok()) << daemon.error();
    const std::string folder = daemon.folder();
    const pid_t pvmd = daemon.pid();
    EXPECT_TRUE(Exists(folder + "/pvmd." + std::to_string(getuid())));
    ASSERT_GT(daemon.join(), 0);

    char* args[] = {const_cast<char*>("600"), nullptr};
    const int tid = Spawn("/bin/sleep", args);
    ASSERT_GT(tid, 0) << "spawn said " << tid;
    const pid_t sleeper = PrivateDaemon::TaskPid(tid);
    ASSERT_GT(sleeper, 0);
    ASSERT_TRUE(PrivateDaemon::Running(sleeper));

    daemon.halt();
    EXPECT_FALSE(PrivateDaemon::Running(pvmd));
    EXPECT_FALSE(Exists(folder));
    for (int i = 0; i < 100 && PrivateDaemon::Running(sleeper); ++i) usleep(20000);
    EXPECT_FALSE(PrivateDaemon::Running(sleeper)) << "the daemon's task outlived it";
    daemon.halt();  // a second halt does nothing
}

TEST(PrivateDaemon, DaemonsOfTwoProcessesKeepApart) {
    PrivateDaemon mine;
    ASSERT_TRUE(mine.ok()) << mine.error();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PrivateDaemon theirs;
        const bool apart = theirs.ok() && theirs.folder() != mine.folder() && theirs.join() > 0;
        theirs.halt();
        _exit(apart ? 0 : 1);
    }
    const int me = mine.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child's daemon did not start apart";
    EXPECT_GT(me, 0);
    int n = 0;
    pvmtaskinfo* tasks = nullptr;
    ASSERT_GE(pvm_tasks(0, &n, &tasks), 0);
    EXPECT_EQ(n, 1) << "only this process is a task of this daemon";
}

TEST(PrivateDaemon, OneAtATimeInAProcess) {
    PrivateDaemon first;
    ASSERT_TRUE(first.ok()) << first.error();
    PrivateDaemon second;
    EXPECT_FALSE(second.ok());
    EXPECT_NE(second.error().find("already"), std::string::npos) << second.error();
    EXPECT_GT(first.join(), 0) << "the second one spoilt nothing";
}

TEST(PrivateDaemon, OneProcessCanUseDaemonsOneAfterAnother) {
    for (int round = 0; round < 2; ++round) {
        PrivateDaemon daemon;
        ASSERT_TRUE(daemon.ok()) << daemon.error();
        const int me = daemon.join();
        ASSERT_GT(me, 0) << "round " << round;
        EXPECT_EQ(pvm_tidtohost(me), pvm_tidtohost(pvm_mytid()));
        int hosts = 0, archs = 0;
        pvmhostinfo* info = nullptr;
        ASSERT_GE(pvm_config(&hosts, &archs, &info), 0) << "round " << round;
        EXPECT_EQ(hosts, 1);
    }
}

TEST(PrivateDaemon, TasksOutputLandsInTheLog) {
    PrivateDaemon daemon;
    ASSERT_TRUE(daemon.ok()) << daemon.error();
    ASSERT_GT(daemon.join(), 0);
    char* args[] = {const_cast<char*>("-c"), const_cast<char*>("echo to-out; echo to-err >&2"),
                    nullptr};
    ASSERT_GT(Spawn("/bin/sh", args), 0);
    EXPECT_TRUE(daemon.waitForLog("to-out", std::chrono::seconds(10))) << daemon.log();
    EXPECT_TRUE(daemon.waitForLog("to-err", std::chrono::seconds(10))) << daemon.log();
}
