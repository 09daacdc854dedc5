// The real worker, spawned under a private daemon, exchanging with a parent
// played by this test: its reports, how it takes replies good and bad, and
// how it ends when its coordinator is gone.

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
#include <vector>

#include "exchange/Payload.h"
#include "exchange/wxPVM.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "search/Perm.h"
#include "tests/exchange/TestPayloads.h"
#include "tests/pvm/PrivateDaemon.h"

namespace {

constexpr const char* kWorker = TABU48_BINARY_DIR "/szukacz";
constexpr int kExitNoticeTag = 999;
// A period is a few thousand steps; a sanitized build takes several times longer.
constexpr int kReportTimeoutSeconds = 120;

// The optimal att48 tour as the worker writes tours: cities 1..47 after city 0.
// No search can beat it, so a best tour set to it stays.
wxArrayInt OptimalTour() {
    std::vector<int> cities = problem::ReadTour(TABU48_SOURCE_DIR "/instances/att48.opt.tour");
    std::rotate(cities.begin(), std::find(cities.begin(), cities.end(), 0), cities.end());
    wxArrayInt tour;
    for (size_t i = 1; i < cities.size(); ++i) tour.Add(cities[i]);
    return tour;
}

double Cost(const wxArrayInt& tour) { return Perm(tour).getCel(); }

// Farthest next city first: a tour far costlier than any the search stands
// on after a period, so its very next step beats it.
wxArrayInt CostlyTour() {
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

ProcStatus StatusOf(pid_t pid) {
    ProcStatus s;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmData:", 0) == 0) s.vmDataKiB = std::stol(line.substr(7));
        if (line.rfind("VmRSS:", 0) == 0) s.vmRssKiB = std::stol(line.substr(6));
    }
    return s;
}

// True while the process runs; a zombie has ended.
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

pid_t PidOf(int tid) {
    int n = 0;
    pvmtaskinfo* tasks = nullptr;
    if (pvm_tasks(0, &n, &tasks) < 0) return -1;
    for (int i = 0; i < n; ++i)
        if (tasks[i].ti_tid == tid) return tasks[i].ti_pid;
    return -1;
}

// Waits until the daemon holds no task but these; false after a minute.
bool OnlyTasks(std::vector<int> allowed) {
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

int SpawnWorker() {
    int tid = 0;
    if (pvm_spawn(const_cast<char*>(kWorker), nullptr, PvmTaskDefault, const_cast<char*>(""), 1,
                  &tid) != 1)
        return tid < 0 ? tid : -1;
    return tid;
}

void SendBytes(int tid, const std::string& bytes, int tag = 1) {
    ASSERT_EQ(
        wxPVM::Send(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), tid, tag), 0);
}

// Receives the worker's next report, checking the message layout on the way:
// tag 0, an int length, then exactly that many bytes of a well-formed payload.
::testing::AssertionResult NextReport(int worker, Payload& report) {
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

    PrivateDaemon daemon;
    int me = 0;
    int worker = 0;
};

}  // namespace

TEST_F(WorkerExchangeTest, ReportsOncePerPeriodWithTagZeroAndTheStatedLayout) {
    Payload report;
    ASSERT_TRUE(NextReport(worker, report));
    EXPECT_EQ(report.capacity, 4);
    EXPECT_LE(report.candidates.size(), 4u);
    for (size_t i = 1; i < report.candidates.size(); ++i)
        EXPECT_LE(Cost(report.candidates[i - 1].tour), Cost(report.candidates[i].tour))
            << "cheapest first";
    for (const Payload::Candidate& c : report.candidates) {
        EXPECT_GE(c.tabuLen, 3);
        EXPECT_LE(c.tabuLen, 20);
        EXPECT_LE(static_cast<int>(c.tabu.size()), c.tabuLen);
    }
    timeval second = {1, 0};
    EXPECT_EQ(pvm_trecv(worker, -1, &second), 0) << "a second report before the reply";
}

TEST_F(WorkerExchangeTest, RepliesAreAdoptedAsSent) {
    const wxArrayInt optimal = OptimalTour();
    Payload report;
    ASSERT_TRUE(NextReport(worker, report));

    // An echo of its own report.
    SendBytes(worker, Bytes(report));
    ASSERT_TRUE(NextReport(worker, report));
    EXPECT_EQ(report.capacity, 4);

    // Another capacity: the worker's own offers are bounded by it.
    Payload wider = report;
    wider.capacity = 9;
    SendBytes(worker, Bytes(wider));
    ASSERT_TRUE(NextReport(worker, report));
    EXPECT_EQ(report.capacity, 9);
    EXPECT_LE(report.candidates.size(), 9u);

    // Capacity 0: every offer is dropped, the next report is empty.
    SendBytes(worker, Bytes(SamplePayload(0, 0, 0, 0)));
    ASSERT_TRUE(NextReport(worker, report));
    EXPECT_EQ(report.capacity, 0);
    EXPECT_TRUE(report.candidates.empty());

    // A best tour no search beats stays as it came.
    Payload unbeatable = SamplePayload(6, 0, 0, 0);
    unbeatable.best = optimal;
    SendBytes(worker, Bytes(unbeatable), 77);
    ASSERT_TRUE(NextReport(worker, report));
    EXPECT_EQ(report.best, optimal);
    EXPECT_EQ(report.capacity, 6);

    // A candidate no offer beats keeps the head of the list with its own tabu
    // list, length included. The costly best tour makes the worker improve at
    // once, so no stagnation restart empties the list within the period.
    Payload crafted;
    crafted.capacity = 6;
    Payload::Candidate c;
    c.tour = optimal;
    c.tabuLen = 30;
    c.tabu = {Tour(5), Tour(6)};
    crafted.candidates.push_back(c);
    crafted.best = CostlyTour();
    SendBytes(worker, Bytes(crafted));
    ASSERT_TRUE(NextReport(worker, report));
    EXPECT_EQ(report.capacity, 6);
    ASSERT_FALSE(report.candidates.empty());
    EXPECT_TRUE(report.candidates[0] == c);
}

TEST_F(WorkerExchangeTest, ACostlierBestTourIsTakenAsTheBar) {
    // Its next improving step is measured against the received tour, so it
    // logs a "local min" no better than its own earlier best: something it
    // never does while it keeps its own.
    Payload report;
    ASSERT_TRUE(NextReport(worker, report));
    const double ownBest = Cost(report.best);
    Payload costly = report;
    costly.best = CostlyTour();
    ASSERT_GT(Cost(costly.best), ownBest * 1.5);
    const size_t before = workerLines().size();
    SendBytes(worker, Bytes(costly));
    ASSERT_TRUE(NextReport(worker, report));
    EXPECT_LT(Cost(report.best), Cost(costly.best));

    const std::string localMin = "local min = ";
    bool barWasTheReceivedTour = false;
    for (int i = 0; i < 200 && !barWasTheReceivedTour; ++i) {
        const std::string after = workerLines().substr(before);
        for (size_t at = after.find(localMin); at != std::string::npos;
             at = after.find(localMin, at + 1))
            if (std::strtod(after.c_str() + at + localMin.size(), nullptr) >= ownBest)
                barWasTheReceivedTour = true;
        if (!barWasTheReceivedTour) usleep(50000);
    }
    EXPECT_TRUE(barWasTheReceivedTour) << workerLines().substr(before);
}

TEST_F(WorkerExchangeTest, MalformedRepliesAreRefusedAndTheSearchGoesOn) {
    const wxArrayInt optimal = OptimalTour();
    Payload report;
    ASSERT_TRUE(NextReport(worker, report));
    Payload known = SamplePayload(6, 0, 0, 0);
    known.best = optimal;
    SendBytes(worker, Bytes(known));

    struct Bad {
        std::string what;
        std::function<void()> send;
    };
    std::vector<Bad> replies;
    for (const MalformedPayload& m : MalformedPayloads())
        replies.push_back({m.what, [this, m] { SendBytes(worker, m.bytes); }});
    for (int claimed : {-1, 300, 1000000})
        replies.push_back(
            {"length field " + std::to_string(claimed) + " over 8 bytes", [this, claimed] {
                 int length = claimed;
                 pvm_initsend(PvmDataDefault);
                 pvm_pkint(&length, 1, 1);
                 pvm_pkbyte(const_cast<char*>("abcdefgh"), 8, 1);
                 pvm_send(worker, 1);
             }});
    for (const Bad& bad : replies) {
        ASSERT_TRUE(NextReport(worker, report)) << "before " << bad.what;
        EXPECT_EQ(report.capacity, 6) << "before " << bad.what;
        EXPECT_EQ(report.best, optimal) << "before " << bad.what;
        bad.send();
    }
    ASSERT_TRUE(NextReport(worker, report));
    EXPECT_EQ(report.capacity, 6);
    EXPECT_EQ(report.best, optimal);
    EXPECT_TRUE(daemon.waitForLog("does not match the bytes it carries", std::chrono::seconds(10)));
    EXPECT_EQ(countInLog("refused"), replies.size()) << workerLines();
    EXPECT_EQ(countInLog("lost its coordinator"), 0u);
}

TEST_F(WorkerExchangeTest, HugeClaimsTakeNoMemoryUpFront) {
    const pid_t pid = PidOf(worker);
    ASSERT_GT(pid, 0);
    Payload report;
    ASSERT_TRUE(NextReport(worker, report));
    SendBytes(worker, Bytes(report));
    ASSERT_TRUE(NextReport(worker, report));
    const ProcStatus before = StatusOf(pid);

    // A length field of a gigabyte over eight bytes: refused, and the worker
    // goes on with its memory as it was.
    int claimed = 1000000000;
    pvm_initsend(PvmDataDefault);
    pvm_pkint(&claimed, 1, 1);
    pvm_pkbyte(const_cast<char*>("abcdefgh"), 8, 1);
    ASSERT_GE(pvm_send(worker, 1), 0);
    ASSERT_TRUE(NextReport(worker, report));
    const ProcStatus refused = StatusOf(pid);

    // Tabu lengths of a million on the candidates received: taken as they
    // are, with no room made for them. The candidates are the optimal tour,
    // so no offer of the worker's own pushes them out.
    Payload claim = SamplePayload(4, 3, kMostInRecord, 2);
    for (Payload::Candidate& c : claim.candidates) c.tour = OptimalTour();
    claim.best = CostlyTour();
    SendBytes(worker, Bytes(claim));
    ASSERT_TRUE(NextReport(worker, report));
    ASSERT_FALSE(report.candidates.empty());
    bool kept = false;
    for (const Payload::Candidate& c : report.candidates) kept = kept || c.tabuLen == kMostInRecord;
    EXPECT_TRUE(kept) << "the received candidates were not adopted";
    const ProcStatus after = StatusOf(pid);
#if defined(__SANITIZE_ADDRESS__)
    // A sanitized worker's allocator holds freed memory back and grows on its
    // own; its figures say nothing about these claims.
    (void)before, (void)refused, (void)after;
#else
    EXPECT_LT(refused.vmDataKiB - before.vmDataKiB, 64 * 1024) << "KiB of data segment grown";
    EXPECT_LT(after.vmDataKiB - before.vmDataKiB, 64 * 1024) << "KiB of data segment grown";
    EXPECT_LT(after.vmRssKiB, 64 * 1024) << "KiB resident";
#endif
}

namespace {

// Another task, forked before the parent joins, sends the worker what looks
// like a reply with capacity 9 as soon as it is told the worker's id.
class WithAnotherTask : public WorkerExchangeTest {
protected:
    void beforeJoin() override {
        other = std::make_unique<ForkedTask>([](ForkedTask& self) {
            int worker = 0;
            if (!self.get(worker, kReportTimeoutSeconds)) return 100;
            if (pvm_mytid() < 0) return 101;
            Payload stray = SamplePayload(9, 0, 0, 0);
            stray.best = Tour(0);
            const std::string bytes = Bytes(stray);
            const int status = wxPVM::Send(const_cast<char*>(bytes.data()),
                                           static_cast<int>(bytes.size()), worker, 0);
            pvm_exit();
            return status == 0 ? 0 : 102;
        });
    }

    std::unique_ptr<ForkedTask> other;
};

}  // namespace

TEST_F(WithAnotherTask, AMessageFromAnotherTaskIsNotTheReply) {
    Payload report;
    ASSERT_TRUE(NextReport(worker, report));
    ASSERT_TRUE(other->put(worker));
    ASSERT_EQ(other->wait(), 0) << "the other task could not send";
    // Its message went through the daemon before its exit did: once the daemon has let it go, the
    // message is on its way to the worker ahead of the parent's reply.
    ASSERT_TRUE(OnlyTasks({pvm_mytid(), worker})) << "the other task is still in the machine";

    Payload reply = report;
    reply.capacity = 5;
    SendBytes(worker, Bytes(reply));
    ASSERT_TRUE(NextReport(worker, report));
    EXPECT_EQ(report.capacity, 5) << "the other task's message was taken as the reply";
    SendBytes(worker, Bytes(report));
    ASSERT_TRUE(NextReport(worker, report));
    EXPECT_EQ(report.capacity, 5) << "the other task's message was taken later";
}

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
    const pid_t pid = PidOf(worker);
    ASSERT_GT(pid, 0);
    ASSERT_GE(pvm_notify(PvmTaskExit, kExitNoticeTag, 1, &worker), 0);

    parent.kill();
    // A searching worker finds out at the end of its period; one waiting for
    // its reply at once, from the daemon's notice: it has no period to end.
    timeval timeout = {kReportTimeoutSeconds, 0};
    EXPECT_GT(pvm_trecv(-1, kExitNoticeTag, &timeout), 0) << "the worker outlived its parent";
    for (int i = 0; i < 100 && Running(pid); ++i) usleep(20000);
    EXPECT_FALSE(Running(pid));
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
