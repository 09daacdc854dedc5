#pragma once

// The real worker spawned under a private daemon, with a parent played by the test: what the
// tests of its exchange and of its end share.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/mstream.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "exchange/Payload.h"
#include "exchange/wxPVM.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "search/Perm.h"
#include "tests/exchange/TestPayloads.h"
#include "tests/pvm/PrivateDaemon.h"

namespace worker_exchange {

constexpr const char* kWorker = TABU48_BINARY_DIR "/szukacz";
constexpr int kExitNoticeTag = 999;
// A period is a few thousand steps; a sanitized build takes several times longer.
constexpr int kReportTimeoutSeconds = 120;

// The optimal att48 tour as the worker writes tours: cities 1..47 after city 0.
// No search can beat it, so a best tour set to it stays.
inline wxArrayInt OptimalTour() {
    std::vector<int> cities = problem::ReadTour(TABU48_SOURCE_DIR "/instances/att48.opt.tour");
    std::rotate(cities.begin(), std::find(cities.begin(), cities.end(), 0), cities.end());
    wxArrayInt tour;
    for (size_t i = 1; i < cities.size(); ++i) tour.Add(cities[i]);
    return tour;
}

inline double Cost(const wxArrayInt& tour) { return Perm(tour).getCel(); }

// Farthest next city first: a tour far costlier than any the search stands
// on after a period, so its very next step beats it.
inline wxArrayInt CostlyTour() {
    wxArrayInt tour;
    bool used[48] = {true};
    int at = 0;
    for (int n = 0; n < 47; ++n) {
        int far = -1;
        for (int c = 1; c < 48; ++c)
            if (!used[c] && (far < 0 || Odleglosc[at * 48 + c] > Odleglosc[at * 48 + far])) far = c;
        used[far] = true;
        tour.Add(far);
        at = far;
    }
    return tour;
}

struct ProcStatus {
    long vmDataKiB = -1;
    long vmRssKiB = -1;
};

inline ProcStatus StatusOf(pid_t pid) {
    ProcStatus s;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmData:", 0) == 0) s.vmDataKiB = std::stol(line.substr(7));
        if (line.rfind("VmRSS:", 0) == 0) s.vmRssKiB = std::stol(line.substr(6));
    }
    return s;
}

// Waits until the daemon holds no task but these; false after a minute.
inline bool OnlyTasks(std::vector<int> allowed) {
    for (int tries = 0; tries < 6000; ++tries) {
        int n = 0;
        pvmtaskinfo* tasks = nullptr;
        if (pvm_tasks(0, &n, &tasks) < 0) return false;
        bool others = false;
        for (int i = 0; i < n; ++i)
            others |= std::find(allowed.begin(), allowed.end(), tasks[i].ti_tid) == allowed.end();
        if (!others) return true;
        usleep(10000);
    }
    return false;
}

inline int SpawnWorker() {
    int tid = 0;
    if (pvm_spawn(const_cast<char*>(kWorker), nullptr, PvmTaskDefault, const_cast<char*>(""), 1,
                  &tid) != 1)
        return tid < 0 ? tid : -1;
    return tid;
}

inline void SendBytes(int tid, const std::string& bytes, int tag = 1) {
    ASSERT_EQ(
        wxPVM::Send(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), tid, tag), 0);
}

// Receives the worker's next report, checking the message layout on the way:
// tag 0, an int length, then exactly that many bytes of a well-formed payload.
inline ::testing::AssertionResult NextReport(int worker, Payload& report) {
    timeval timeout = {kReportTimeoutSeconds, 0};
    const int b = pvm_trecv(worker, -1, &timeout);
    if (b == 0) return ::testing::AssertionFailure() << "no report within the time-out";
    if (b < 0) return ::testing::AssertionFailure() << "receive failed: " << b;
    int bytes = 0, tag = -1, src = 0;
    pvm_bufinfo(b, &bytes, &tag, &src);
    if (tag != 0) return ::testing::AssertionFailure() << "report tag " << tag;
    int len = -1;
    if (pvm_upkint(&len, 1, 1) < 0) return ::testing::AssertionFailure() << "no length field";
    // The default encoding pads the bytes to a multiple of 4.
    if (len < 0 || bytes != 4 + (len + 3) / 4 * 4)
        return ::testing::AssertionFailure() << "length " << len << " in a message of " << bytes;
    std::string payload(len, '\0');
    if (len > 0 && pvm_upkbyte(&payload[0], len, 1) < 0)
        return ::testing::AssertionFailure() << "the bytes do not unpack";
    wxString error;
    if (!DecodePayload(payload.data(), payload.size(), report, error))
        return ::testing::AssertionFailure() << "faulty report: " << error;
    return ::testing::AssertionSuccess();
}

// A process forked before this one joins the daemon, to be a task of its own
// (a stand-in parent, another sender). It and this process pass ints through
// two pipes; it ends with body's result as its exit status, or when this
// process goes away.
class ForkedTask {
public:
    explicit ForkedTask(std::function<int(ForkedTask&)> body) {
        if (pipe(down) != 0 || pipe(up) != 0) return;
        pid = fork();
        if (pid == 0) {
            child = true;
            close(down[1]);
            close(up[0]);
            _exit(body(*this));
        }
        close(down[0]);
        close(up[1]);
    }
    ~ForkedTask() {
        if (pid > 0 && !child) kill();
        close(child ? down[0] : down[1]);
        close(child ? up[1] : up[0]);
    }
    ForkedTask(const ForkedTask&) = delete;
    ForkedTask& operator=(const ForkedTask&) = delete;

    bool put(int v) { return write(child ? up[1] : down[1], &v, sizeof v) == sizeof v; }
    bool get(int& v, int timeoutSeconds) {
        pollfd p = {child ? down[0] : up[0], POLLIN, 0};
        if (poll(&p, 1, timeoutSeconds * 1000) != 1) return false;
        return read(p.fd, &v, sizeof v) == sizeof v;
    }
    // Its exit status; -1 when it did not exit normally.
    int wait() {
        if (pid <= 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void kill() {
        if (pid <= 0) return;  // never kill(-1, ...): that is every process
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    int down[2] = {-1, -1};  // this process to the child
    int up[2] = {-1, -1};    // the child to this process
    pid_t pid = -1;
    bool child = false;
};

// A parent task played by this process, with the worker it spawned.
class WorkerExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Init();
        ASSERT_TRUE(daemon.ok()) << daemon.error();
        beforeJoin();
        me = daemon.join();
        ASSERT_GT(me, 0);
        worker = SpawnWorker();
        ASSERT_GT(worker, 0) << "cannot spawn " << kWorker;
    }

    // Where processes that are to be tasks of their own are forked.
    virtual void beforeJoin() {}

    std::string workerLines() const {
        // The daemon's log prefixes every line of a task's output with its id.
        const std::string prefix = wxString::Format("[t%x] ", worker).ToStdString();
        std::string lines, line;
        std::istringstream in(daemon.log());
        while (std::getline(in, line))
            if (line.find(prefix) != std::string::npos) lines += line + "\n";
        return lines;
    }

    size_t countInLog(const std::string& text) const {
        const std::string lines = workerLines();
        size_t n = 0;
        for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1))
            ++n;
        return n;
    }

    // The daemon writes a task's output to its log when it gets to it, so a line the worker wrote
    // before its last report may land after it: waits up to timeout for the count to reach n.
    size_t waitForCountInLog(const std::string& text, size_t n,
                             std::chrono::milliseconds timeout) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        size_t found = countInLog(text);
        while (found < n && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            found = countInLog(text);
        }
        return found;
    }

    PrivateDaemon daemon;
    int me = 0;
    int worker = 0;
};

}  // namespace worker_exchange
