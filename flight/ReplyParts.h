#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace coordinator {

// A reply taken apart into the items its records hold, so that the flight
// record can store what changed from one reply to the next in terms of tours
// rather than bytes: one candidate more near the front of a reply of a
// thousand cities shifts every later byte, but no tour.
//
// Nothing here checks that a tour is a tour of the instance: a reply is
// stored as the bytes it was, whatever they say.
struct ReplyParts {
    // The elite capacity, the candidate count, then each candidate's tabu
    // length and the count of its tabu tours.
    std::vector<std::int32_t> numbers;
    // Every integer array of the reply in the order of its bytes: each
    // candidate's tour followed by its tabu tours, then the best tour.
    std::vector<std::vector<std::int32_t>> tours;

    void clear() {
        numbers.clear();
        tours.clear();
    }
};

// Takes bytes apart; false when they are not an elite record followed by a
// tour record with nothing after (parts is then unspecified).
bool SplitReply(const char* bytes, std::size_t length, ReplyParts& parts);

// The bytes of parts: what SplitReply took apart, bit for bit.
void JoinReply(const ReplyParts& parts, std::string& bytes);

// Appends to out the parts of `next` as their difference from `last` (the
// reply stored before, perhaps empty). Each tour is written as one of:
//   'S' u32 k                      the same as tour k of the window
//   'D' u32 k, u32 m, m x (u32 position, i32 value)
//                                  tour k of the window with m entries changed,
//                                  positions rising
//   'L' u32 n, n x i32             the entries themselves
// where the window is last's tours followed by the tours of `next` written so
// far (a tabu list is a chain of tours one swap apart, and a candidate one
// swap from the newest of them). Before the tours stand the numbers, as i32.
void DiffReply(const ReplyParts& last, const ReplyParts& next, std::string& out);

// Reads what DiffReply wrote into next; false when the bytes do not fit last
// or are not whole.
bool PatchReply(const ReplyParts& last, const char* bytes, std::size_t length, ReplyParts& next);

}  // namespace coordinator
