#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "search/Apart.h"

namespace {

// n bits set, spread over the word: every third bit from `from`.
uint64_t Bits(int n, int from) {
    uint64_t x = 0;
    for (int i = 0; i < n; ++i) x |= uint64_t{1} << ((from + 3 * i) % 64);
    return x;
}

}  // namespace

TEST(MoreThan, CountsTheBitsWhereverTheyStand) {
    for (int n = 0; n <= 12; ++n)
        for (int from : {0, 1, 45, 63}) {
            const uint64_t x = Bits(n, from);
            EXPECT_EQ(MoreThan<2>(x), n > 2) << n << " bits from " << from;
            EXPECT_EQ(MoreThan<6>(x), n > 6) << n << " bits from " << from;
            EXPECT_EQ(MoreThan<8>(x), n > 8) << n << " bits from " << from;
        }
    EXPECT_TRUE(MoreThan<8>(~uint64_t{0}));
}

TEST(Apart, MarksEveryPositionAtWhichTheSequencesDiffer) {
    uint8_t a[Perm::kBytes], b[Perm::kBytes];
    for (int i = 0; i < Perm::kLength; ++i) a[i] = b[i] = static_cast<uint8_t>(i + 1);
    a[Perm::kLength] = b[Perm::kLength] = 0;
    EXPECT_EQ(Apart(a, b), 0u);
    EXPECT_EQ(Agree(a, b), Perm::kLength);

    // Both ends of every block of sixteen, and a swap across two blocks.
    std::swap(b[0], b[1]);
    std::swap(b[15], b[16]);
    std::swap(b[31], b[32]);
    std::swap(b[45], b[46]);
    const uint64_t expected =
        uint64_t{3} | uint64_t{3} << 15 | uint64_t{3} << 31 | uint64_t{3} << 45;
    EXPECT_EQ(Apart(a, b), expected);
    EXPECT_EQ(Apart(b, a), expected);
    EXPECT_EQ(Agree(a, b), Perm::kLength - 8);
}
