#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <string>

#include "exchange/Payload.h"
#include "tests/exchange/TestPayloads.h"

namespace {

bool Decode(const std::string& bytes, Payload& out, wxString& error) {
    return DecodePayload(bytes.data(), bytes.size(), out, error);
}

}  // namespace

TEST(Payload, WellFormedPayloadsComeBackAsSent) {
    const struct {
        const char* what;
        Payload payload;
    } cases[] = {
        {"a worker's usual report", SamplePayload(4, 4, 10, 10)},
        {"an empty elite list", SamplePayload(4, 0, 0, 0)},
        {"capacity 0", SamplePayload(0, 0, 0, 0)},
        {"more candidates than the capacity", SamplePayload(2, 5, 3, 1)},
        {"tabu lists holding more tours than their length", SamplePayload(4, 2, 1, 4)},
        {"tabu length 0 and no tours", SamplePayload(4, 3, 0, 0)},
        {"the largest numbers taken", SamplePayload(1000000, 1, 1000000, 2)},
    };
    for (const auto& c : cases) {
        Payload back;
        wxString error;
        EXPECT_TRUE(Decode(Bytes(c.payload), back, error)) << c.what << ": " << error;
        EXPECT_TRUE(back == c.payload) << c.what;
    }
}

TEST(Payload, RecordsAreLaidOutInOrder) {
    Payload p = SamplePayload(7, 1, 3, 2);
    const std::string expected = Raw()
                                     .Int(7)
                                     .Int(1)
                                     .Array(p.candidates[0].tour)
                                     .Int(3)
                                     .Int(2)
                                     .Array(p.candidates[0].tabu[0])
                                     .Array(p.candidates[0].tabu[1])
                                     .Array(p.best);
    EXPECT_EQ(Bytes(p), expected);
}

TEST(Payload, MalformedPayloadsAreRefusedWithWhatAndWhere) {
    for (const MalformedPayload& m : MalformedPayloads()) {
        Payload out;
        wxString error;
        EXPECT_FALSE(Decode(m.bytes, out, error)) << m.what;
        EXPECT_NE(error.Find(m.error), wxNOT_FOUND)
            << m.what << ": said \"" << error << "\", expected \"" << m.error << "\"";
    }
}

TEST(Payload, EveryCutOfAPayloadIsRefusedAsTruncated) {
    const std::string whole = Bytes(SamplePayload(4, 2, 3, 2));
    for (size_t n = 0; n < whole.size(); ++n) {
        Payload out;
        wxString error;
        ASSERT_FALSE(Decode(whole.substr(0, n), out, error)) << n << " bytes";
        EXPECT_NE(error.Find("the payload ends"), wxNOT_FOUND) << n << " bytes: " << error;
    }
}

TEST(Payload, NoBytesAtAllIsRefusedNotRead) {
    Payload out;
    wxString error;
    EXPECT_FALSE(DecodePayload(nullptr, 0, out, error));
    EXPECT_NE(error.Find("elite capacity"), wxNOT_FOUND) << error;
}

TEST(Payload, ADecodedPayloadReplacesWhatItWasGiven) {
    Payload out = SamplePayload(9, 3, 2, 2);
    wxString error;
    ASSERT_TRUE(Decode(Bytes(SamplePayload(4, 1, 2, 1)), out, error)) << error;
    EXPECT_TRUE(out == SamplePayload(4, 1, 2, 1));
}

TEST(Payload, IsTour) {
    wxArrayInt reversed;
    for (int c = 47; c >= 1; --c) reversed.Add(c);
    wxArrayInt repeated = Tour(0);
    repeated[10] = repeated[20];
    wxArrayInt withZero = Tour(0);
    withZero[0] = 0;
    wxArrayInt with48 = Tour(0);
    with48[46] = 48;
    wxArrayInt shorter = Tour(0);
    shorter.RemoveAt(0);
    wxArrayInt longer = Tour(0);
    longer.Add(1);
    const struct {
        const char* what;
        wxArrayInt tour;
        bool expected;
    } cases[] = {
        {"identity", Tour(0), true},    {"rotated", Tour(13), true},
        {"reversed", reversed, true},   {"a city twice", repeated, false},
        {"city 0", withZero, false},    {"city 48", with48, false},
        {"46 entries", shorter, false}, {"48 entries", longer, false},
        {"empty", wxArrayInt(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTour(c.tour), c.expected) << c.what;
}
