#pragma once

// The fixture of the coordinator's end-to-end tests: a private daemon of its
// own, the programs run as a user runs them, and helpers to read what they
// leave.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/zstream.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "flight/Seeds.h"
#include "problem/Tsplib.h"

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The flight record's bytes as written, and a record of such bytes.
inline std::string Unzip(const std::string& path) {
    const std::string packed = ReadText(path);
    wxMemoryInputStream raw(packed.data(), packed.size());
    wxZlibInputStream zip(raw, wxZLIB_GZIP);
    std::string bytes;
    char chunk[4096];
    for (;;) {
        zip.Read(chunk, sizeof chunk);
        if (zip.LastRead() == 0) break;
        bytes.append(chunk, zip.LastRead());
    }
    return bytes;
}

inline void Zip(const std::string& bytes, const std::string& path) {
    wxFileOutputStream file(path);
    wxZlibOutputStream zip(file, -1, wxZLIB_GZIP);
    zip.Write(bytes.data(), bytes.size());
    zip.Close();
}

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    bool timedOut = false;
    std::string out, err;
};

class Tabu48 : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tabu48-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        pvmTmp_ = dir_ + "/pvm";
        out_ = dir_ + "/out";
        fs::create_directory(pvmTmp_);
        env_ = {"PVM_TMP=" + pvmTmp_, "PVM_ROOT=/usr/lib/pvm3", "HOME=" + dir_,
                "PATH=/usr/local/bin:/usr/bin:/bin"};
        if (geteuid() == 0) env_.push_back("PVM_ALLOW_ROOT=yes");
    }

    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
            child_ = 0;
        }
        // Give a daemon halted at the very end a moment to finish leaving.
        const auto until = Clock::now() + std::chrono::seconds(3);
        while ((!Ours().empty() || DaemonFileLeft()) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<std::string> left = Ours();
        EXPECT_TRUE(left.empty()) << "left running: " << Join(left);
        EXPECT_FALSE(DaemonFileLeft()) << "left behind: " << DaemonFile();
        for (int pid : OurPids()) kill(pid, SIGKILL);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string DaemonFile() const { return pvmTmp_ + "/pvmd." + std::to_string(getuid()); }
    bool DaemonFileLeft() const { return fs::exists(DaemonFile()); }

    // Live processes whose environment holds our PVM_TMP: tabu48, its daemon and the workers.
    std::vector<int> OurPids() const {
        std::vector<int> pids;
        const std::string mark = "PVM_TMP=" + pvmTmp_;
        DIR* proc = opendir("/proc");
        if (proc == nullptr) return pids;
        while (dirent* entry = readdir(proc)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0 || pid == getpid()) continue;
            const std::string base = "/proc/" + std::to_string(pid);
            const std::string stat = ReadText(base + "/stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
                continue;
            std::string environ = ReadText(base + "/environ");
            for (char& c : environ) c = c == '\0' ? '\n' : c;
            if (Has("\n" + environ, "\n" + mark + "\n")) pids.push_back(pid);
        }
        closedir(proc);
        return pids;
    }
    std::vector<std::string> Ours() const {
        std::vector<std::string> names;
        for (int pid : OurPids()) {
            std::string comm = ReadText("/proc/" + std::to_string(pid) + "/comm");
            if (!comm.empty() && comm.back() == '\n') comm.pop_back();
            names.push_back(comm + " (" + std::to_string(pid) + ")");
        }
        return names;
    }
    std::vector<int> Workers(const std::string& comm = "szukacz") const {
        std::vector<int> pids;
        for (int pid : OurPids()) {
            if (ReadText("/proc/" + std::to_string(pid) + "/comm") == comm + "\n")
                pids.push_back(pid);
        }
        return pids;
    }
    static std::string Join(const std::vector<std::string>& items) {
        std::string text;
        for (const std::string& item : items) text += item + " ";
        return text;
    }

    // Starts a program with our environment; its output goes to files in our folder (stdout and
    // stderr, with `suffix` added to tell a second program's apart). closed, when not -1, is a
    // standard descriptor left closed, as `program >&-` starts it.
    int Spawn(const std::string& program, const std::vector<std::string>& args, int closed = -1,
              const std::string& suffix = "") {
        std::vector<std::string> argvText = {program};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (std::string& a : argvText) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = env_;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string outPath = dir_ + "/stdout" + suffix, errPath = dir_ + "/stderr" + suffix;
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (closed >= 0) close(closed);
            chdir(dir_.c_str());
            // A test runner may ignore SIGINT; tabu48 must see it as a terminal would send it.
            signal(SIGINT, SIG_DFL);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }

    void Start(const std::vector<std::string>& args) {
        child_ = Spawn(TABU48_BINARY_DIR "/tabu48", args);
    }

    Outcome Wait(double seconds) {
        Outcome outcome;
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(child_, &status, WNOHANG);
            if (done == child_) break;
            if (Clock::now() > until) {
                outcome.timedOut = true;
                kill(child_, SIGKILL);
                waitpid(child_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        child_ = 0;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = ReadText(dir_ + "/stdout");
        outcome.err = ReadText(dir_ + "/stderr");
        return outcome;
    }

    Outcome Run(const std::vector<std::string>& args, double seconds = 90) {
        Start(args);
        return Wait(seconds);
    }

    // Whether the signal is in the process's mask of that name in /proc/<pid>/status ("SigIgn":
    // ignored, "ShdPnd": pending for the process).
    static bool HasSignal(int pid, const char* mask, int signal) {
        const std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
        const std::string field = "\n" + std::string(mask) + ":\t";
        const auto at = status.find(field);
        if (at == std::string::npos) return false;
        const unsigned long long bits =
            std::stoull(status.substr(at + field.size(), 16), nullptr, 16);
        return (bits >> (signal - 1)) & 1u;
    }

    // Waits until the condition holds; false on time-out.
    template <typename F>
    static bool Until(F condition, double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    nlohmann::json RunJson() const {
        const std::string text = ReadText(out_ + "/run.json");
        return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    }

    void ExpectAllOutputs() const {
        for (const char* name : {"best.tour", "run.json", "convergence.csv", "tour.svg",
                                 "convergence.svg", "workers.log"})
            EXPECT_TRUE(fs::exists(out_ + "/" + name)) << name;
    }

    std::string dir_, pvmTmp_, out_;
    std::vector<std::string> env_;
    pid_t child_ = 0;
};

inline std::string Describe(const Outcome& o) {
    return "status " + std::to_string(o.status) + (o.timedOut ? " (timed out)" : "") +
           "\n--- stdout\n" + o.out + "--- stderr\n" + o.err;
}

}  // namespace e2e
