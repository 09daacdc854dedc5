/*
 * Checks that recorded replies survive being taken apart, coded as differences and put back.
 * Replies come from EvolvingReplies or are written by hand with Raw; SplitReply turns bytes into
 * numbers and tours, JoinReply reverses it, DiffReply codes a reply against the one before, and
 * PatchReply rebuilds it from that same predecessor. The last test sends replies through two
 * ReplyChain objects, the reader taking each piece in the order the writer stored it. Damaged
 * records and damaged differences must be answered with false.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flight/ReplyChain.h"
#include "flight/ReplyParts.h"
#include "tests/flight/EvolvingReplies.h"

using coordinator::DiffReply;
using coordinator::JoinReply;
using coordinator::PatchReply;
using coordinator::ReplyChain;
using coordinator::ReplyParts;
using coordinator::SplitReply;

namespace {

// The wire bytes, written by hand: 4-byte little-endian integers.
struct Raw {
    // The methods return the object itself so that a record reads as one chain. On a temporary,
    // bytes has to be copied or used within the same full expression, because it dies with the
    // temporary.
    std::string bytes;
    Raw& Int(std::int64_t v) {
        // The conversion wraps modulo 2^32, so -1 becomes four 0xff bytes and negative counts can
        // be written; 300 becomes 2c 01 00 00.
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((u >> shift) & 0xff);
        return *this;
    }
    Raw& Byte(char c) {
        bytes += c;
        return *this;
    }
    Raw& Tour(std::vector<int> t) {
        // The length goes first: Tour({1, 2}) adds the three integers 2, 1, 2, which is 12 bytes.
        Int(static_cast<std::int64_t>(t.size()));
        for (int c : t) Int(c);
        return *this;
    }
};

std::vector<std::string> Replies(int cities, int n, unsigned seed) {
    EvolvingReplies source(cities, seed);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(source.Next());
    return out;
}

ReplyParts Split(const std::string& bytes) {
    ReplyParts parts;
    // EXPECT and not ASSERT, since a fatal assertion needs a function returning void; after a
    // failure the caller still gets whatever parts holds.
    EXPECT_TRUE(SplitReply(bytes.data(), bytes.size(), parts));
    return parts;
}

constexpr int kSizes[] = {5, 48, 280, 1002};

}  // namespace

TEST(ReplyParts, ARepliesPartsJoinToItsBytes) {
    for (const int cities : kSizes)
        for (const std::string& reply : Replies(cities, 20, 3)) {
            ReplyParts parts = Split(reply);
            std::string back;
            JoinReply(parts, back);
            ASSERT_EQ(back, reply) << cities << " cities";
        }
}

TEST(ReplyParts, BytesThatAreNoRecordsAreNotTakenApart) {
    // A complete record of 13 integers: 4, one candidate with tour {1, 2}, then 3, one tabu tour
    // {2, 1}, and the closing tour {1, 2}. Two cases below shorten or lengthen these 52 bytes by
    // one.
    const std::string one =
        Raw().Int(4).Int(1).Tour({1, 2}).Int(3).Int(1).Tour({2, 1}).Tour({1, 2}).bytes;
    // The overlong tour claims 2^30 cities with 4 bytes left. At 4 bytes a city that is 2^32
    // bytes, which a 32-bit size would wrap to 0.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"text", "hello, world"},
        {"cut short", one.substr(0, one.size() - 1)},
        {"a byte more", one + '\0'},
        {"a negative candidate count", Raw().Int(4).Int(-1).Tour({1}).bytes},
        {"a negative tabu count", Raw().Int(4).Int(1).Tour({1}).Int(3).Int(-1).Tour({1}).bytes},
        {"a negative tour length", Raw().Int(4).Int(0).Int(-2).bytes},
        {"a tour longer than the bytes", Raw().Int(4).Int(0).Int(1 << 30).Int(1).bytes},
    };
    ReplyParts parts;
    // The unaltered record has to be accepted first; otherwise the refusals of its altered copies
    // would prove nothing.
    EXPECT_TRUE(SplitReply(one.data(), one.size(), parts));
    for (const auto& c : cases)
        EXPECT_FALSE(SplitReply(c.bytes.data(), c.bytes.size(), parts)) << c.what;
}

TEST(ReplyParts, EveryReplyPatchesBackFromTheOneBefore) {
    for (const int cities : kSizes) {
        // Starts without tours, so the first reply of each size is coded with no earlier reply to
        // refer to.
        ReplyParts last;
        for (const std::string& reply : Replies(cities, 60, 11)) {
            const ReplyParts next = Split(reply);
            std::string diff;
            DiffReply(last, next, diff);
            ReplyParts back;
            ASSERT_TRUE(PatchReply(last, diff.data(), diff.size(), back)) << cities << " cities";
            ASSERT_EQ(back.numbers, next.numbers) << cities << " cities";
            ASSERT_EQ(back.tours, next.tours) << cities << " cities";
            last = next;
        }
    }
}

TEST(ReplyParts, ANewCandidateInFrontCostsItsOwnToursOnly) {
    // Three candidates, then a fourth in front of them: every tour of the
    // three is the same as before, one place later; the new tabu list is a
    // chain of swaps.
    const int n = 1001;
    std::vector<int> tour(n);
    for (int i = 0; i < n; ++i) tour[i] = i + 1;
    auto swapped = [](std::vector<int> t, int a) {
        std::swap(t[a], t[a + 1]);
        return t;
    };
    auto candidate = [&](int from, Raw& raw) {
        std::vector<int> t = tour;
        std::vector<std::vector<int>> chain;
        // The position wraps at n - 1 so that a + 1 stays inside the tour: from 900 the swaps fall
        // at 900, 937, 974, then 11. Each swap works on the result of the one before, so
        // neighbours in the chain differ in two places.
        for (int j = 0; j < 20; ++j) chain.push_back(t = swapped(t, (from + 37 * j) % (n - 1)));
        // t has all 20 swaps by now; one more gives the candidate's own tour, which is written
        // ahead of its tabu list and lies 21 swaps from the starting tour.
        raw.Tour(swapped(t, from)).Int(20).Int(20);
        for (const std::vector<int>& c : chain) raw.Tour(c);
    };
    Raw before, after;
    before.Int(4).Int(3);
    after.Int(4).Int(4);
    // Only the later reply gets this candidate, and it goes first, so the old tours all sit 21
    // places further on in the list of tours.
    candidate(900, after);
    for (int k = 0; k < 3; ++k) {
        candidate(100 * k, before);
        candidate(100 * k, after);
    }
    before.Tour(tour);
    after.Tour(tour);
    std::string diff;
    DiffReply(Split(before.bytes), Split(after.bytes), diff);
    // The numbers; the three candidates' 63 tours and the best referred to
    // (5 bytes each); the new candidate's tour and its oldest tabu tour each
    // at most 21 swaps from a tour before them, the other tabu tours one.
    EXPECT_LE(diff.size(), 10 * 4 + 64 * 5 + 2 * (9 + 42 * 8) + 19 * (9 + 2 * 8));
    // The bound above comes to 1,525 bytes, against 340,720 for the whole reply with its 85 tours.
    EXPECT_LT(diff.size() * 30, after.bytes.size());
}

TEST(ReplyParts, FaultyDifferencesAreRefused) {
    const ReplyParts last = Split(Raw().Int(4).Int(0).Tour({1, 2, 3}).bytes);
    // A difference gives the numbers first, then one form per tour: S with a reference, D with a
    // reference, a change count and pairs of position and value, L with a length and the cities.
    // As last has one tour, reference 1 means the first tour being built, which cannot be copied
    // from itself.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"numbers only", Raw().Int(4).Int(0).bytes},
        {"an unknown form", Raw().Int(4).Int(0).Byte('X').Int(0).bytes},
        {"the same as a tour not there", Raw().Int(4).Int(0).Byte('S').Int(1).bytes},
        {"the same as itself",
         Raw().Int(4).Int(1).Int(3).Int(0).Byte('S').Int(1).Byte('S').Int(0).bytes},
        {"a negative reference", Raw().Int(4).Int(0).Byte('S').Int(-1).bytes},
        {"a change beyond the tour",
         Raw().Int(4).Int(0).Byte('D').Int(0).Int(1).Int(3).Int(7).bytes},
        {"changes out of order",
         Raw().Int(4).Int(0).Byte('D').Int(0).Int(2).Int(1).Int(7).Int(0).Int(8).bytes},
        {"more changes than bytes", Raw().Int(4).Int(0).Byte('D').Int(0).Int(1000).bytes},
        {"a literal cut short", Raw().Int(4).Int(0).Byte('L').Int(3).Int(1).bytes},
        {"a byte more", Raw().Int(4).Int(0).Byte('S').Int(0).Byte(0).bytes},
        {"a candidate count beyond the bytes", Raw().Int(4).Int(1 << 30).bytes},
        {"a negative tabu count",
         Raw().Int(4).Int(1).Int(3).Int(-1).Byte('S').Int(0).Byte('S').Int(0).bytes},
    };
    ReplyParts next;
    // Reference 0, one change, position 2 becomes 7. Positions count from 0, so in a tour of three
    // cities position 3 is already out of range.
    const std::string good = Raw().Int(4).Int(0).Byte('D').Int(0).Int(1).Int(2).Int(7).bytes;
    ASSERT_TRUE(PatchReply(last, good.data(), good.size(), next));
    EXPECT_EQ(next.tours.at(0), (std::vector<std::int32_t>{1, 2, 7}));
    for (const auto& c : cases)
        EXPECT_FALSE(PatchReply(last, c.bytes.data(), c.bytes.size(), next)) << c.what;
}

TEST(ReplyChain, TakesBackEveryReplyItStored) {
    // Replies of three sizes, bytes that are no records and the empty reply,
    // one after another; the same reply twice is stored once by a record, so
    // each is a new one.
    auto distinct = [](int cities) {
        // Only neighbouring repeats are dropped; out.empty() keeps back() from being called before
        // there is an element.
        std::vector<std::string> out;
        for (const std::string& r : Replies(cities, 40, 7))
            if (out.empty() || r != out.back()) out.push_back(r);
        return out;
    };
    const std::vector<std::string> small = distinct(48), large = distinct(1002), tiny = distinct(5);
    std::vector<std::string> replies = small;
    replies.insert(replies.end(), large.begin(), large.begin() + 5);
    // kinds gets one letter per reply, so this index finds the first non-record there too.
    const std::size_t noRecords = replies.size();
    replies.insert(replies.end(), {"not a record", "", "not a record either"});
    replies.insert(replies.end(), large.begin() + 5, large.end());
    replies.insert(replies.end(), tiny.begin(), tiny.end());
    // Only the kind and the fields pass between the two, so the reader must keep up its own state
    // from what it has taken.
    ReplyChain writer, reader;
    std::string kinds;
    for (const std::string& reply : replies) {
        std::string fields;
        const char kind = writer.Store(reply.data(), reply.size(), fields);
        kinds += kind;
        ASSERT_TRUE(reader.Take(kind, fields.data(), fields.size()));
        ASSERT_EQ(reader.Bytes(), reply);
    }
    EXPECT_EQ(kinds.substr(noRecords, 3), "PPP");
    // The first large reply after the three non-records is expected to be a Q as well, so they
    // must not interrupt the chain.
    EXPECT_EQ(kinds.substr(noRecords + 3, large.size() - 5), std::string(large.size() - 5, 'Q'))
        << "the replies of 1,002 cities";
}
