#pragma once

// A PVM daemon of one test process's own. It keeps its files in a folder of
// its own (its PVM_TMP), so it never meets another daemon on the machine, and
// it is halted, with every task it started, when the object goes: at the end
// of the test, also after a failed assertion. Should the test process die
// instead, the kernel sends the daemon SIGTERM (parent-death signal) and it
// shuts its tasks down as well.
//
// Header only, so that benchmarks can use it without a library of their own.
//
//   PrivateDaemon daemon;                 // started, not yet joined
//   ASSERT_TRUE(daemon.ok()) << daemon.error();
//   ASSERT_GT(daemon.join(), 0);          // this process becomes a task
//
// One process runs one private daemon at a time: the PVM library settles on
// the first PVM_TMP it sees, so every daemon of a process uses the same folder
// path, made afresh for each and removed after it. Processes meant to be
// tasks of their own (a stand-in parent, another sender) are forked before
// join(): a process that has joined cannot hand its link on to a child.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// After <cstdio>: pvm3.h declares pvm_catchout only where FILE is known.
#include <pvm3.h>

class PrivateDaemon {
public:
    static constexpr const char* kRoot = "/usr/lib/pvm3";

    PrivateDaemon() { start(); }
    ~PrivateDaemon() { halt(); }
    PrivateDaemon(const PrivateDaemon&) = delete;
    PrivateDaemon& operator=(const PrivateDaemon&) = delete;

    bool ok() const { return pid_ > 0 && error_.empty(); }
    const std::string& error() const { return error_; }
    // The daemon's PVM_TMP: its address file, socket and log.
    const std::string& folder() const { return folder_; }
    pid_t pid() const { return pid_; }

    // The process id of a task of the virtual machine this process joined; -1 if there is none.
    static pid_t TaskPid(int tid) {
        int n = 0;
        pvmtaskinfo* tasks = nullptr;
        if (pvm_tasks(0, &n, &tasks) < 0) return -1;
        for (int i = 0; i < n; ++i)
            if (tasks[i].ti_tid == tid) return tasks[i].ti_pid;
        return -1;
    }

    // True while the process runs; a zombie has ended.
    static bool Running(pid_t process) {
        std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        const size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
    }

    // Makes this process a task of the daemon; its task id, or PVM's
    // negative code.
    int join() {
        if (!ok()) return PvmSysErr;
        pvm_setopt(PvmAutoErr, 0);
        const int tid = pvm_mytid();
        joined_ = tid > 0;
        return tid;
    }

    // The daemon's log. Whatever its tasks write to standard output and
    // standard error lands here too, one line each, after "[t<tid>] ".
    std::string log() const {
        std::ifstream in(folder_ + "/pvml." + std::to_string(getuid()));
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Waits up to timeout for text to appear in the log.
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (log().find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Stops the daemon and its tasks and removes the folder. Called by the
    // destructor; safe to call twice. This process leaves first, so that the
    // library forgets the daemon and a later PrivateDaemon can be joined; the
    // daemon, on SIGTERM, ends its tasks and removes its own files (what
    // pvm_halt would do, without leaving the library joined to a dead daemon).
    void halt() {
        if (joined_) {
            pvm_catchout(nullptr);  // else pvm_exit waits for the children's output
            pvm_exit();
            joined_ = false;
        }
        if (pid_ > 0) {
            // The daemon sends SIGTERM to every task it still counts, and it
            // may not have taken in this one's leaving yet.
            struct sigaction ignore = {}, old = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGTERM, &ignore, &old);
            kill(pid_, SIGTERM);
            if (!reap(std::chrono::seconds(5))) {
                kill(pid_, SIGKILL);
                reap(std::chrono::seconds(5));
            }
            sigaction(SIGTERM, &old, nullptr);
            pid_ = -1;
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
            folder_.clear();
            runningIn() = 0;
        }
    }

private:
    // The process that has a private daemon now, if any; a forked child
    // inherits the value but not the daemon.
    static pid_t& runningIn() {
        static pid_t p = 0;
        return p;
    }

    // This process's folder path: chosen once, made anew for every daemon.
    static std::string processFolder(std::string& error) {
        static pid_t owner = 0;
        static std::string path;
        if (owner != getpid()) {  // a forked child needs a folder of its own
            char pattern[] = "/tmp/tabu48-pvm-XXXXXX";
            if (mkdtemp(pattern) == nullptr) {
                error = "cannot make a folder for the daemon under /tmp";
                return "";
            }
            owner = getpid();
            path = pattern;
        } else if (mkdir(path.c_str(), 0700) != 0) {
            error = "cannot make the daemon's folder " + path;
            return "";
        }
        return path;
    }

    void start() {
        if (runningIn() == getpid()) {
            error_ = "this process runs a private daemon already";
            return;
        }
        folder_ = processFolder(error_);
        if (folder_.empty()) return;
        runningIn() = getpid();
        // Inherited by the daemon and by every task it spawns.
        setenv("PVM_ROOT", kRoot, 1);
        setenv("PVM_TMP", folder_.c_str(), 1);
        if (getuid() == 0) setenv("PVM_ALLOW_ROOT", "yes", 1);
        unsetenv("PVMSOCK");
        const std::string daemon = std::string(kRoot) + "/lib/pvmd";
        const std::string announce = folder_ + "/pvmd.out";
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) {
            error_ = "cannot fork to start " + daemon;
            return;
        }
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            if (!freopen("/dev/null", "r", stdin) || !freopen(announce.c_str(), "w", stdout))
                _exit(127);
            execl(daemon.c_str(), "pvmd", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The daemon prints the path of its socket once it is ready for tasks.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::ifstream in(announce);
            std::string line;
            if (std::getline(in, line) && !in.eof()) {
                setenv("PVMSOCK", line.c_str(), 1);
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                error_ = daemon + " ended before it was ready (" + describe(status) + "); log:\n" +
                         log();
                return;
            }
            if (std::chrono::steady_clock::now() > until) {
                error_ = daemon + " was not ready within 10 s; log:\n" + log();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool reap(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_ || r < 0) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    static std::string describe(int status) {
        if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
        return "unknown";
    }

    std::string folder_;
    std::string error_;
    pid_t pid_ = -1;
    bool joined_ = false;
};
