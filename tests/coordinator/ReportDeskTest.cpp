/*
 * Drives a report desk without a network: a recorded transport hands it encoded reports and keeps
 * its replies, while the desk's events land in fields of the fixture. The tests encode a reply
 * before the first Answer. The first report is merged before it is answered; later ones get the
 * bytes already prepared and wait for DigestWaiting, after which a stale reply has to be encoded
 * again. Further tests put an improver or a proof beside the desk, compare a flight record with
 * the traffic, and adopt a master's state.
 */
#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "coordinator/ImprovementThread.h"
#include "coordinator/InstalledMatrix.h"
#include "coordinator/ReportDesk.h"
#include "exchange/Payload.h"
#include "flight/FlightReader.h"
#include "output/Tour.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"

using namespace coordinator;
using coordinator_test::RandomOrder;

namespace {

std::vector<char> Bytes(const Payload& payload) {
    wxMemoryOutputStream stream;
    EncodePayload(payload, stream);
    std::vector<char> bytes(stream.GetSize());
    // An empty vector need not have storage to point to, so the copy is skipped when nothing was
    // encoded.
    if (!bytes.empty()) stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

Payload Decoded(const std::vector<char>& bytes) {
    Payload payload;
    wxString error;
    // A failed decode marks the test as failed but still returns, because the ASSERT macros cannot
    // be used in a function that returns a value.
    EXPECT_TRUE(DecodePayload(bytes.data(), bytes.size(), payload, error)) << error;
    return payload;
}

// Reports as they came off the wire, one per Answer, and the replies the desk sent.
class RecordedTransport : public ReportTransport {
public:
    struct Incoming {
        std::vector<char> bytes;
        bool whole = true;  // false: the message held no length
    };
    struct Sent {
        int tid;
        std::vector<char> bytes;
        size_t takenBefore;  // reports taken when it went out
    };

    void Queue(const std::vector<char>& bytes, bool whole = true) {
        incoming.push_back({bytes, whole});
    }
    int Reply(int tid, std::vector<char>& payload) override {
        // Copies the bytes although the reference would allow moving them out: the desk sends the
        // same prepared bytes to several workers. Storing the taken count here is what lets a test
        // tell whether a reply went out before or after its report was taken.
        sent.push_back({tid, payload, taken});
        return 0;
    }
    bool TakePayload(std::vector<char>& bytes, std::string& error) override {
        // A report must have been queued, as front() on an empty deque is undefined. One without a
        // length is removed and counted like the others, so it does not block the next.
        const Incoming next = incoming.front();
        incoming.pop_front();
        ++taken;
        if (!next.whole) {
            error = "the message holds no length";
            return false;
        }
        bytes = next.bytes;
        return true;
    }

    std::deque<Incoming> incoming;
    std::vector<Sent> sent;
    size_t taken = 0;
};

// att48 tours, cheapest first, and a desk whose events are written down.
class ReportDeskTest : public ::testing::Test {
protected:
    void SetUp() override {
        problem::Install(problem::BuiltinInstance());
        for (uint32_t seed = 1; seed <= 10; ++seed) pool_.push_back(RandomOrder(seed));
        // Sorting needs the matrix installed above, since TourCost reads it. The tests then name
        // tours by rank, an index from 0 to 9 in this list, and a lower rank is a cheaper tour.
        std::sort(pool_.begin(), pool_.end(), [](const wxArrayInt& a, const wxArrayInt& b) {
            return TourCost(a) < TourCost(b);
        });
    }

    // Improvement and proof are switched separately, and 0 seconds means no proof. With both off a
    // thread object still stands beside the desk, unlike the null that a test can pass to
    // MakeDeskBeside.
    ReportDesk MakeDesk(bool polish = false, double prove = 0) {
        ImprovementSettings settings;
        settings.improve = polish;
        settings.proveSeconds = prove;
        return MakeDeskBeside(
            std::make_unique<ImprovementThread>(SharedInstalledMatrix(), settings));
    }

    ReportDesk MakeDeskBeside(std::unique_ptr<ImprovementWork> improvement) {
        // The callbacks hold this, which is sound because each desk is a local of a test body and
        // is gone before the fixture.
        ReportDesk::Events events;
        events.taken = [this] { ++taken_; };
        events.read = [this](const ReportDesk::Read& read, const GlobalState&) {
            reads_.push_back(read);
        };
        events.made = [this](Origin origin, bool improved, const GlobalState&) {
            polished_.push_back(improved);
            origins_.push_back(origin);
        };
        events.proven = [this](const GlobalState&) { ++proven_; };
        return ReportDesk(4, std::move(improvement), clock_, events);
    }

    // The best and the candidates are set independently, so a report can name a best that is not
    // among its candidates. Ranks are not checked and must lie in the pool.
    Payload Report(int bestRank, std::vector<int> candidateRanks) const {
        Payload p;
        p.capacity = 4;
        for (const int rank : candidateRanks) {
            Payload::Candidate c;
            c.tour = pool_[rank];
            c.tabuLen = 2;
            p.candidates.push_back(c);
        }
        p.best = pool_[bestRank];
        return p;
    }

    bool IsBest(const GlobalState& state, int rank) const {
        // False while the state has no best. Passing both ends of both ranges makes equal compare
        // the lengths too.
        return state.best && std::equal(state.best->order.begin(), state.best->order.end(),
                                        pool_[rank].begin(), pool_[rank].end());
    }

    RunClock clock_;
    std::vector<wxArrayInt> pool_;
    int taken_ = 0;
    // One entry per report in the order the desk read them, faulty ones included. Entry 0 is the
    // first report, which Answer reads by itself.
    std::vector<ReportDesk::Read> reads_;
    // Grows together with origins_, so the same index in both speaks of the same made tour.
    std::vector<bool> polished_;
    std::vector<Origin> origins_;
    int proven_ = 0;
};

TEST_F(ReportDeskTest, TheFirstReportWaitsForItsMergeAndItsReplyCarriesItsTour) {
    ReportDesk desk = MakeDesk();
    // Prepared before anything is merged, so these bytes hold no tour. The checks below show that
    // the first worker is not sent them but a reply made after its own report was merged.
    desk.EncodeReply();
    RecordedTransport wire;
    wire.Queue(Bytes(Report(5, {5, 7})));
    desk.Answer(0x40002, wire);

    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(wire.sent[0].tid, 0x40002);
    EXPECT_EQ(wire.sent[0].takenBefore, 1u) << "the reply follows the merge of the report";
    const Payload reply = Decoded(wire.sent[0].bytes);
    EXPECT_TRUE(std::equal(reply.best.begin(), reply.best.end(), pool_[5].begin(), pool_[5].end()));
    EXPECT_EQ(taken_, 1);
    ASSERT_EQ(reads_.size(), 1u);
    EXPECT_TRUE(reads_[0].valid);
    EXPECT_TRUE(reads_[0].events.bestImproved);
    ASSERT_TRUE(reads_[0].ownBest);
    EXPECT_EQ(*reads_[0].ownBest, TourCost(pool_[5]));
    // Answer encoded the merged state itself, so the prepared bytes are already up to date.
    EXPECT_FALSE(desk.ReplyStale());
}

TEST_F(ReportDeskTest, LaterReportsAreAnsweredFromPreparedBytesBeforeTheyAreRead) {
    ReportDesk desk = MakeDesk();
    desk.EncodeReply();
    RecordedTransport wire;
    wire.Queue(Bytes(Report(6, {6})));
    desk.Answer(0x40002, wire);
    const std::vector<char> prepared = wire.sent.back().bytes;

    // Two workers report better tours in one go: both get the bytes prepared before either is
    // read, and neither report is read until both are answered.
    wire.Queue(Bytes(Report(3, {3})));
    wire.Queue(Bytes(Report(1, {1, 4})));
    desk.Answer(0x40003, wire);
    desk.Answer(0x40004, wire);
    ASSERT_EQ(wire.sent.size(), 3u);
    EXPECT_EQ(wire.sent[1].bytes, prepared);
    EXPECT_EQ(wire.sent[2].bytes, prepared);
    // The count of 1 is the very first report, so neither of the two new payloads had been taken
    // when this reply left.
    EXPECT_EQ(wire.sent[1].takenBefore, 1u) << "answered before its own payload was taken";
    EXPECT_EQ(reads_.size(), 1u);

    desk.DigestWaiting();
    ASSERT_EQ(reads_.size(), 3u);
    EXPECT_EQ(reads_[1].source, 0x40003);
    EXPECT_EQ(reads_[2].source, 0x40004);
    EXPECT_TRUE(IsBest(desk.State(), 1));
    EXPECT_TRUE(desk.ReplyStale());
    // Asks about a moment one second ahead instead of sleeping until the reply is overdue.
    EXPECT_TRUE(desk.ReplyOverdue(clock_.Elapsed() + 1));
    desk.EncodeReply();
    EXPECT_FALSE(desk.ReplyStale());

    wire.Queue(Bytes(Report(9, {9})));
    desk.Answer(0x40002, wire);
    // The worker reported tour 9 and gets tour 1 back, which shows that the bytes encoded after
    // the digest are now the ones sent.
    const Payload reply = Decoded(wire.sent.back().bytes);
    EXPECT_TRUE(std::equal(reply.best.begin(), reply.best.end(), pool_[1].begin(), pool_[1].end()));
}

TEST_F(ReportDeskTest, ToursHandedBackAreNoFindOfTheWorkersOwn) {
    ReportDesk desk = MakeDesk();
    desk.EncodeReply();
    RecordedTransport wire;
    wire.Queue(Bytes(Report(2, {2})));
    desk.Answer(0x40002, wire);
    // The second worker was sent tour 2; it reports it back beside a costlier tour of its own.
    wire.Queue(Bytes(Report(8, {8})));
    desk.Answer(0x40003, wire);
    wire.Queue(Bytes(Report(2, {2, 7})));
    desk.Answer(0x40003, wire);
    desk.DigestWaiting();
    ASSERT_EQ(reads_.size(), 3u);
    ASSERT_TRUE(reads_[2].ownBest);
    // Tour 2 is the cheaper of the two reported, but this worker's last reply carried it, so its
    // own best is tour 7.
    EXPECT_EQ(*reads_[2].ownBest, TourCost(pool_[7]));
    // Nothing of its own at all.
    wire.Queue(Bytes(Report(2, {2})));
    // This worker brought tour 2 in the first place, yet its reply carried the tour as well, so
    // repeating it is no new find.
    desk.Answer(0x40002, wire);
    desk.DigestWaiting();
    EXPECT_FALSE(reads_.back().ownBest);
}

TEST_F(ReportDeskTest, AFaultyReportIsAnsweredAndReadAsMalformed) {
    ReportDesk desk = MakeDesk();
    desk.EncodeReply();
    RecordedTransport wire;
    // A good report goes first, so that the faulty ones take the path of prepared replies and
    // there is a best they could spoil.
    wire.Queue(Bytes(Report(4, {4})));
    desk.Answer(0x40002, wire);
    // Tour 3 is cheaper than the merged tour 4, so if any of the faulty reports built from it were
    // merged, the best would change and the last check would fail.
    Payload bad = Report(3, {3});
    bad.best[0] = bad.best[1];  // a city twice
    const std::vector<char> whole = Bytes(Report(3, {3}));
    const std::vector<char> cut(whole.begin(), whole.begin() + 10);
    wire.Queue(Bytes(bad));
    wire.Queue(cut);
    wire.Queue({}, false);
    for (int i = 0; i < 3; ++i) desk.Answer(0x40003, wire);
    desk.DigestWaiting();
    // One good report and three faulty ones. A worker waits for its reply whatever it sent, so a
    // fault must not cost it the answer.
    EXPECT_EQ(wire.sent.size(), 4u) << "every report is answered";
    ASSERT_EQ(reads_.size(), 4u);
    for (size_t i = 1; i < reads_.size(); ++i) {
        EXPECT_FALSE(reads_[i].valid) << i;
        EXPECT_FALSE(reads_[i].error.empty()) << i;
    }
    EXPECT_EQ(reads_[3].error, "the message holds no length");
    EXPECT_TRUE(IsBest(desk.State(), 4)) << "nothing of a faulty report is merged";
}

TEST_F(ReportDeskTest, TheImproverStartsFromTheSearchsToursAndItsToursBecomeTheBest) {
    ReportDesk desk = MakeDesk(true);
    desk.EncodeReply();
    RecordedTransport wire;
    // The costliest tour of the pool, which leaves the improver plenty to gain.
    wire.Queue(Bytes(Report(9, {9})));
    desk.Answer(0x40002, wire);
    desk.TakeMade();
    EXPECT_TRUE(polished_.empty()) << "nothing is made before the improver starts";
    desk.StartImproving();
    while (polished_.empty()) ASSERT_TRUE(desk.AwaitMade(60)) << "the improver made nothing";
    EXPECT_TRUE(polished_[0]) << "a random tour always improves";
    EXPECT_EQ(origins_[0], Origin::Improver);
    EXPECT_LT(desk.State().best->cost, TourCost(pool_[9]));
    // The stored cost has to match one computed afresh from the order, or later comparisons would
    // rank the made tour wrongly.
    EXPECT_EQ(desk.State().best->cost, TourCost(desk.State().best->order));
    // Taking a made tour changes the state but not the prepared bytes; those need another
    // EncodeReply.
    EXPECT_TRUE(desk.ReplyStale());
    EXPECT_TRUE(desk.Improving().working) << "without a proof the improver goes on";
    desk.StopImproving();
    EXPECT_FALSE(desk.Improving().working);
}

// Waits for the proof to close, or for the room to give up; the tours made on the way are taken.
void AwaitProof(ReportDesk& desk) {
    // AwaitMade also returns for tours or figures that do not finish the proof, so the state is
    // asked again each round. A failed ASSERT leaves only this function, which is why the callers
    // check proven themselves.
    while (desk.Improving().working && !desk.Improving().proven)
        ASSERT_TRUE(desk.AwaitMade(60)) << "neither tours nor figures came for a minute";
}

// att48: the proof closes on the optimum 10628 and says so once; its tours enter the state, and
// nothing works on once the optimum is proven.
TEST_F(ReportDeskTest, TheProofClosesOnTheOptimumAndSaysSoOnce) {
    ReportDesk desk = MakeDesk(true, 30);
    desk.EncodeReply();
    // The bound is there before any work starts. It may lie below the optimum 10628 but never
    // above it, or it would be no lower bound.
    const double bound = desk.Improving().lower;
    EXPECT_GT(bound, 10000);
    EXPECT_LE(bound, 10628);
    RecordedTransport wire;
    wire.Queue(Bytes(Report(9, {9})));
    desk.Answer(0x40002, wire);
    desk.StartImproving();
    AwaitProof(desk);
    ASSERT_TRUE(desk.Improving().proven);
    EXPECT_EQ(*desk.Improving().optimum, 10628);
    // The bound has risen to meet the cost of the best tour, and that meeting is what proves the
    // optimum.
    EXPECT_EQ(desk.Improving().lower, 10628);
    EXPECT_EQ(desk.State().best->cost, 10628);
    EXPECT_EQ(proven_, 1);
    while (desk.Improving().working) ASSERT_TRUE(desk.AwaitMade(60));
    EXPECT_FALSE(desk.Improving().proving);
    // Read once work has ended and compared again after the stop: an equal figure means no time
    // was charged in between.
    const double spent = desk.Improving().spent;
    desk.StopImproving();
    EXPECT_EQ(desk.Improving().spent, spent) << "the improver stopped with the proof";
    // Stopping after the proof must not announce it a second time.
    EXPECT_EQ(proven_, 1);
}

// Without improvement only the workers' tours enter the state, though the proof still closes.
TEST_F(ReportDeskTest, WithoutImprovementTheProofOnlyMeasures) {
    ReportDesk desk = MakeDesk(false, 30);
    desk.EncodeReply();
    RecordedTransport wire;
    wire.Queue(Bytes(Report(9, {9})));
    desk.Answer(0x40002, wire);
    desk.StartImproving();
    AwaitProof(desk);
    ASSERT_TRUE(desk.Improving().proven);
    EXPECT_EQ(*desk.Improving().optimum, 10628);
    EXPECT_TRUE(polished_.empty());
    // The proof knows a tour of 10628 by now, while the state still holds tour 9, the costliest of
    // the pool. That gap is what shows the two are kept apart.
    EXPECT_TRUE(IsBest(desk.State(), 9)) << "the proof's tours stay out";
    while (desk.Improving().working) ASSERT_TRUE(desk.AwaitMade(60));
}

// A relay's desk has nothing beside it, and a run's may have nothing to improve or prove: either
// way nothing starts, nothing is ever made, and the figures are those of no work.
TEST_F(ReportDeskTest, ADeskWithoutImproverOrProofNeverWorks) {
    for (const bool idleThread : {false, true}) {
        SCOPED_TRACE(idleThread ? "an idle thread beside the desk" : "nothing beside the desk");
        // Both forms must look the same from outside: a thread with improvement and proof switched
        // off, and no improvement object at all.
        ReportDesk desk = idleThread ? MakeDesk(false, 0) : MakeDeskBeside(nullptr);
        desk.EncodeReply();
        RecordedTransport wire;
        wire.Queue(Bytes(Report(9, {9})));
        desk.Answer(0x40002, wire);
        desk.StartImproving();
        EXPECT_FALSE(desk.Improving().working);
        EXPECT_TRUE(desk.AwaitMade(60)) << "an idle desk has nothing to wait for";
        desk.StopImproving();
        // The fixture's lists are not cleared between the two rounds, so this check covers
        // everything made so far in both.
        EXPECT_TRUE(polished_.empty());
        EXPECT_FALSE(desk.Improving().proofOn);
        EXPECT_FALSE(desk.Improving().proven);
        EXPECT_EQ(desk.Improving().spent, 0);
        EXPECT_EQ(proven_, 0);
        EXPECT_TRUE(IsBest(desk.State(), 9)) << "the workers' tours are merged all the same";
    }
}

}  // namespace

namespace {

// The flight record holds, per worker, every reply it was sent in order and its reports' chain;
// a task that is not a worker of the run leaves no trace.
TEST_F(ReportDeskTest, TheFlightRecordHoldsWhatEachWorkerWasSentAndSaid) {
    // Order of declaration matters: locals are destroyed in reverse, so the desk goes before the
    // writer it points to, and the writer before the folder that holds its file.
    coordinator_test::TempFolder folder;
    const std::string path = (folder.path() / "flight.rec").string();
    FlightWriter flightWriter(path);
    ReportDesk desk = MakeDesk();
    desk.WriteFlightTo(&flightWriter);
    desk.EncodeReply();
    RecordedTransport wire;
    // Pairs of worker and tour rank; -1 is the task that does not belong to the run.
    const std::vector<std::pair<int, int>> reports = {{0, 5}, {1, 3}, {0, 4}, {-1, 0}, {1, 1}};
    std::vector<std::vector<char>> said[2];
    std::vector<std::vector<char>> sent[2];
    for (const auto& [worker, rank] : reports) {
        const std::vector<char> bytes = Bytes(Report(rank, {rank}));
        wire.Queue(bytes);
        // Gives the stranger 0x40002, worker 0 0x40003 and worker 1 0x40004, so the task ids stay
        // distinct.
        desk.Answer(0x40002 + worker + 1, wire, worker);
        if (worker >= 0) {
            said[worker].push_back(bytes);
            sent[worker].push_back(wire.sent.back().bytes);
        }
        desk.DigestWaiting();
        // Encoding again whenever the state changed makes the replies differ from round to round,
        // so a record with replies mixed up or out of order would not match.
        if (desk.ReplyStale()) desk.EncodeReply();
    }
    // The file is read back below, so the writer has to finish it first.
    ASSERT_TRUE(flightWriter.Close()) << flightWriter.Error();

    FlightLog log;
    std::string error;
    ASSERT_TRUE(ReadFlight(path, log, error)) << error;
    ASSERT_EQ(log.workers.size(), 2u) << "the stranger is not recorded";
    for (int w = 0; w < 2; ++w) {
        std::vector<std::string> replies;
        // The log keeps a reply once and notes how many times running it was sent. Repeating the
        // entry count times restores the sequence this worker saw.
        for (const FlightLog::Run& run : log.At(w).runs)
            for (std::uint32_t i = 0; i < run.count; ++i) replies.push_back(log.replies[run.reply]);
        ASSERT_EQ(replies.size(), sent[w].size()) << w;
        // The chain starts at 0 and each report is folded into the value before it, so comparing
        // the final value covers the bytes of all the worker's reports.
        std::uint64_t chain = 0;
        for (size_t k = 0; k < replies.size(); ++k) {
            EXPECT_EQ(replies[k], std::string(sent[w][k].begin(), sent[w][k].end())) << w << k;
            chain = FoldReport(chain, said[w][k].data(), said[w][k].size());
        }
        ASSERT_FALSE(log.At(w).checkpoints.empty());
        // The last checkpoint has to cover every report, or the chain compared next would belong
        // to a shorter history.
        EXPECT_EQ(log.At(w).checkpoints.back().reports, said[w].size());
        EXPECT_EQ(log.At(w).checkpoints.back().chain, chain) << w;
    }
}

}  // namespace

// A relay's desk takes its master's reply as the run's state, merged with what its own workers
// brought since: the cheaper best wins, the elite lists merge, and nobody is told of a read.
TEST_F(ReportDeskTest, AnAdoptedStateMergesWithTheDesksOwnAndChangesTheReply) {
    ReportDesk desk = MakeDesk();
    desk.EncodeReply();
    RecordedTransport wire;
    wire.Queue(Bytes(Report(4, {6, 8})));
    desk.Answer(0x40002, wire);
    ASSERT_TRUE(IsBest(desk.State(), 4));
    const size_t readsBefore = reads_.size();

    EXPECT_TRUE(desk.Adopt(Report(1, {2, 7})));
    EXPECT_TRUE(IsBest(desk.State(), 1)) << "the master's cheaper best";
    EXPECT_TRUE(desk.ReplyStale());
    std::vector<double> elite = desk.State().eliteCosts;
    // The desk's own 6 and 8 interleave with the adopted 2 and 7 by cost, filling the capacity of
    // 4. Neither best, 4 nor 1, was a candidate, so neither appears.
    EXPECT_EQ(elite, (std::vector<double>{TourCost(pool_[2]), TourCost(pool_[6]),
                                          TourCost(pool_[7]), TourCost(pool_[8])}));
    EXPECT_EQ(reads_.size(), readsBefore);

    desk.EncodeReply();
    // Tour 3 is dearer than the best held, tour 1, and 6 and 7 are in the elite list already, so
    // the state does not change and the bytes just encoded stay valid.
    EXPECT_FALSE(desk.Adopt(Report(3, {6, 7}))) << "nothing new: the reply stays";
    EXPECT_TRUE(IsBest(desk.State(), 1));
    EXPECT_FALSE(desk.ReplyStale());
}
