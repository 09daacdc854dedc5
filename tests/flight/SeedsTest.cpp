/*
 * Checks that WorkerSeeds turns one run seed into a repeatable sequence of distinct 32-bit worker
 * seeds, and that ParseRunSeed takes plain decimal text that fits 64 bits and refuses the rest.
 * Next moves the sequence on, so sequences are compared from freshly built objects.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "flight/Seeds.h"

using coordinator::ParseRunSeed;
using coordinator::WorkerSeeds;

namespace {

std::vector<std::uint32_t> First(std::uint64_t runSeed, int n) {
    WorkerSeeds seeds(runSeed);
    std::vector<std::uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(seeds.Next());
    return out;
}

}  // namespace

TEST(WorkerSeeds, TheSameRunSeedGivesTheSameSequence) {
    EXPECT_EQ(First(42, 100), First(42, 100));
    EXPECT_NE(First(42, 8), First(43, 8));
    // Pinned: a change here changes every recorded run's worker seeds.
    EXPECT_EQ(First(0, 3), (std::vector<std::uint32_t>{0xe220a839u, 0x6e789e6au, 0x06c45d18u}));
}

TEST(WorkerSeeds, NoSeedIsGivenTwiceWithinARun) {
    // Enough workers (replacements included) that plain 32-bit draws would
    // likely collide: one chance in 3 at 50,000.
    for (std::uint64_t runSeed : {0ULL, 1ULL, 0xffffffffffffffffULL}) {
        WorkerSeeds seeds(runSeed);
        std::set<std::uint32_t> seen;
        // insert answers false in second for a value already in the set; ASSERT then ends the test
        // at the first repeat.
        for (int i = 0; i < 50000; ++i) ASSERT_TRUE(seen.insert(seeds.Next()).second) << i;
        EXPECT_EQ(seeds.Given(), 50000u);
        EXPECT_EQ(seeds.RunSeed(), runSeed);
    }
}

TEST(WorkerSeeds, NearbyRunSeedsShareNoWorkerSeeds) {
    // One set spans the 64 run seeds, so their 1,024 values must differ between sequences as well
    // as within them.
    std::set<std::uint32_t> seen;
    for (std::uint64_t runSeed = 1000; runSeed < 1064; ++runSeed)
        for (std::uint32_t s : First(runSeed, 16)) EXPECT_TRUE(seen.insert(s).second);
}

TEST(ParseRunSeed, TakesPlainDecimalUnsigned64BitNumbers) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"12345", true, 12345},
        {"18446744073709551615", true, 18446744073709551615ULL},
        {"18446744073709551616", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects 7, so an accepted text that left value untouched would fail. After a
        // refusal value is not looked at.
        std::uint64_t value = 7;
        EXPECT_EQ(ParseRunSeed(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}
