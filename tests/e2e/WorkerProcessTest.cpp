// The worker program started on its own, with no virtual machine around it:
// it searches at once and writes each new best as a bare log line to standard
// error when it finds it. Without a parent task it leaves at its first
// exchange (status 3); should it ever keep running, the test ends it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kWorker = TABU48_BINARY_DIR "/szukacz";
constexpr int kLostCoordinatorStatus = 3;

bool IsLocalMinLine(const std::string& line) {
    const std::string prefix = "local min = ";
    if (line.compare(0, prefix.size(), prefix) != 0 || line.size() == prefix.size()) return false;
    for (size_t i = prefix.size(); i < line.size(); ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    return true;
}

struct Worker {
    pid_t pid = -1;
    int err = -1;  // read end of the worker's standard error
};

// Starts the worker with standard error on a pipe, in an empty PVM_TMP so
// that it cannot find a daemon, and with the built-in instance.
Worker Start(const std::string& pvmTmp, const char* seed = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        setenv("PVM_TMP", pvmTmp.c_str(), 1);
        setenv("PVM_ALLOW_ROOT", "yes", 1);
        unsetenv("TABU48_INSTANCE");
        if (seed)
            setenv("TABU48_SEED", seed, 1);
        else
            unsetenv("TABU48_SEED");
        execl(kWorker, kWorker, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

struct Ending {
    int status = -1;
    std::vector<std::string> lines;  // its standard error
};

// Runs the worker alone to its end: at its first exchange, for want of a
// daemon, or at once for a bad seed. Killed should it search for a minute.
Ending RunToEnd(const char* seed) {
    Ending end;
    char dir[] = "/tmp/szukacz-alone-XXXXXX";
    if (mkdtemp(dir) == nullptr) return end;
    const Worker w = Start(dir, seed);
    if (w.pid <= 0) return end;
    const auto start = std::chrono::steady_clock::now();
    std::string all;
    for (;;) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
            kill(w.pid, SIGKILL);
        pollfd p = {w.err, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(w.err, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(buf, static_cast<size_t>(n));
    }
    waitpid(w.pid, &end.status, 0);
    close(w.err);
    std::filesystem::remove_all(dir);
    for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1)
        end.lines.push_back(all.substr(at, nl - at));
    return end;
}

std::vector<std::string> LocalMinLines(const Ending& end) {
    std::vector<std::string> lines;
    for (const std::string& l : end.lines)
        if (IsLocalMinLine(l)) lines.push_back(l);
    return lines;
}

}  // namespace

TEST(WorkerProcess, ASeedFromTheEnvironmentFixesItsSearch) {
    const Ending first = RunToEnd("12345"), again = RunToEnd("12345"), other = RunToEnd("54321");
    for (const Ending* e : {&first, &again, &other})
        EXPECT_TRUE(WIFEXITED(e->status) && WEXITSTATUS(e->status) == kLostCoordinatorStatus)
            << "status " << e->status;
    EXPECT_GT(LocalMinLines(first).size(), 1u);
    EXPECT_EQ(LocalMinLines(first), LocalMinLines(again));
    EXPECT_NE(LocalMinLines(first), LocalMinLines(other));
}

TEST(WorkerProcess, AMalformedSeedIsOneLineAndStatus2) {
    for (const char* seed : {"", "-1", "+7", "12a", "4294967296", " 7", "7 ", "0x10"}) {
        const Ending end = RunToEnd(seed);
        EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 2)
            << '"' << seed << "\" status " << end.status;
        ASSERT_EQ(end.lines.size(), 1u) << '"' << seed << '"';
        EXPECT_NE(end.lines[0].find(std::string("TABU48_SEED=\"") + seed + "\""), std::string::npos)
            << end.lines[0];
    }
}

TEST(WorkerProcess, LogsEachNewBestToStandardErrorAsItGoes) {
    char dir[] = "/tmp/szukacz-alone-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const Worker w = Start(dir);
    ASSERT_GT(w.pid, 0);

    // Read standard error line by line until the first log line, then to the
    // end or for a while longer.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<std::string> lines;
    std::string partial;
    bool eof = false;
    double firstAfter = -1;
    while (!eof) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed > (firstAfter < 0 ? 30 : firstAfter + 2)) break;
        pollfd p = {w.err, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(w.err, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            eof = true;
            break;
        }
        partial.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = partial.find('\n')) != std::string::npos; partial.erase(0, nl + 1)) {
            lines.push_back(partial.substr(0, nl));
            if (firstAfter < 0 && IsLocalMinLine(lines.back()))
                firstAfter = std::chrono::duration<double>(Clock::now() - start).count();
        }
    }

    // At the end of its standard error the worker is on its way out.
    int status = 0;
    const bool running = waitpid(w.pid, &status, eof ? 0 : WNOHANG) == 0;
    if (running) {  // no exchange has ended it
        kill(w.pid, SIGKILL);
        waitpid(w.pid, &status, 0);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kLostCoordinatorStatus)
            << "status " << status;
    }
    close(w.err);
    std::filesystem::remove_all(dir);

    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    ASSERT_GE(firstAfter, 0) << "no \"local min = N\" line; standard error was:\n" << all;
    EXPECT_LT(firstAfter, 10) << "the first log line came late";

    // When the first exchange ended it, the log lines stand before anything
    // written there (the PVM library's complaints, the farewell): they left
    // when they were logged, not when the program flushed its log on the way out.
    size_t firstOther = lines.size(), lastLocalMin = 0, localMins = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (IsLocalMinLine(lines[i])) {
            lastLocalMin = i;
            ++localMins;
        } else if (firstOther == lines.size()) {
            firstOther = i;
        }
    }
    EXPECT_GT(localMins, 1u) << all;
    if (!running) {
        EXPECT_TRUE(firstOther == lines.size() || lastLocalMin < firstOther) << all;
    }
}
