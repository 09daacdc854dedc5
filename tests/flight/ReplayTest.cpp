/*
 * Replays recorded runs and checks that the same reports come out, or that the first block to
 * differ is the one named. FakeDesk writes each run folder by running workers from known seeds;
 * ReplayWorker or the replay command runs them again on the recorded replies and compares the
 * chained reports at the checkpoints. A difference is therefore known to the block, not to the
 * single report. The fixture's tests share one run and alter only copies of its record; the others
 * write folders of their own. The command's status is 0 when all that was replayed agrees, 1 for a
 * difference and 2 when it cannot replay.
 */
#include <gtest/gtest.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zstream.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "flight/FlightReader.h"
#include "flight/Replay.h"
#include "flight/ReplayCommand.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"
#include "tests/flight/FakeDesk.h"
#include "vm/Probe.h"

using coordinator::FlightLog;
using coordinator::ReplayOutcome;
using coordinator::ReplayWorker;
using coordinator_test::TempFolder;

namespace {

// Not a multiple of the block, so each worker has checkpoints at 10, 20 and 25, and a short last
// block is tested too.
constexpr int kReports = 25;
constexpr std::uint32_t kBlock = 10;
const std::vector<unsigned> kSeeds = {20, 1767225600, 6};

// One recorded run of three workers, read back; shared by the tests, which
// only read it.
class Replay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder;
        coordinator_test::WriteRunFolder(folder->path().string(), kSeeds, kReports, kBlock);
        std::string error;
        ASSERT_TRUE(coordinator::ReadFlight(*folder / "flight.rec", record, error)) << error;
    }
    static void TearDownTestSuite() { delete folder; }
    // ReplayWorker is given no instance and runs on the installed one. Installing it before each
    // test keeps a test from depending on what another left.
    void SetUp() override { problem::Install(problem::BuiltinInstance()); }

    // The number of the first report whose period ran on reply id: the
    // report after the one that reply answered first.
    static std::uint64_t FirstReportOn(const FlightLog::Worker& w, coordinator::ReplyId id) {
        // Counts the answers ahead of the run looked at. With runs of 2 and 3, the second reply
        // first answers report 3, and the period run on it leads to report 4, which is 2 + 2.
        std::uint64_t before = 0;
        for (const FlightLog::Run& r : w.runs) {
            if (r.reply == id) return before + 2;
            before += r.count;
        }
        // No report has the number 0: the worker never got this reply.
        return 0;
    }

    static TempFolder* folder;
    static FlightLog record;
};
TempFolder* Replay::folder = nullptr;
FlightLog Replay::record;

int Command(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const int status = coordinator::RunReplayCommand(args, o, e);
    out = o.str();
    err = e.str();
    return status;
}

}  // namespace

TEST_F(Replay, EveryRecordedWorkerReplaysIdentically) {
    for (std::size_t i = 0; i < kSeeds.size(); ++i) {
        const ReplayOutcome outcome = ReplayWorker(record, i, kSeeds[i]);
        EXPECT_TRUE(outcome.identical) << coordinator::DescribeReplay(i, outcome);
        EXPECT_EQ(outcome.reports, static_cast<std::uint64_t>(kReports));
        // Workers count from 0 here, but from 1 in the command's lines.
        EXPECT_EQ(coordinator::DescribeReplay(i, outcome),
                  "worker " + std::to_string(i) + ": replayed 25 reports, identical");
    }
}

TEST_F(Replay, AnotherSeedDiffersInTheFirstBlock) {
    // The period length and the tabu length are drawn from the seed as well as what follows, so
    // the runs part within the first ten reports.
    const ReplayOutcome outcome = ReplayWorker(record, 1, kSeeds[1] + 1);
    EXPECT_FALSE(outcome.identical);
    EXPECT_EQ(outcome.firstBad, 1u);
    EXPECT_EQ(outcome.lastBad, 10u);
    EXPECT_EQ(coordinator::DescribeReplay(1, outcome),
              "worker 1: differs in reports 1..10 (first differing block)");
}

TEST_F(Replay, AChangedReplyByteIsCaughtInTheBlockThatFirstUsedIt) {
    // Each worker's replies from its 12th report on, one at a time.
    const FlightLog::Worker& w = record.workers[2];
    std::set<coordinator::ReplyId> tried;
    for (const FlightLog::Run& run : w.runs) {
        const std::uint64_t first = FirstReportOn(w, run.reply);
        // A first report past the last one means that no period ran on the reply, so a change to
        // it could not show. A reply that comes back in a later run is tried once.
        if (first < 12 || first > kReports || !tried.insert(run.reply).second) continue;
        FlightLog changed = record;
        std::string altered = record.replies[run.reply];
        // The byte that FakeDesk::Run alters too: it is known to change the worker's next steps,
        // where another byte might leave no trace.
        ++altered[0];
        changed.replies.Replace(run.reply, altered);
        const ReplayOutcome outcome = ReplayWorker(changed, 2, kSeeds[2]);
        EXPECT_FALSE(outcome.identical) << "reply " << run.reply;
        // The block named must hold the first report made on the reply: for report 13 that is
        // 11..20, for report 22 it is 21..25.
        EXPECT_LE(outcome.firstBad, first);
        EXPECT_GE(outcome.lastBad, first);
        EXPECT_EQ(outcome.lastBad - outcome.firstBad + 1 <= kBlock, true);
    }
    // The desk changes its reply at reports 12, 15, 18, 21 and 24, which first shows in reports
    // 13, 16, 19, 22 and 25. Asking for three makes sure the loop did not skip everything.
    EXPECT_GE(tried.size(), 3u);
}

TEST_F(Replay, AChangedReportDigestIsCaughtInItsBlock) {
    for (std::size_t j = 0; j < record.workers[0].checkpoints.size(); ++j) {
        FlightLog changed = record;
        // One flipped bit makes the record wrong and leaves the replay right. The checkpoints
        // before it still match, so the block named starts just after the last of them: 1..10,
        // then 11..20, then 21..25.
        changed.workers[0].checkpoints[j].chain ^= 1u << 20;
        const ReplayOutcome outcome = ReplayWorker(changed, 0, kSeeds[0]);
        EXPECT_FALSE(outcome.identical);
        EXPECT_EQ(outcome.lastBad, changed.workers[0].checkpoints[j].reports);
        EXPECT_EQ(outcome.firstBad, j == 0 ? 1 : changed.workers[0].checkpoints[j - 1].reports + 1);
    }
}

TEST_F(Replay, AWorkerTheRecordNeverSawReplaysNothing) {
    // The record holds three workers. Identical with 0 reports means that nothing was compared, so
    // a caller has to look at the count as well.
    const ReplayOutcome outcome = ReplayWorker(record, 7, 1);
    EXPECT_TRUE(outcome.identical);
    EXPECT_EQ(outcome.reports, 0u);
}

TEST_F(Replay, TheCommandReplaysEveryWorkerOrTheOneAsked) {
    std::string out, err;
    EXPECT_EQ(Command({folder->path().string()}, out, err), 0) << err;
    EXPECT_EQ(out,
              "worker 1: replayed 25 reports, identical\n"
              "worker 2: replayed 25 reports, identical\n"
              "worker 3: replayed 25 reports, identical\n");
    EXPECT_EQ(err, "");

    const std::string trace = *folder / "trace.txt";
    EXPECT_EQ(Command({folder->path().string(), "--index", "2", "--trace", trace}, out, err), 0)
        << err;
    EXPECT_EQ(out, "worker 2: replayed 25 reports, identical\n");
    // Its "local min" lines, each with the report its period led to; the
    // first period always improves on the random start.
    std::istringstream lines(coordinator_test::ReadText(trace));
    std::string line;
    int count = 0;
    std::uint64_t last = 0;
    while (std::getline(lines, line)) {
        std::uint64_t report = 0;
        char cost[32] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "worker 2 report %lu: local min = %31s", &report, cost),
                  2)
            << line;
        // One period may pass several local minima, so a report's number can repeat but must not
        // go back.
        EXPECT_GE(report, std::max<std::uint64_t>(last, 1));
        EXPECT_LE(report, static_cast<std::uint64_t>(kReports));
        last = report;
        ++count;
    }
    EXPECT_GT(count, 1);
}

TEST(ReplayCommand, ATamperedRecordIsCaughtInTheRightBlock) {
    TempFolder folder;
    // Worker 1's reply after its 23rd report differs from the record: its
    // 24th report is the first to differ.
    coordinator_test::WriteRunFolder(folder.path().string(), {3, 4}, 30, kBlock, 1, 23);
    std::string out, err;
    EXPECT_EQ(Command({folder.path().string()}, out, err), 1) << err;
    EXPECT_EQ(out,
              "worker 1: replayed 30 reports, identical\n"
              "worker 2: differs in reports 21..30 (first differing block)\n");
}

// A run killed outright: its record ends at its last flush, partway through worker 1.
TEST(ReplayCommand, ARecordCutShortReplaysUpToItsLastWholeBlock) {
    TempFolder folder;
    const std::string dir = folder.path().string();
    coordinator_test::WriteRunFolder(dir, kSeeds, kReports, kBlock);
    const std::string whole = coordinator_test::ReadText(dir + "/flight.rec");
    std::string bytes;
    {
        // Unpacked so that the cut can fall at a chosen byte of the record and not just somewhere
        // in the gzip stream.
        wxMemoryInputStream raw(whole.data(), whole.size());
        wxZlibInputStream zip(raw, wxZLIB_GZIP);
        char chunk[4096];
        while (zip.Read(chunk, sizeof chunk).LastRead() > 0) bytes.append(chunk, zip.LastRead());
    }
    FlightLog log;
    std::string error;
    // Just before worker 1's end: two whole blocks of its own, and the replies after them.
    auto ended = [&](std::size_t n) {
        EXPECT_TRUE(coordinator::ParseFlight(bytes.substr(0, n), "cut", log, error)) << error;
        // A short prefix may not hold worker 1 at all, so the count is checked before the index is
        // used.
        return log.workers.size() > 1 && log.workers[1].ended;
    };
    std::size_t before = 0, after = bytes.size();  // not ended at before, ended at after
    ASSERT_TRUE(ended(after));
    // Halves the gap between a length without worker 1's end and one with it. This works because a
    // longer prefix keeps all that a shorter one holds. It stops when the two are neighbours, so
    // before is one byte short of the end.
    while (after - before > 1) {
        const std::size_t middle = (before + after) / 2;
        (ended(middle) ? after : before) = middle;
    }
    const std::size_t cut = before;
    {
        wxFileOutputStream file(dir + "/flight.rec");
        wxZlibOutputStream zip(file, -1, wxZLIB_GZIP);
        zip.Write(bytes.data(), cut);
        // Writes out the tail of the gzip stream: the packing is whole and only the record inside
        // is cut.
        zip.Close();
    }
    std::string out, err;
    // What is left agrees, so the status is 0 and the cut is told on err. The command's worker 2
    // keeps its checkpoints at 10 and 20 but not the one at 25, hence 25 + 20 = 45; worker 3 had
    // not begun.
    EXPECT_EQ(Command({dir}, out, err), 0) << err;
    EXPECT_EQ(out,
              "worker 1: replayed 25 reports, identical\n"
              "worker 2: replayed 20 reports, identical\n"
              "worker 3: replayed 0 reports, identical\n"
              "cut short: 45 reports of 2 workers replayed, each up to its last whole block in the "
              "record\n");
    EXPECT_NE(err.find("was cut short"), std::string::npos) << err;
}

// An instance.tsp edited after the run no longer matches run.json's digest: that is the one line
// said, rather than a replay that differs everywhere for no reason given.
TEST(ReplayCommand, AnEditedInstanceIsNamedByItsDigest) {
    TempFolder folder;
    const std::string dir = folder.path().string();
    coordinator_test::WriteRunFolder(dir, {3, 4}, 4, kBlock);
    std::string instance = coordinator_test::ReadText(dir + "/instance.tsp");
    // One digit of one coordinate, with the length unchanged, so the text keeps its form and the
    // digest is what gives the edit away. If the text were not found, replace would throw.
    instance.replace(instance.find("6734 1453"), 9, "6734 1454");
    std::ofstream(dir + "/instance.tsp", std::ios::trunc) << instance;
    std::string out, err;
    EXPECT_EQ(Command({dir}, out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "tabu48 replay: " + dir +
                       "/instance.tsp is not the instance the run solved: its "
                       "digest is " +
                       coordinator::ContentDigest(instance) + ", and run.json records " +
                       coordinator::ContentDigest(
                           coordinator_test::ReadText(TABU48_SOURCE_DIR "/instances/att48.tsp")) +
                       " (was the file edited or replaced?)\n");
}

// A record cut before any whole report replays nothing: an error, not "0 reports replayed".
TEST(ReplayCommand, ARecordCutBeforeAnyReportIsAnError) {
    TempFolder folder;
    const std::string dir = folder.path().string();
    coordinator_test::WriteRunFolder(dir, kSeeds, kReports, kBlock);
    const std::string whole = coordinator_test::ReadText(dir + "/flight.rec");
    for (const std::size_t keep : {std::size_t{200}, std::size_t{400}}) {
        ASSERT_LT(keep, whole.size());
        // Here the packed file is cut, so the gzip stream breaks off as well. Each pass cuts the
        // whole record, not what the last pass left.
        std::ofstream(dir + "/flight.rec", std::ios::trunc) << whole.substr(0, keep);
        std::string out, err;
        EXPECT_EQ(Command({dir}, out, err), 2) << keep << " bytes: " << out << err;
        EXPECT_NE(err.find("tabu48 replay: " + dir +
                           "/flight.rec is cut short before the first "
                           "whole report of any worker: nothing could be replayed\n"),
                  std::string::npos)
            << keep << " bytes: " << err;
    }
}

// A series' top folder has no run of its own: the message names the runs inside, as they are.
TEST(ReplayCommand, ASeriesFolderPointsToItsRuns) {
    TempFolder folder;
    const std::string top = folder.path().string();
    struct Case {
        std::vector<std::string> runs;
        std::string says;
    };
    // The cases share one folder and add up: the second finds w2-run01 already there. Its runs are
    // given out of order and must be listed sorted, three by name and then the count of all four.
    const Case cases[] = {
        {{"w2-run01"},
         top + " is a series' folder; replay one of its runs: " + top + "/w2-run01\n"},
        {{"w1-run02", "w1-run01", "w2-run01", "w2-run02"},
         top + " is a series' folder; replay one of its runs: " + top + "/w1-run01, " + top +
             "/w1-run02, " + top + "/w2-run01, ... (4 runs)\n"},
    };
    for (const Case& c : cases) {
        for (const std::string& run : c.runs) {
            // True only for a new directory. Writing a run a second time would throw, because its
            // instance is already there.
            if (std::filesystem::create_directory(top + "/" + run))
                coordinator_test::WriteRunFolder(top + "/" + run, {3}, 2, kBlock);
        }
        // Empty, so it must be neither named nor counted as a run.
        std::filesystem::create_directory(top + "/not-a-run");
        std::string out, err;
        // The slash at the end must not be doubled in the paths of the message.
        EXPECT_EQ(Command({top + "/"}, out, err), 2);
        EXPECT_EQ(err, "tabu48 replay: " + c.says);
    }
}

TEST(ReplayCommand, ABadCommandLineOrRunFolderIsOneLineAndStatus2) {
    TempFolder folder;
    const std::string dir = folder.path().string();
    coordinator_test::WriteRunFolder(dir, {3}, 2, kBlock);
    std::string out, err;
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{}, "usage: tabu48 replay RUN_DIR"},
        {{dir, "--index"}, "--index needs a value"},
        {{dir, "--index", "x"}, "--index x: not a worker number"},
        {{dir, "--index", "2"}, "--index 2: " + dir + "/run.json lists 1 worker, numbered from 1"},
        {{dir, "--index", "0"}, "--index 0: workers are numbered from 1"},
        {{dir, "--speed"}, "unknown option --speed"},
        {{dir, dir}, "one run folder only"},
        {{dir + "/nowhere"}, "nowhere/run.json: cannot be read"},
        {{dir, "--trace", dir + "/nowhere/trace.txt"}, "trace.txt: cannot be written"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Command(c.args, out, err), 2) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }

    // The folder's own faults, one at a time.
    auto replace = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::trunc) << text;
    };
    const std::string runJson = coordinator_test::ReadText(dir + "/run.json");
    const std::string instance = coordinator_test::ReadText(dir + "/instance.tsp");
    const std::string flight = coordinator_test::ReadText(dir + "/flight.rec");
    // Each fault is a function called later in the loop, so that one file is spoilt at a time.
    // 4294967296 is 2^32, one more than a 32-bit unsigned seed can hold, and -3 is below its
    // range.
    const std::vector<std::pair<std::function<void()>, const char*>> faults = {
        {[&] { replace("run.json", "{"); }, "run.json: not valid JSON"},
        {[&] { replace("run.json", R"({"workers": [{"tid": 1}]})"); }, "workers[0] has no seed"},
        {[&] { replace("run.json", R"({"workers": [{"seed": -3}]})"); }, "workers[0] has no seed"},
        {[&] { replace("run.json", R"({"workers": [{"seed": 4294967296}]})"); }, "has no seed"},
        {[&] { replace("run.json", R"({"runs": []})"); }, "run.json: no workers list"},
        {[&] { std::filesystem::remove(dir + "/instance.tsp"); }, "instance.tsp"},
        {[&] { replace("instance.tsp", "NAME: x\nDIMENSION: 3\n"); }, "instance.tsp"},
        {[&] { std::filesystem::remove(dir + "/flight.rec"); },
         "flight.rec: no flight record there"},
        {[&] { replace("flight.rec", "not gzip"); }, "flight.rec: not a flight record"},
    };
    for (const auto& [spoil, says] : faults) {
        spoil();
        EXPECT_EQ(Command({dir}, out, err), 2) << says;
        EXPECT_NE(err.find(says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // All three are put back whichever was spoilt; opening for output also creates a removed
        // file again.
        replace("run.json", runJson);
        replace("instance.tsp", instance);
        replace("flight.rec", flight);
    }
    // The restored folder replays, so the errors above came from the faults and not from the
    // folder itself.
    EXPECT_EQ(Command({dir}, out, err), 0) << err;
}
