// The real worker, spawned under a private daemon, exchanging with a parent
// played by this test: its reports, and how it takes replies good and bad.

#include "tests/e2e/WorkerExchangeFixture.h"

using namespace worker_exchange;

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
    EXPECT_EQ(waitForCountInLog("refused", replies.size(), std::chrono::seconds(10)),
              replies.size())
        << workerLines();
    EXPECT_EQ(countInLog("lost its coordinator"), 0u);
}

TEST_F(WorkerExchangeTest, HugeClaimsTakeNoMemoryUpFront) {
    const pid_t pid = PrivateDaemon::TaskPid(worker);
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
