/*
 * Tests AdoptReply, which checks a received reply and then replaces a worker's elite list and best
 * tour with it. Offer puts bytes in the fake transport's inbox, fills the input stream from it and
 * hands the stream on. A valid reply must replace the whole state with a known number of draws; a
 * faulty one must leave state and generator untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "search/Naj.h"
#include "search/Perm.h"
#include "search/Random.h"
#include "search/Reply.h"
#include "tests/exchange/FakeTransport.h"
#include "tests/exchange/TestPayloads.h"
#include "tests/search/Matrix.h"

namespace {

// A worker's elite list and best tour before the reply: capacity 3, two
// candidates with their own tabu lists.
class ReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        FillTestMatrix(5, true);
        FakeTransport::Reset();
        for (int i = 0; i < 2; ++i) {
            Tabu t(6);
            t.dodaj(Perm(Tour(20 + i)));
            naj.wstaw(PermITabu(Perm(Tour(10 + i)), t));
        }
    }

    // Receives bytes as the reply and offers it to the state.
    bool Offer(const std::string& bytes, wxString& error) {
        FakeTransport::inbox.push_back({bytes, 0x40001, 3});
        int tid = 0x40001, tag = -1;
        // A failed receive also gives false but leaves error as it was, so tests of a refusal look
        // at the text too.
        if (in.fill(tid, tag) != 0) return false;
        return AdoptReply(in, naj, best, error);
    }

    Naj naj{3};
    Perm best{Tour(0)};
    wxPVM::InStream in{&FakeTransport::Recv};
};

}  // namespace

TEST_F(ReplyTest, AValidReplyReplacesEliteListAndBestTour) {
    const struct {
        const char* what;
        Payload reply;
    } cases[] = {
        {"another capacity", SamplePayload(6, 2, 4, 2)},
        {"capacity 0", SamplePayload(0, 0, 0, 0)},
        {"an empty list of capacity 4", SamplePayload(4, 0, 0, 0)},
        {"candidates with long tabu lists", SamplePayload(3, 3, 30, 5)},
    };
    // The state is not reset between cases, so a reply also has to replace what the one before it
    // left.
    for (const auto& c : cases) {
        const int k = static_cast<int>(c.reply.candidates.size());
        const unsigned seed = 41;
        // Two candidates mean 47 x 3 = 141 draws; an empty list still means 47.
        const int next = DrawAfter(seed, 47 * (1 + k));
        Random::Set(seed);
        wxString error;
        ASSERT_TRUE(Offer(Bytes(c.reply), error)) << c.what << ": " << error;
        EXPECT_EQ(Random::Get(), next) << c.what << ": the loads draw 47 x (1 + " << k << ")";
        EXPECT_TRUE(PayloadOf(naj, best) == AsHeld(c.reply)) << c.what;
    }
}

TEST_F(ReplyTest, TheReceivedBestTourIsTakenEvenWhenCostlier) {
    Perm cheaper(Tour(3)), costlier(Tour(17));
    // Orders the two tours by cost, so the test does not depend on which is dearer under this
    // matrix.
    if (costlier < cheaper) std::swap(cheaper, costlier);
    ASSERT_LT(cheaper.getCel(), costlier.getCel()) << "the fixture's tours must differ in cost";
    best = cheaper;
    Payload reply = SamplePayload(4, 0, 0, 0);
    reply.best = costlier.getCities();
    wxString error;
    ASSERT_TRUE(Offer(Bytes(reply), error)) << error;
    EXPECT_EQ(best.getCities(), costlier.getCities());
    EXPECT_EQ(best.getCel(), costlier.getCel());
}

TEST_F(ReplyTest, AFaultyReplyChangesNothingAndDrawsNothing) {
    // Taken once, before the loop, so changes that add up over several faulty replies would show
    // as well.
    const Payload before = PayloadOf(naj, best);
    for (const MalformedPayload& m : MalformedPayloads()) {
        const unsigned seed = 77;
        // With no draws skipped, this is the first value of the seed.
        const int next = DrawAfter(seed, 0);
        Random::Set(seed);
        wxString error;
        EXPECT_FALSE(Offer(m.bytes, error)) << m.what;
        EXPECT_NE(error.Find(m.error), wxNOT_FOUND) << m.what << ": " << error;
        EXPECT_EQ(Random::Get(), next) << m.what << ": nothing may be drawn";
        EXPECT_TRUE(PayloadOf(naj, best) == before) << m.what;
    }
}
