/*
 * Checks that a seed is accepted only as plain decimal digits within 32 bits, first by the parser
 * alone, then through the process environment.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "search/Seed.h"

TEST(ParseSeed, TakesPlainDecimalUnsigned32BitNumbers) {
    struct Case {
        const char* text;
        bool ok;
        unsigned value;
    };
    // 4294967296 is one past the 32-bit maximum and would wrap to 0; it has ten digits like the
    // maximum, so length alone cannot refuse it.
    const Case cases[] = {
        {"0", true, 0},
        {"7", true, 7},
        {"0042", true, 42},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"9999999999", false, 0},
        {"00000000001", false, 0},  // eleven characters: longer than any seed is written
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1 2", false, 0},
        {"12a", false, 0},
        {"0x10", false, 0},
        {"1.0", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a refused text that still wrote to value would show.
        unsigned value = 99;
        EXPECT_EQ(ParseSeed(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 99u) << '"' << c.text << '"';
    }
}

TEST(SeedFromEnvironment, NoneWhenUnsetTheValueWhenGivenOneLineWhenMalformed) {
    std::optional<unsigned> seed;
    std::string error;

    unsetenv(kSeedVariable);
    EXPECT_TRUE(SeedFromEnvironment(seed, error));
    EXPECT_FALSE(seed.has_value());

    setenv(kSeedVariable, "123", 1);
    EXPECT_TRUE(SeedFromEnvironment(seed, error));
    EXPECT_EQ(seed, 123u);

    // seed still holds 123 from the step before, so finding it empty proves that a failure clears
    // it.
    setenv(kSeedVariable, "12x", 1);
    EXPECT_FALSE(SeedFromEnvironment(seed, error));
    EXPECT_FALSE(seed.has_value());
    EXPECT_NE(error.find("TABU48_SEED"), std::string::npos) << error;
    EXPECT_NE(error.find("\"12x\""), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;

    // Each line-break character must be quoted as one '?', keeping the message on one line.
    setenv(kSeedVariable, "1\n2\r", 1);
    EXPECT_FALSE(SeedFromEnvironment(seed, error));
    EXPECT_NE(error.find("\"1?2?\""), std::string::npos) << error;
    unsetenv(kSeedVariable);
}
