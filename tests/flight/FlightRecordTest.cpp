/*
 * Checks the flight record from both ends: what FlightWriter puts in a file must come back from
 * ReadFlight, and bytes built by hand must be read or refused by ParseFlight. The round trips
 * store replies with Prepared, then pair each Reported with an Answered that names a reply by its
 * id. The log read back is held against the replies sent, the runs that name them and the
 * checkpoints, which chain the reports up to a given count. Other tests cut the unpacked bytes,
 * copy the file at a flush or make the writing fail.
 */
#include <gtest/gtest.h>
#include <wx/mstream.h>
#include <wx/zstream.h>

#include <random>

#include "flight/FlightReader.h"
#include "flight/FlightWriter.h"
#include "tests/common/Fixtures.h"
#include "tests/flight/EvolvingReplies.h"

// XXH3 with the widest vector unit the processor has; the digests are the same on every one.
#include <xxh_x86dispatch.h>

using coordinator::FlightLog;
using coordinator::FlightWriter;
using coordinator::FoldReport;
using coordinator::ReplyId;
using coordinator_test::TempFolder;

namespace {

// The record is packed with gzip and must be unpacked before it can be cut at a chosen byte. A
// read that yields nothing ends the loop, be it the end or a fault.
std::string Unzip(const std::string& path) {
    const std::string packed = coordinator_test::ReadText(path);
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

// The digest a checkpoint should hold after the first n reports. Each fold takes the result of the
// last, so their order counts; no reports give 0.
std::uint64_t Chain(const std::vector<std::string>& reports, std::size_t n) {
    std::uint64_t chain = 0;
    for (std::size_t i = 0; i < n; ++i)
        chain = FoldReport(chain, reports[i].data(), reports[i].size());
    return chain;
}

// Replies that share long stretches with the one before, as the desk's do,
// and some that share nothing, of lengths from 0 up.
std::vector<std::string> Replies(int n) {
    std::mt19937 gen(5);
    std::vector<std::string> replies;
    std::string r(3000, 'a');
    for (int i = 0; i < n; ++i) {
        // May equal the length: inserting there appends, but there is no byte to flip, hence the
        // test in case 0.
        const std::size_t at = gen() % (r.size() + 1);
        switch (i % 4) {
            case 0:
                if (at < r.size()) r[at] = static_cast<char>(r[at] ^ 1);
                break;
            case 1:
                r.insert(at, std::string(gen() % 200, static_cast<char>(gen())));
                break;
            case 2:
                r.erase(at / 2, gen() % 300);
                break;
            default:
                r = std::string(gen() % 2000, static_cast<char>(gen()));
        }
        // In the round after this one, at can only be 0, which is not below a length of 0, so
        // nothing is flipped and reply 8 is empty too: a duplicate that must not get a new id.
        if (i == 7) r.clear();
        replies.push_back(r);
    }
    return replies;
}

}  // namespace

TEST(FlightRecord, ReadsBackWhatWasRecorded) {
    TempFolder dir;
    const std::string path = dir / "flight.rec";
    const std::vector<std::string> replies = Replies(40);
    std::vector<std::string> reports;
    for (int i = 0; i < 57; ++i) reports.push_back("report " + std::to_string(i * 7919));

    std::vector<ReplyId> ids;
    {
        // Ten reports to a checkpoint, so 57 make five full blocks and a rest of 7.
        FlightWriter flightWriter(path, 10);
        ASSERT_TRUE(flightWriter.Ok()) << flightWriter.Error();
        for (const std::string& r : replies)
            ids.push_back(flightWriter.Prepared(r.data(), r.size()));
        // The same bytes again: the same id, nothing stored.
        EXPECT_EQ(flightWriter.Prepared(replies[3].data(), replies[3].size()), ids[3]);
        // Worker 0: 57 reports answered in runs of 5 of each reply; worker 2
        // 10 reports, all answered alike; worker 1 never heard from.
        for (int i = 0; i < 57; ++i) {
            flightWriter.Reported(0, reports[i].data(), reports[i].size());
            flightWriter.Answered(0, ids[i / 5]);
        }
        for (int i = 0; i < 10; ++i) {
            flightWriter.Reported(2, reports[i].data(), reports[i].size());
            flightWriter.Answered(2, ids[39]);
        }
        // Worker 0 is left open: Close has to write its last checkpoint and its end.
        flightWriter.Ended(2);
        ASSERT_TRUE(flightWriter.Close()) << flightWriter.Error();
        EXPECT_EQ(flightWriter.BytesWritten(), std::filesystem::file_size(path));
    }

    FlightLog log;
    std::string error;
    ASSERT_TRUE(coordinator::ReadFlight(path, log, error)) << error;
    EXPECT_TRUE(log.complete);
    EXPECT_TRUE(log.damaged.empty());
    EXPECT_EQ(log.reportsPerBlock, 10u);
    std::vector<std::string> distinct;
    // Ids count up from 0 as replies are first stored, so a reply is new exactly when its id
    // equals the number of distinct ones so far. Reply 8 gets the id of reply 7, which is below
    // that number, and is passed over.
    for (std::size_t i = 0; i < replies.size(); ++i)
        if (ids[i] == distinct.size()) distinct.push_back(replies[i]);
    ASSERT_EQ(log.replies.size(), distinct.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) EXPECT_EQ(log.replies[i], distinct[i]) << i;

    ASSERT_EQ(log.workers.size(), 3u);
    const FlightLog::Worker& w0 = log.workers[0];
    EXPECT_TRUE(w0.ended);
    EXPECT_EQ(w0.reports, 57u);
    EXPECT_EQ(w0.Replies(), 57u);
    std::size_t at = 0;
    // Unrolled to single answers, so that it does not matter where runs are split or joined:
    // replies 7 and 8 are the same bytes and may share one run of 10.
    for (const FlightLog::Run& run : w0.runs)
        for (std::uint32_t k = 0; k < run.count; ++k, ++at)
            EXPECT_EQ(log.replies[run.reply], replies[at / 5]) << at;
    ASSERT_EQ(w0.checkpoints.size(), 6u);
    for (std::size_t j = 0; j < 5; ++j) {
        EXPECT_EQ(w0.checkpoints[j].reports, 10 * (j + 1));
        EXPECT_EQ(w0.checkpoints[j].chain, Chain(reports, 10 * (j + 1)));
    }
    EXPECT_EQ(w0.checkpoints[5].reports, 57u);
    EXPECT_EQ(w0.checkpoints[5].chain, Chain(reports, 57));

    EXPECT_TRUE(log.workers[1].runs.empty());
    EXPECT_EQ(log.workers[1].reports, 0u);
    ASSERT_EQ(log.workers[2].runs.size(), 1u);
    EXPECT_EQ(log.workers[2].runs[0].count, 10u);
    EXPECT_EQ(log.workers[2].reports, 10u);
    // A worker's chain starts from 0 whatever others reported before, so this equals worker 0's
    // first checkpoint.
    EXPECT_EQ(log.workers[2].checkpoints.back().chain, Chain(reports, 10));
}

TEST(FlightRecord, ARecordCutShortGivesWhatItHolds) {
    TempFolder dir;
    const std::string path = dir / "flight.rec";
    {
        FlightWriter flightWriter(path, 2);
        const std::string reply = "reply", report = "report";
        const ReplyId id = flightWriter.Prepared(reply.data(), reply.size());
        for (int i = 0; i < 5; ++i) {
            flightWriter.Reported(0, report.data(), report.size());
            flightWriter.Answered(0, id);
        }
        flightWriter.Close();
    }
    const std::string whole = Unzip(path);
    FlightLog log;
    std::string error;
    // Cut inside the last checkpoint, and just before the end mark.
    for (std::size_t cut : {whole.size() - 10, whole.size() - 1}) {
        // The log is filled again on the second pass; a count of one reply then also shows that
        // nothing of the first pass stayed.
        ASSERT_TRUE(coordinator::ParseFlight(whole.substr(0, cut), "cut", log, error)) << error;
        EXPECT_FALSE(log.complete);
        EXPECT_EQ(log.replies.size(), 1u);
        // Checkpoints fall after reports 2 and 4, and the fifth report is counted only at the end.
        // A cut inside that last checkpoint must still leave 4.
        EXPECT_GE(log.workers[0].reports, 4u);
    }
}

TEST(FlightRecord, FaultsAreOneLineNamingTheFile) {
    TempFolder dir;
    FlightLog log;
    std::string error;
    EXPECT_FALSE(coordinator::ReadFlight(dir / "missing.rec", log, error));
    EXPECT_NE(error.find("missing.rec"), std::string::npos) << error;

    // Twelve characters, then version 1 and 10 reports to a block (octal 12), each a little-endian
    // 32-bit number. The lengths are given because the text would otherwise stop at its first zero
    // byte.
    const std::string header = std::string("TABU48FLIGHT") + std::string("\1\0\0\0\12\0\0\0", 8);
    struct Case {
        std::string bytes;
        const char* says;
    };
    // The run answers worker 0 once with reply 3. The last reply claims 5 bytes as 1 kept and 4
    // new, which adds up, but it is the first and has nothing before it to keep.
    const Case cases[] = {
        {"GIF89a", "not a flight record"},
        {std::string("TABU48FLIGHT") + std::string("\3\0\0\0\12\0\0\0", 8), "version 3"},
        {header + "X", "unknown record kind"},
        // A run naming a reply that was never stored.
        {header + std::string("R\0\0\0\0\3\0\0\0\1\0\0\0", 13), "names no known"},
        // A reply longer than the one before it leaves to share.
        {header + std::string("P\0\0\0\0", 5) + std::string(16, '\0') +
             std::string("\5\0\0\0\1\0\0\0\0\0\0\0\4\0\0\0abcd", 20),
         "does not fit"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(coordinator::ParseFlight(c.bytes, "f.rec", log, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // With a start of 0, rfind matches only at the beginning, so the file's name must open the
        // message.
        EXPECT_EQ(error.rfind("f.rec: ", 0), 0u) << error;
    }
}

TEST(FlightRecord, AFolderThatCannotBeWrittenIsSaidOnceAndCostsNothing) {
    FlightWriter flightWriter("/nonexistent-folder/flight.rec");
    EXPECT_FALSE(flightWriter.Ok());
    EXPECT_NE(flightWriter.Error().find("/nonexistent-folder/flight.rec"), std::string::npos);
    const std::string bytes = "x";
    // After a failed open the writer still takes these calls; the failure shows in Ok, Error and
    // Close.
    flightWriter.Prepared(bytes.data(), 1);
    flightWriter.Reported(0, bytes.data(), 1);
    flightWriter.Answered(0, 0);
    EXPECT_FALSE(flightWriter.Close());
}

// What a run killed outright leaves: the record up to its last flush, no end mark.
TEST(FlightRecord, AFlushedRecordReadsBackWithoutItsEnd) {
    TempFolder dir;
    const std::string path = dir / "flight.rec";
    const std::string cut = dir / "cut.rec";
    // Stays open while the copy is made, so the copy holds what had reached the file at the flush
    // and none of the ten later reports.
    FlightWriter flightWriter(path, 2);
    const std::string reply = "reply", report = "report";
    const ReplyId id = flightWriter.Prepared(reply.data(), reply.size());
    auto exchange = [&](int times) {
        for (int i = 0; i < times; ++i) {
            flightWriter.Reported(0, report.data(), report.size());
            flightWriter.Answered(0, id);
        }
    };
    exchange(5);
    ASSERT_TRUE(flightWriter.Flush()) << flightWriter.Error();
    EXPECT_EQ(flightWriter.BytesWritten(), std::filesystem::file_size(path));
    std::filesystem::copy_file(path, cut);
    exchange(5);
    ASSERT_TRUE(flightWriter.Flush());
    exchange(5);
    ASSERT_TRUE(flightWriter.Close());

    FlightLog log;
    std::string error;
    ASSERT_TRUE(coordinator::ReadFlight(cut, log, error)) << error;
    EXPECT_FALSE(log.complete);
    ASSERT_EQ(log.workers.size(), 1u);
    EXPECT_EQ(log.workers[0].Replies(), 5u) << "the open run of replies is written at the flush";
    EXPECT_EQ(log.workers[0].reports, 4u) << "up to its last checkpoint";
    EXPECT_FALSE(log.workers[0].ended);

    // The whole record: the replies of runs split at each flush add up as one.
    ASSERT_TRUE(coordinator::ReadFlight(path, log, error)) << error;
    EXPECT_TRUE(log.complete);
    EXPECT_EQ(log.workers[0].Replies(), 15u);
    EXPECT_EQ(log.workers[0].reports, 15u);
    for (const FlightLog::Run& run : log.workers[0].runs) EXPECT_EQ(run.reply, id);
}

TEST(FlightRecord, AFullDiskIsSaidWithItsReasonAtTheFlush) {
    // On Linux this device opens for writing, but every write to it fails for want of space. So
    // the writer starts out fine, and the failure is looked for at the flush.
    FlightWriter flightWriter("/dev/full");
    ASSERT_TRUE(flightWriter.Ok()) << flightWriter.Error();
    const std::string bytes = "x";
    flightWriter.Prepared(bytes.data(), 1);
    flightWriter.Reported(0, bytes.data(), 1);
    EXPECT_FALSE(flightWriter.Flush());
    EXPECT_EQ(flightWriter.Error(), "/dev/full: cannot write: No space left on device");
    flightWriter.Answered(0, 0);
    EXPECT_FALSE(flightWriter.Close());
    EXPECT_EQ(flightWriter.Error(), "/dev/full: cannot write: No space left on device")
        << "the first failure is the one told";
}

TEST(FlightRecord, AThousandCityRunIsRecordedInToursNotBytes) {
    // Replies of 340 KB, each with a new candidate: each costs the record a
    // few kilobytes, and each reads back as it was sent, in any order.
    TempFolder dir;
    const std::string path = dir / "flight.rec";
    EvolvingReplies::Odds everyTime;
    everyTime.newCandidate = 1;
    // 1002 cities give tours of 1001, since city 0 is left out: 4 + 4 * 1001 = 4008 bytes each.
    // Four candidates with 21 tours apiece, the best tour and ten counts come to 340720 bytes.
    EvolvingReplies source(1002, 17, everyTime);
    std::vector<std::string> replies;
    {
        FlightWriter flightWriter(path);
        for (int i = 0; i < 60; ++i) {
            replies.push_back(source.Next());
            const ReplyId id = flightWriter.Prepared(replies[i].data(), replies[i].size());
            // A new candidate lands at place 0 to 3 of a list that keeps four, so it always stays
            // in and the reply changes: the ids run on without a gap.
            ASSERT_EQ(id, static_cast<ReplyId>(i));
            flightWriter.Reported(0, replies[i].data(), replies[i].size());
            flightWriter.Answered(0, id);
        }
        ASSERT_TRUE(flightWriter.Close()) << flightWriter.Error();
        EXPECT_GT(replies.back().size(), 300000u);
        // That is 480000 bytes for all sixty, against about 20 million sent.
        EXPECT_LT(flightWriter.BytesWritten(), 60u * 8000) << "bytes per reply";
    }
    FlightLog log;
    std::string error;
    ASSERT_TRUE(coordinator::ReadFlight(path, log, error)) << error;
    EXPECT_TRUE(log.damaged.empty());
    ASSERT_EQ(log.replies.size(), replies.size());
    // Steps forward and back, jumps and repeats: what a reply reads as must not depend on which
    // one was read before it.
    for (const std::size_t i : {0, 1, 2, 59, 3, 30, 29, 31, 0, 58, 59})
        EXPECT_EQ(log.replies[static_cast<ReplyId>(i)], replies[i]) << i;
}

TEST(FlightRecord, ARecordOfTheFirstVersionIsStillRead) {
    // Its replies are stored in bytes only: "hello", then "help!" as the
    // first three bytes kept and two new.
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // The high half of the digest goes first, each half in the machine's byte order.
    auto digest = [](const std::string& s) {
        const XXH128_hash_t d = XXH3_128bits(s.data(), s.size());
        return std::string(reinterpret_cast<const char*>(&d.high64), 8) +
               std::string(reinterpret_cast<const char*>(&d.low64), 8);
    };
    // The second reply has id 1 and is 5 bytes long, 3 kept and 2 new. The run then answers worker
    // 0 three times with reply 1, and Z ends the record.
    const std::string record = std::string("TABU48FLIGHT") + u32(1) + u32(10) + "P" + u32(0) +
                               digest("hello") + u32(5) + u32(0) + u32(0) + u32(5) + "hello" + "P" +
                               u32(1) + digest("help!") + u32(5) + u32(3) + u32(0) + u32(2) + "p!" +
                               "R" + u32(0) + u32(1) + u32(3) + "Z";
    FlightLog log;
    std::string error;
    ASSERT_TRUE(coordinator::ParseFlight(record, "old.rec", log, error)) << error;
    EXPECT_TRUE(log.complete);
    EXPECT_TRUE(log.damaged.empty());
    ASSERT_EQ(log.replies.size(), 2u);
    EXPECT_EQ(log.replies[0], "hello");
    EXPECT_EQ(log.replies[1], "help!");
    ASSERT_EQ(log.workers.size(), 1u);
    EXPECT_EQ(log.workers[0].Replies(), 3u);
}

TEST(FlightRecord, ADifferenceInToursThatDoesNotFitIsSaid) {
    // A 'Q' reply that refers to a tour no reply before it holds.
    const std::string header = std::string("TABU48FLIGHT") + std::string("\2\0\0\0\12\0\0\0", 8);
    // The 7 after the S names the tour. The record gives this body's 13 bytes as octal 15. Byte 20
    // in the message is where the header's 12 + 8 bytes end and the reply begins.
    const std::string body = std::string("\4\0\0\0\0\0\0\0S\7\0\0\0", 13);
    const std::string record = header + "Q" + std::string(4 + 16, '\0') +
                               std::string("\10\0\0\0", 4) + std::string("\15\0\0\0", 4) + body;
    FlightLog log;
    std::string error;
    EXPECT_FALSE(coordinator::ParseFlight(record, "f.rec", log, error));
    EXPECT_EQ(error, "f.rec: byte 20 of the record: reply 0 does not fit the one before");
}
