// How many relays a run gets, and the relay's command line: what the master writes, the relay
// reads back, and what it refuses.

#include <gtest/gtest.h>

#include "coordinator/Options.h"
#include "coordinator/RelayArgs.h"
#include "coordinator/RelayPlacement.h"

namespace coordinator {
namespace {

TEST(RelaysFor, FlatUntilASecondHostOrMoreWorkersThanOneDeskServes) {
    struct Case {
        // With -1 the count follows the larger of the hosts in use and the desks needed, rounded
        // up: 3 hosts with 6 workers give 3, while 2 hosts with four desks' worth of workers give
        // 4.
        int relays, hosts, workers, expected;
    } cases[] = {
        {-1, 1, 2, 0},                    // the default on one machine
        {-1, 1, kWorkersPerDesk, 0},      // still one desk's worth
        {-1, 1, kWorkersPerDesk + 1, 2},  // beyond it: relays here
        {-1, 1, 3 * kWorkersPerDesk, 3},  // one desk per 8 workers
        {-1, 3, 6, 3},                    // one per host in use
        {-1, 2, 4 * kWorkersPerDesk, 4},  // and enough desks
        {0, 3, 64, 0},                    // off: flat whatever the size
        {2, 1, 8, 2},                     // forced
        {4, 1, 2, 2},                     // never more relays than workers
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelaysFor(c.relays, c.hosts, c.workers), c.expected)
            << c.relays << " " << c.hosts << " " << c.workers;
}

// Sets just the two fields these placement tests vary; a host counts as in use unless the test
// says otherwise.
HostRecord Host(int processors, HostState state = HostState::InUse) {
    HostRecord host;
    host.processors = processors;
    host.state = state;
    return host;
}

TEST(PlaceRelays, OneHostTakesEveryRelayAndTheWorkersSplitEvenly) {
    // Five workers over two relays split 3 and 2, the odd one going to the first. Slots 0 to 2 are
    // then the first relay's, so the second has to start at 3 or two workers would share a slot.
    const std::vector<RelayPlace> places = PlaceRelays({Host(2)}, 5, 2);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].workers, 3);
    EXPECT_EQ(places[1].workers, 2);
    EXPECT_EQ(places[0].firstSlot, 0);
    EXPECT_EQ(places[1].firstSlot, 3) << "the run's slots numbered on from the first relay's";
    EXPECT_EQ(places[1].host, 0u);
}

TEST(PlaceRelays, OnePerHostInUseWithItsShareOfTheWorkers) {
    // This machine 2 processors, a host left out, one of 4, one of 2.
    const std::vector<RelayPlace> places =
        PlaceRelays({Host(2), Host(8, HostState::LeftOut), Host(4), Host(2)}, 8, 3);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].host, 0u);
    // The index counts the whole list passed in, the left-out host included, so the machine of
    // four processors is host 2 and not 1.
    EXPECT_EQ(places[1].host, 2u);
    EXPECT_EQ(places[2].host, 3u);
    EXPECT_EQ(places[0].workers + places[1].workers + places[2].workers, 8);
    // The hosts in use have 2 + 4 + 2 = 8 processors for 8 workers, so this one gets 4. The 8
    // processors of the left-out host must not enter the sum.
    EXPECT_EQ(places[1].workers, 4) << "by processors, as a flat run spreads them";
}

// Four relays are asked for, but two workers can fill only two places.
TEST(PlaceRelays, NoPlaceWithoutWorkers) { EXPECT_EQ(PlaceRelays({Host(1)}, 2, 4).size(), 2u); }

TEST(RelayArgs, WhatTheMasterWritesTheRelayReadsBack) {
    RelayArgs args;
    args.worker = "/opt/tabu48/szukacz";
    args.workers = 3;
    args.elite = 7;
    args.firstSlot = 5;
    args.clock = 12.5;
    // Both ends of the unsigned 32-bit range, so a seed read back through a signed type would
    // show.
    args.seeds = {0, 4294967295u, 17};
    args.record = true;
    RelayArgs back;
    std::string error;
    ASSERT_TRUE(ParseRelayArgs(RelayCommandLine(args), back, error)) << error;
    EXPECT_EQ(back.worker, args.worker);
    EXPECT_EQ(back.workers, 3);
    EXPECT_EQ(back.elite, 7);
    EXPECT_EQ(back.firstSlot, 5);
    EXPECT_DOUBLE_EQ(back.clock, 12.5);
    EXPECT_EQ(back.seeds, args.seeds);
    EXPECT_TRUE(back.record);
}

TEST(RelayArgs, ABadCommandLineIsRefusedWithWhatIsWrong) {
    // After a line with no words and one that is a word short, each row spoils a single word.
    // Common number parsers accept nan, so the clock needs a check of its own; 4294967296 is one
    // past the largest seed, and the double comma leaves an empty seed.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"w", "2", "4", "0", "0", "1"},
        {"", "2", "4", "0", "0", "1", "0"},
        {"w", "-1", "4", "0", "0", "1", "0"},
        {"w", "2", "x", "0", "0", "1", "0"},
        {"w", "2", "4", "0", "nan", "1", "0"},
        {"w", "2", "4", "0", "0", "1,,2", "0"},
        {"w", "2", "4", "0", "0", "4294967296", "0"},
        {"w", "2", "4", "0", "0", "1", "yes"},
    };
    for (const auto& args : bad) {
        RelayArgs relay;
        std::string error;
        EXPECT_FALSE(ParseRelayArgs(args, relay, error)) << args.size();
        EXPECT_FALSE(error.empty());
    }
}

TEST(RelaysOption, AutoOffOrACount) {
    EXPECT_EQ(ParseOptions({}, 2).options.relays, -1);
    EXPECT_EQ(ParseOptions({"--relays", "auto"}, 2).options.relays, -1);
    EXPECT_EQ(ParseOptions({"--relays", "off"}, 2).options.relays, 0);
    EXPECT_EQ(ParseOptions({"--relays", "3"}, 2).options.relays, 3);
    // 0 is refused as a count although off yields 0, so switching relays off takes the word. 65
    // lies above the accepted range.
    for (const char* bad : {"0", "-1", "many", "65"}) {
        const ParsedOptions parsed = ParseOptions({"--relays", bad}, 2);
        EXPECT_EQ(parsed.outcome, ParsedOptions::Outcome::Error) << bad;
        EXPECT_NE(parsed.message.find("--relays"), std::string::npos) << parsed.message;
    }
}

}  // namespace
}  // namespace coordinator
