/*
 * Checks that Random gives the same values as the C library's rand() for a seed, and that bounded
 * draws reduce one such value by remainder. The tests take the raw values first and seed Random
 * afterwards, so they hold even if both share one state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "search/Random.h"

namespace {
std::vector<int> RawDraws(unsigned seed, int n) {
    std::srand(seed);
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(std::rand());
    return v;
}
}  // namespace

TEST(Random, BoundedDrawsTakeOneValueEachByRemainder) {
    const std::vector<int> raw = RawDraws(7, 4);
    Random::Set(7);
    // The range 500 to 3000 has 2501 values, both ends included, hence the divisor.
    EXPECT_EQ(Random::Get(500, 3000), 500 + raw[0] % 2501);
    EXPECT_EQ(Random::Get(3, 20), 3 + raw[1] % 18);
    // A one-value range still consumes a value.
    EXPECT_EQ(Random::Get(46, 46), 46);
    // Reading raw[3] here shows that the one-value range used up raw[2].
    EXPECT_EQ(Random::Get(), raw[3]);
}

TEST(Random, SameSeedSameParameters) {
    Random::Set(12345);
    // The two draws run in the order written, so period takes the first value.
    const int period = Random::Get(500, 3000), tabu = Random::Get(3, 20);
    Random::Set(12345);
    EXPECT_EQ(Random::Get(500, 3000), period);
    EXPECT_EQ(Random::Get(3, 20), tabu);
    EXPECT_GE(period, 500);
    EXPECT_LE(period, 3000);
    EXPECT_GE(tabu, 3);
    EXPECT_LE(tabu, 20);
}

TEST(Random, GetNIsInclusive) {
    Random::Set(3);
    bool sawZero = false, sawTop = false;
    for (int i = 0; i < 1000; ++i) {
        const int v = Random::Get(3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
        sawZero |= v == 0;
        sawTop |= v == 3;
    }
    // Both ends of the range 0 to 3 must turn up in the 1000 draws.
    EXPECT_TRUE(sawZero && sawTop);
}

// The draws are the C library's rand() for every seed: small, zero (taken
// as one), the one the in-place measurement uses, and seeds past 2^31.
TEST(Random, DrawsAreThoseOfTheCLibrary) {
    for (unsigned seed : {1u, 0u, 2u, 7u, 1767225600u, 2147483647u, 2147483648u, 4294967295u}) {
        const std::vector<int> raw = RawDraws(seed, 2000);
        Random::Set(seed);
        for (size_t i = 0; i < raw.size(); ++i)
            ASSERT_EQ(Random::Get(), raw[i]) << "seed " << seed << " draw " << i;
    }
}
