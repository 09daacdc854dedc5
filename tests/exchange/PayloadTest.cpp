/*
 * Feeds the payload decoder and checker byte strings made from known payloads, and compares the
 * result with the payload sent or with the words of the refusal. Most inputs come from the encoder
 * through Bytes; hand-written bytes stand in where the encoder cannot vouch for itself or cannot
 * produce the fault. How long a tour must be follows from the distance matrix installed at the
 * time, which is state shared by the whole process. The earlier tests count on the 48-city
 * default, so those that change the size do it through a scoped object that puts the default back.
 */
#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <iterator>
#include <string>
#include <vector>

#include "exchange/Payload.h"
#include "problem/Odleglosc.h"
#include "tests/exchange/TestPayloads.h"

namespace {

// The length travels with the pointer, so zero bytes inside the string count as data. An empty
// string still gives a non-null pointer here, which is why the null pointer has a test of its own.
bool Decode(const std::string& bytes, Payload& out, wxString& error) {
    return DecodePayload(bytes.data(), bytes.size(), out, error);
}

}  // namespace

// Equality covers the capacity, the candidates in order with their tabu lists, and the best tour.
// Decoding must not trim to the limits it reads: five candidates with a capacity of 2 come back as
// five.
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

// The round trip cannot see a layout mistake that encoder and decoder share, so the expected bytes
// are built by hand. A tour takes 4 + 47 * 4 = 192 bytes, which makes 8 + 192 + 8 + 2 * 192 + 192
// = 784 here.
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
        // The table may hold just the telling part of a message, so this looks for it inside the
        // text and does not compare the whole.
        EXPECT_NE(error.Find(m.error), wxNOT_FOUND)
            << m.what << ": said \"" << error << "\", expected \"" << m.error << "\"";
    }
}

TEST(Payload, EveryCutOfAPayloadIsRefusedAsTruncated) {
    const std::string whole = Bytes(SamplePayload(4, 2, 3, 2));
    // The whole payload is 8 + 2 * (192 + 8 + 2 * 192) + 192 = 1368 bytes, and n stops one short
    // of it. Cuts that fall between two records count too: the first 1176 bytes lack exactly the
    // best tour and are still refused.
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
    // The capacity is the first record, so it is the one reported as missing.
    EXPECT_NE(error.Find("elite capacity"), wxNOT_FOUND) << error;
}

TEST(Payload, ADecodedPayloadReplacesWhatItWasGiven) {
    // Starts with three candidates where the decoded payload has one; a decoder that appended
    // would end with four.
    Payload out = SamplePayload(9, 3, 2, 2);
    wxString error;
    ASSERT_TRUE(Decode(Bytes(SamplePayload(4, 1, 2, 1)), out, error)) << error;
    EXPECT_TRUE(out == SamplePayload(4, 1, 2, 1));
}

TEST(Payload, IsTour) {
    wxArrayInt reversed;
    for (int c = 47; c >= 1; --c) reversed.Add(c);
    // Entry i of Tour(0) is city i + 1, so city 21 now stands at both 10 and 20 and city 11 is
    // gone, while the count stays 47.
    wxArrayInt repeated = Tour(0);
    repeated[10] = repeated[20];
    wxArrayInt withZero = Tour(0);
    withZero[0] = 0;
    wxArrayInt with48 = Tour(0);
    with48[46] = 48;
    // The 46 cities left are distinct and in range, so the count alone gives this one away.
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

namespace {

// The installed matrix at a size of the test's choosing, the default 48
// zeros again afterwards.
class CitiesInstalled {
public:
    explicit CitiesInstalled(int cities) {
        // Only the size matters to these tests, so all distances are zero.
        problem::InstallDistances(cities, std::vector<double>(cities * cities, 0.0));
    }
    // Runs at the end of each loop pass as well as on an early return, so a later test that uses
    // 47-entry tours finds the size it expects.
    ~CitiesInstalled() { problem::InstallDistances(48, std::vector<double>(48 * 48, 0.0)); }
};

// The cities 1..n rotated by shift.
wxArrayInt TourOf(int n, int shift) {
    wxArrayInt t;
    // TourOf(4, 3) gives 4, 1, 2, 3. Shifts wrap at n, so a shift of n is the same tour as a shift
    // of 0.
    for (int i = 0; i < n; ++i) t.Add((i + shift) % n + 1);
    return t;
}

// Four candidates with twenty tabu tours each, every tour of n entries.
Payload FullPayload(int n) {
    Payload p;
    p.capacity = 4;
    for (int i = 0; i < 4; ++i) {
        Payload::Candidate c;
        c.tour = TourOf(n, i);
        c.tabuLen = 20;
        // With small n these shifts wrap and tours repeat within a list, which a payload may do:
        // only a city repeated inside one tour is a fault.
        for (int j = 0; j < 20; ++j) c.tabu.push_back(TourOf(n, 7 * i + j));
        p.candidates.push_back(c);
    }
    p.best = TourOf(n, n - 1);
    return p;
}

// Sizes around the one-word check (up to 63 entries) and the largest.
constexpr int kSizes[] = {5, 6, 48, 64, 65, 66, 280, 1002, 3000};

}  // namespace

TEST(Payload, EverySizeTakesItsOwnToursAndRefusesOthers) {
    for (const int cities : kSizes) {
        // Has to outlive the encoding, decoding and checking below, which all belong to this size.
        // Tours hold the cities 1 to n, hence one entry fewer than there are cities.
        const CitiesInstalled installed(cities);
        const int n = cities - 1;
        const Payload good = FullPayload(n);
        Payload back;
        wxString error;
        EXPECT_TRUE(Decode(Bytes(good), back, error)) << cities << " cities: " << error;
        EXPECT_TRUE(back == good) << cities << " cities";
        EXPECT_TRUE(CheckPayload(Bytes(good).data(), Bytes(good).size(), error)) << error;

        // Edits a copy, so each fault is the only one in its payload and the next starts from the
        // good one.
        auto edited = [&good](auto edit) {
            Payload p = good;
            edit(p);
            return Bytes(p);
        };
        const wxString range = wxString::Format("not a city from 1 to %d", n);
        // Messages count candidates and tabu tours from 1 but entries from 0. With 5 cities the
        // first case sets candidates[2].tabu[19][3] to 5 and must read "candidate 3 tabu tour 20:
        // entry 3 is 5, not a city from 1 to 4".
        const struct {
            const char* what;
            std::string bytes;
            wxString error;
        } faults[] = {
            {"the city beyond the last",
             edited([n](Payload& p) { p.candidates[2].tabu[19][n - 1] = n + 1; }),
             wxString::Format("candidate 3 tabu tour 20: entry %d is %d, ", n - 1, n + 1) + range},
            {"city 0", edited([](Payload& p) { p.best[0] = 0; }),
             "best tour: entry 0 is 0, " + range},
            {"a city twice",
             edited([n](Payload& p) { p.candidates[0].tour[n - 1] = p.candidates[0].tour[0]; }),
             "candidate 1 tour: city 1 appears twice"},
            {"one entry too many", edited([](Payload& p) { p.best.Add(1); }),
             wxString::Format("best tour: %d entries, not %d", n + 1, n)},
            {"one entry too few", edited([](Payload& p) { p.best.RemoveAt(0); }),
             wxString::Format("best tour: %d entries, not %d", n - 1, n)},
            {"a 48-city tour", edited([](Payload& p) { p.best = Tour(0); }),
             wxString::Format("best tour: 47 entries, not %d", n)},
        };
        for (const auto& f : faults) {
            // At 48 cities this tour has the right length and the payload would be accepted.
            if (n == 47 && std::string(f.what) == "a 48-city tour") continue;
            Payload out;
            EXPECT_FALSE(Decode(f.bytes, out, error)) << cities << " cities, " << f.what;
            // Compares the full text. The string still holds an earlier message, so a refusal must
            // replace it and not add to it.
            EXPECT_EQ(error, f.error) << cities << " cities, " << f.what;
            EXPECT_FALSE(CheckPayload(f.bytes.data(), f.bytes.size(), error)) << f.what;
        }
    }
}

TEST(Payload, ATourCheckedAfterAFaultyOneStartsAfresh) {
    // The marks of one check must neither leak into the next nor be missed by it.
    for (const int cities : kSizes) {
        const CitiesInstalled installed(cities);
        const int n = cities - 1;
        // For n = 4 this is 1, 2, 3, 3, and the tour with a city outside the range is 1, 2, 5, 4.
        wxArrayInt repeated = TourOf(n, 0);
        repeated[n - 1] = repeated[n - 2];
        wxArrayInt outside = TourOf(n, 0);
        outside[n / 2] = n + 1;
        // A good tour follows each kind of faulty one, and the same good tour comes twice running:
        // marks left from the first pass would make all its cities look repeated.
        const wxArrayInt checks[] = {TourOf(n, 0), repeated,     TourOf(n, 1), outside,
                                     TourOf(n, 2), TourOf(n, 2), repeated};
        const bool expected[] = {true, false, true, false, true, true, false};
        for (size_t i = 0; i < std::size(checks); ++i)
            EXPECT_EQ(IsTour(checks[i]), expected[i]) << cities << " cities, check " << i;
    }
}
