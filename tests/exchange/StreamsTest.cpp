/*
 * Drives the two wxPVM streams with FakeTransport in the daemon's place. Bytes written to an
 * OutStream gather there until flush hands them over as one message; fill takes one message from
 * the inbox, and reads are then served from it until the next fill. Tests queue messages or set a
 * status in the fake beforehand and look at what it recorded afterwards. The fake's state is
 * static, so each test has to begin with a reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/wxPVM.h"
#include "tests/exchange/FakeTransport.h"

namespace {

class StreamsTest : public ::testing::Test {
protected:
    // Without this a queued message or a failing send status set by one test would reach the next.
    void SetUp() override { FakeTransport::Reset(); }

    // Reads up to n bytes; what LastRead says came, as a string.
    static std::string Read(wxPVM::InStream& in, size_t n) {
        // Cutting the string to the count makes a short read a shorter string, and "" means that
        // no byte came.
        std::string s(n, '\0');
        in.Read(&s[0], n);
        s.resize(in.LastRead());
        return s;
    }

    // For tests that need the status alone; the sender and tag that fill reports are dropped. The
    // fake ignores the tid asked for and serves the front of its queue.
    static int Fill(wxPVM::InStream& in) {
        int tid = 7, tag = -1;
        return in.fill(tid, tag);
    }

    static int Flush(wxPVM::OutStream& out, int tid = 7, int tag = 0) {
        return out.flush(tid, tag);
    }
};

}  // namespace

TEST_F(StreamsTest, FlushSendsWhatWasWrittenAsOneMessage) {
    const struct {
        const char* what;
        std::vector<std::string> writes;
    } cases[] = {
        {"3 bytes then 5", {"abc", "defgh"}},
        {"nothing", {}},
        {"one byte", {"z"}},
        {"zero bytes inside", {std::string("a\0b", 3), std::string(2, '\0')}},
    };
    for (const auto& c : cases) {
        // The cases share one recorder, so it is emptied for the count of one message below to
        // hold per case.
        FakeTransport::Reset();
        wxPVM::OutStream out(&FakeTransport::Send);
        std::string all;
        for (const std::string& w : c.writes) {
            out.Write(w.data(), w.size());
            EXPECT_EQ(out.LastWrite(), w.size()) << c.what;
            all += w;
        }
        EXPECT_TRUE(FakeTransport::sent.empty()) << c.what << ": nothing leaves before flush";
        // The case without writes must send as well: an empty message, not no message.
        EXPECT_EQ(Flush(out, 0x40002, 0), 0) << c.what;
        ASSERT_EQ(FakeTransport::sent.size(), 1u) << c.what;
        EXPECT_EQ(FakeTransport::sent[0].bytes, all) << c.what;
        EXPECT_EQ(FakeTransport::sent[0].tid, 0x40002) << c.what;
        EXPECT_EQ(FakeTransport::sent[0].tag, 0) << c.what;
    }
}

TEST_F(StreamsTest, BytesAfterAFlushTravelInTheNextMessageOnly) {
    wxPVM::OutStream out(&FakeTransport::Send);
    out.Write("first", 5);
    Flush(out);
    out.Write("second", 6);
    Flush(out);
    // Nothing was written since the last flush, so this one sends an empty message and does not
    // repeat "second".
    Flush(out);
    ASSERT_EQ(FakeTransport::sent.size(), 3u);
    EXPECT_EQ(FakeTransport::sent[0].bytes, "first");
    EXPECT_EQ(FakeTransport::sent[1].bytes, "second");
    EXPECT_EQ(FakeTransport::sent[2].bytes, "");
}

TEST_F(StreamsTest, AFailedSendLosesThatMessageOnly) {
    wxPVM::OutStream out(&FakeTransport::Send);
    out.Write("lost", 4);
    FakeTransport::sendStatus = -31;
    // The fake records a message even when it reports failure, hence two entries at the end. Had
    // the stream kept the bytes for another try, the second would read "lostnext".
    EXPECT_EQ(Flush(out), -31);
    FakeTransport::sendStatus = 0;
    out.Write("next", 4);
    EXPECT_EQ(Flush(out), 0);
    ASSERT_EQ(FakeTransport::sent.size(), 2u);
    EXPECT_EQ(FakeTransport::sent[1].bytes, "next");
}

TEST_F(StreamsTest, FillServesOneMessageAndReportsSenderAndTag) {
    FakeTransport::inbox.push_back({"payload", 0x40001, 5});
    wxPVM::InStream in(&FakeTransport::Recv);
    int tid = 0x40001, tag = -1;
    EXPECT_EQ(in.fill(tid, tag), 0);
    EXPECT_EQ(tid, 0x40001);
    EXPECT_EQ(tag, 5);
    ASSERT_EQ(in.size(), 7);
    // The view through data and size is of the whole message; the two reads after it take 3 + 4
    // bytes of the same 7.
    EXPECT_EQ(std::string(in.data(), in.size()), "payload");
    EXPECT_EQ(Read(in, 3), "pay");
    EXPECT_EQ(Read(in, 4), "load");
}

TEST_F(StreamsTest, AShortReadReportsItsCountAndLaterReadsGetNothing) {
    // The base stream clears the part of the reader's buffer that no byte
    // reached; what a reader may use is what LastRead counts.
    FakeTransport::inbox.push_back({"abcde", 7, 1});
    wxPVM::InStream in(&FakeTransport::Recv);
    ASSERT_EQ(Fill(in), 0);
    char buf[8];
    // The filler is neither message data nor zero, so a byte the read left alone would show.
    std::fill(buf, buf + 8, '#');
    in.Read(buf, 8);
    EXPECT_EQ(in.LastRead(), 5u);
    EXPECT_EQ(std::string(buf, 8), std::string("abcde\0\0\0", 8));
    std::fill(buf, buf + 8, '#');
    in.Read(buf, 8);
    EXPECT_EQ(in.LastRead(), 0u);
    EXPECT_EQ(std::string(buf, 8), std::string(8, '\0')) << "no stale bytes";
    EXPECT_EQ(in.GetLastError(), wxSTREAM_NO_ERROR) << "the end shows only as a short count";
    EXPECT_EQ(Read(in, 1), "");
}

TEST_F(StreamsTest, FillDiscardsTheUnreadRest) {
    FakeTransport::inbox.push_back({"abcdef", 7, 1});
    FakeTransport::inbox.push_back({"XYZ", 7, 1});
    wxPVM::InStream in(&FakeTransport::Recv);
    ASSERT_EQ(Fill(in), 0);
    EXPECT_EQ(Read(in, 2), "ab");
    // "cdef" is still unread here. The next read asks for 10 bytes and must get the 3 of the new
    // message, not the old rest in front of them.
    ASSERT_EQ(Fill(in), 0);
    EXPECT_EQ(Read(in, 10), "XYZ");
}

TEST_F(StreamsTest, AMessageAfterOneReadToItsEndIsReadWhole) {
    FakeTransport::inbox.push_back({"ab", 7, 1});
    FakeTransport::inbox.push_back({"cd", 7, 1});
    wxPVM::InStream in(&FakeTransport::Recv);
    ASSERT_EQ(Fill(in), 0);
    EXPECT_EQ(Read(in, 5), "ab");
    // Puts the stream past its end before the next fill; if that state stuck, the read of "cd"
    // would return nothing.
    EXPECT_EQ(Read(in, 5), "");
    ASSERT_EQ(Fill(in), 0);
    EXPECT_EQ(Read(in, 5), "cd");
}

TEST_F(StreamsTest, AnEmptyMessageOffersNoBytes) {
    FakeTransport::inbox.push_back({"", 7, 1});
    wxPVM::InStream in(&FakeTransport::Recv);
    // An empty message is a success, told from a failed receive by the status.
    ASSERT_EQ(Fill(in), 0);
    EXPECT_EQ(in.size(), 0);
    EXPECT_EQ(Read(in, 4), "");
}

TEST_F(StreamsTest, NoBytesBeforeTheFirstFill) {
    wxPVM::InStream in(&FakeTransport::Recv);
    // Matches the state after a failed receive: a null pointer and size 0, with reads that return
    // no bytes.
    EXPECT_EQ(in.data(), nullptr);
    EXPECT_EQ(in.size(), 0);
    EXPECT_EQ(Read(in, 4), "");
}

TEST_F(StreamsTest, NoBytesAfterAFailedReceive) {
    // The failed receive leaves a stray array and a length of 99 behind; the
    // stream must neither serve them nor the previous message, nor leak.
    FakeTransport::inbox.push_back({"previous", 7, 1});
    wxPVM::InStream in(&FakeTransport::Recv);
    ASSERT_EQ(Fill(in), 0);
    EXPECT_EQ(Read(in, 3), "pre");
    // The inbox is empty now, so the fake returns its -14, which fill must pass on unchanged.
    EXPECT_EQ(Fill(in), -14);
    EXPECT_EQ(in.data(), nullptr);
    EXPECT_EQ(in.size(), 0);
    EXPECT_EQ(Read(in, 4), "");

    FakeTransport::inbox.push_back({"later", 7, 1});
    ASSERT_EQ(Fill(in), 0);
    EXPECT_EQ(Read(in, 9), "later") << "a failure does not spoil the next message";
}
