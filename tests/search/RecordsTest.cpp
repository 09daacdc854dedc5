/*
 * Tests the binary records of tours, tabu lists and elite lists. Objects are saved to bytes or
 * loaded from hand-built records, then compared with the expected bytes, tours, cost bits and
 * number of random draws. Receivers usually hold something else beforehand, so that a load which
 * merely adds to old contents would be noticed. An elite list and the best tour follow each other
 * in one stream and must be read in that order.
 */
#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/Encoding.h"
#include "search/Naj.h"
#include "search/Perm.h"
#include "search/Random.h"
#include "search/Tabu.h"
#include "tests/exchange/TestPayloads.h"
#include "tests/search/Matrix.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class T>
std::string Saved(const T& record) {
    wxMemoryOutputStream out;
    record.save(out);
    std::string s(out.GetSize(), '\0');
    // An empty record needs no copy.
    if (!s.empty()) out.CopyTo(&s[0], s.size());
    return s;
}

template <class T>
void Load(T& record, const std::string& bytes) {
    // The stream reads from the caller's bytes, which outlive it here.
    wxMemoryInputStream in(bytes.data(), bytes.size());
    record.load(in);
}

// Non-integer distances: costs whose bits depend on the order of the sums.
class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override { FillTestMatrix(7, false); }

    static double Cost(const wxArrayInt& tour) { return Perm(tour).getCel(); }

    // A Naj of capacity 2 already holding a candidate: what a load must replace.
    static void Occupy(Naj& naj) {
        // The old tabu list has a length of 5 and the old tours are Tour(30) and Tour(31), so
        // leftovers can be told from loaded data.
        Tabu t(5);
        t.dodaj(Perm(Tour(30)));
        naj.wstaw(PermITabu(Perm(Tour(31)), t));
    }
};

// A tabu list's record: its length, then `held` tours, Tour(0) oldest.
Raw TabuRecord(int len, int held) {
    Raw record;
    record.Int(len).Int(held);
    for (int j = 0; j < held; ++j) record.Array(Tour(j));
    return record;
}

// Reads the size of the process's data segment from Linux's /proc. The prefix "VmData:" has 7
// characters; stol skips the blanks after it and stops at the unit. Returns -1 when the line is
// not found.
long VmDataKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmData:", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

}  // namespace

TEST_F(RecordsTest, TourRoundTripsBitForBit) {
    Random::Set(3);
    for (int i = 0; i < 5; ++i) {
        const Perm sent;
        EXPECT_EQ(Saved(sent), Raw().Array(sent.getCities()).str());
        // Begins as a different object with its own tour, which the load has to overwrite.
        Perm back(Tour(i));
        Load(back, Saved(sent));
        EXPECT_EQ(back.getCities(), sent.getCities());
        EXPECT_TRUE(SameBits(back.getCel(), sent.getCel()))
            << back.getCel() << " " << sent.getCel();
    }
}

TEST_F(RecordsTest, TabuRecordLoadsAsItsLengthRuleLeavesIt) {
    const struct {
        int len;
        int held;
    } cases[] = {{2, 5}, {5, 2}, {3, 3}, {0, 3}, {3, 0}, {0, 0}};
    for (const auto& c : cases) {
        const Raw record = TabuRecord(c.len, c.held);
        Tabu t(9);
        t.dodaj(Perm(Tour(40)));
        Load(t, record);
        // With length 2 and five tours held, two are kept and the offset is 5 - 2 = 3, which
        // leaves Tour(3) and Tour(4). With length 5 and two held, both stay and the length is
        // still 5.
        const int kept = std::min(c.len, c.held);
        EXPECT_EQ(t.getLen(), c.len) << c.len << "/" << c.held;
        ASSERT_EQ(t.getCount(), kept) << c.len << "/" << c.held;
        Raw expected;
        // A list writes the number of tours it kept, which may be less than the record it was
        // loaded from claimed.
        expected.Int(c.len).Int(kept);
        for (int j = 0; j < kept; ++j) {
            EXPECT_EQ(t[j].getCities(), Tour(c.held - kept + j)) << "the last ones, oldest first";
            expected.Array(Tour(c.held - kept + j));
        }
        EXPECT_EQ(Saved(t), expected.str());
    }
}

// A reply's tabu lists are read in place, into the tours a list holds already
// (a full ring among them), and their costs are worked out only when asked
// for: the tours, the draws and the cost bits are those of the stream's read,
// also in a copy made before any cost was asked for.
TEST_F(RecordsTest, TabuRecordReadInPlaceIsTheStreamsRead) {
    const struct {
        int len;
        int held;
    } cases[] = {{2, 5}, {5, 2}, {3, 3}, {0, 3}, {3, 0}, {4, 9}};
    for (const auto& c : cases) {
        const Raw record = TabuRecord(c.len, c.held);
        Tabu streamed(3), inPlace(3);
        // Five tours go into lists of length 3, so both have already dropped their oldest tours
        // before the load.
        for (int j = 0; j < 5; ++j) {
            streamed.dodaj(Perm(Tour(40 + j)));
            inPlace.dodaj(Perm(Tour(40 + j)));
        }
        Random::Set(11);
        Load(streamed, record);
        // The value after the load shows how far the generator advanced. The in-place read starts
        // from the same seed and must arrive at the same value.
        const int drawn = Random::Get();
        Random::Set(11);
        IntReader in(record.str().data(), record.str().size());
        inPlace.load(in);
        EXPECT_EQ(Random::Get(), drawn) << c.len << "/" << c.held;
        // Has to stay ahead of the loop, which asks for costs: the copy must be able to work them
        // out by itself. The loop asks the copy first and the original afterwards.
        const Tabu copied(inPlace);
        ASSERT_EQ(inPlace.getCount(), streamed.getCount()) << c.len << "/" << c.held;
        for (int j = 0; j < streamed.getCount(); ++j) {
            EXPECT_EQ(copied[j].getCities(), streamed[j].getCities());
            EXPECT_TRUE(SameBits(copied[j].getCel(), streamed[j].getCel()));
            EXPECT_TRUE(SameBits(inPlace[j].getCel(), streamed[j].getCel()));
        }
        EXPECT_EQ(Saved(inPlace), Saved(streamed));
    }
}

TEST_F(RecordsTest, EliteRecordKeepsTheCheapestInOrder) {
    const struct {
        int capacity;
        int held;
    } cases[] = {{4, 6}, {7, 2}, {2, 2}, {0, 3}, {4, 0}, {0, 0}};
    for (const auto& c : cases) {
        const Payload sent = SamplePayload(c.capacity, c.held, 3, 2);
        Naj naj(2);
        Occupy(naj);
        Perm best(Tour(0));
        const std::string bytes = Bytes(sent);
        // One stream serves both loads: naj.load must stop exactly where the record of the best
        // tour begins.
        wxMemoryInputStream record(bytes.data(), bytes.size());
        naj.load(record);
        best.load(record);

        // With capacity 4 and six candidates sent, four remain. With capacity 7 and two sent, both
        // remain and the receiver's capacity grows from 2 to 7.
        const Payload expected = AsHeld(sent);
        EXPECT_TRUE(PayloadOf(naj, best) == expected) << c.capacity << "/" << c.held;
        EXPECT_EQ(naj.getLen(), c.capacity) << "the record's capacity, not the receiver's";
        for (int i = 0; i < naj.getCount(); ++i)
            EXPECT_TRUE(SameBits(naj[i].perm.getCel(), Cost(expected.candidates[i].tour)));
    }
}

TEST_F(RecordsTest, SavedStateIsThePayloadEncoding) {
    Random::Set(8);
    Naj naj(4);
    // Seven offers compete for four places. Their tabu lists hold 0 to 6 tours, each with one
    // place free, so the saved lists differ in size.
    for (int i = 0; i < 7; ++i) {
        Tabu t(i + 1);
        for (int j = 0; j < i; ++j) t.dodaj(Perm());
        naj.wstaw(PermITabu(Perm(), t));
    }
    const Perm best;
    const std::string saved = Saved(naj) + Saved(best);
    const Payload state = PayloadOf(naj, best);
    // Checked in both directions: the encoder must give the saved bytes, and decoding those bytes
    // must give the same state.
    EXPECT_EQ(Bytes(state), saved);
    Payload decoded;
    wxString error;
    ASSERT_TRUE(DecodePayload(saved.data(), saved.size(), decoded, error)) << error;
    EXPECT_TRUE(decoded == state);
}

TEST_F(RecordsTest, LoadingAnEliteRecordDraws47ForTheScratchAnd47PerCandidate) {
    for (int k : {0, 1, 4, 6}) {
        const std::string bytes = Bytes(SamplePayload(4, k, 3, 2));
        const unsigned seed = 100 + k;
        // For k = 6 that is 47 x 7 = 329 draws, although just four candidates fit. Tours inside
        // the tabu lists add none.
        const int expected = DrawAfter(seed, 47 * (1 + k));
        // Seeded before naj and best are built, so the count also shows that building them draws
        // nothing.
        Random::Set(seed);
        Naj naj(4);
        Perm best(Tour(0));
        wxMemoryInputStream in(bytes.data(), bytes.size());
        naj.load(in);
        best.load(in);
        EXPECT_EQ(Random::Get(), expected) << k << " candidates";
    }
}

TEST_F(RecordsTest, ClaimedSizesReserveNoRoomUpFront) {
    // Capacity and tabu lengths of a million would cost 8 MB of pointers each
    // if reserved as claimed; the candidates hold one tour apiece.
    Payload claim = SamplePayload(kMostInRecord, 3, kMostInRecord, 1);
    // One less than the capacity, so that the two lengths cannot be mistaken for each other in the
    // checks below.
    for (Payload::Candidate& c : claim.candidates) c.tabuLen = kMostInRecord - 1;
    const std::string bytes = Bytes(claim);
    // Measured after the payload is encoded, so its own memory is not counted.
    const long before = VmDataKiB();
    ASSERT_GT(before, 0);
    Naj naj(4);
    Perm best(Tour(0));
    wxMemoryInputStream in(bytes.data(), bytes.size());
    naj.load(in);
    best.load(in);
    EXPECT_EQ(naj.getLen(), kMostInRecord);
    EXPECT_EQ(naj[0].tabu.getLen(), kMostInRecord - 1);
    // The limit of 4 MB lies below the 8 MB that a single reservation at the claimed size would
    // take.
    EXPECT_LT(VmDataKiB() - before, 4 * 1024) << "KiB of data segment grown";
}
