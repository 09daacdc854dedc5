/*
 * Checks how workers are shared out among hosts by weight. NextHost picks the host for one more
 * worker, Spread gives the counts for a whole batch, and WorkersForProcessors says how many
 * workers to start. Order repeats NextHost and counts each worker in, so the sequence of choices
 * can be checked as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vm/Placement.h"

using namespace coordinator;

namespace {

// The hosts chosen for count workers started one after another from the given state.
std::vector<size_t> Order(std::vector<HostShare> hosts, int count) {
    std::vector<size_t> order;
    for (int n = 0; n < count; ++n) {
        const std::optional<size_t> host = NextHost(hosts);
        // Starting workers opens no host, so once none is open the order stays shorter than count.
        if (!host) break;
        order.push_back(*host);
        // The next choice must see this worker, or the same host would come up again and again.
        // hosts is a copy, so the caller's counts stay as they were.
        ++hosts[*host].running;
    }
    return order;
}

TEST(Placement, NextHostIsTheOpenOneFurthestBelowItsShare) {
    struct Case {
        const char* what;
        std::vector<HostShare> hosts;
        std::optional<size_t> next;
    };
    // The expected hosts are those with the smallest (running + 1) / weight, the earlier one on a
    // tie. With {1, 1} and {4, 3} that is 2 against 1, so host 1; with {4, 8} it is 2 against
    // 2.25, so host 0.
    const Case cases[] = {
        {"all empty: the first", {{2, 0, true}, {2, 0, true}}, 0},
        {"the emptier one", {{2, 1, true}, {2, 0, true}}, 1},
        {"the bigger one", {{1, 0, true}, {4, 0, true}}, 1},
        {"4 processors with 3 workers are still below 1 with 1", {{1, 1, true}, {4, 3, true}}, 1},
        {"4 with 8 are past it", {{1, 1, true}, {4, 8, true}}, 0},
        {"a closed host is passed over", {{8, 0, false}, {1, 5, true}}, 1},
        {"none open", {{2, 0, false}, {2, 0, false}}, std::nullopt},
        {"no hosts", {}, std::nullopt},
        {"a weight below 1 counts as 1", {{0, 1, true}, {1, 0, true}}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(NextHost(c.hosts), c.next) << c.what;
}

TEST(Placement, WorkersTakeTurnsAmongTheHosts) {
    const std::vector<HostShare> four(4, HostShare{2, 0, true});
    EXPECT_EQ(Order(four, 8), (std::vector<size_t>{0, 1, 2, 3, 0, 1, 2, 3}))
        << "the first seconds of a run already use every host";
    // Weighted 3:1: each host is filled in proportion as the workers come, the bigger first.
    EXPECT_EQ(Order({{3, 0, true}, {1, 0, true}}, 8),
              (std::vector<size_t>{0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(Placement, SpreadFollowsTheProcessors) {
    struct Case {
        std::vector<HostShare> hosts;
        int count;
        std::vector<int> spread;
    };
    // A closed host keeps its place in the result with 0, so the indices still match hosts. With
    // no open host the workers are left unplaced: 3 asked for, {0} given.
    const Case cases[] = {
        {std::vector<HostShare>(4, HostShare{2, 0, true}), 8, {2, 2, 2, 2}},
        {std::vector<HostShare>(4, HostShare{2, 0, true}), 6, {2, 2, 1, 1}},
        {{{4, 0, true}, {1, 0, true}}, 5, {4, 1}},
        {{{4, 0, true}, {1, 0, true}}, 10, {8, 2}},
        {{{2, 0, true}, {2, 0, false}, {2, 0, true}}, 4, {2, 0, 2}},
        {{{2, 0, false}}, 3, {0}},
        {{{1, 0, true}, {1, 0, true}}, 0, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Spread(c.hosts, c.count), c.spread) << c.count;
}

TEST(Placement, ARefillGoesWhereAWorkerIsMissing) {
    // Host 2 was cut off: its worker is gone and it takes no more; the next worker goes to the
    // live host that is furthest below its share.
    const std::vector<HostShare> after = {{2, 2, true}, {2, 1, true}, {2, 0, false}};
    EXPECT_EQ(NextHost(after), 1u);
    // By (running + 1) / weight the live hosts stand at 1.5 and 1, so host 1 is first; then both
    // are at 1.5 and the earlier wins; then 2 against 1.5 gives host 1 again.
    EXPECT_EQ(Order(after, 3), (std::vector<size_t>{1, 0, 1}));
}

TEST(Placement, OneWorkerPerProcessorOfTheOpenHosts) {
    struct Case {
        std::vector<HostShare> hosts;
        int most;
        int workers;
    };
    // Closed hosts add nothing, and the sum is capped: 200 + 100 gives 256. The result is at least
    // 1, even without an open host.
    const Case cases[] = {
        {{{2, 0, true}, {2, 0, true}, {2, 0, true}, {2, 0, true}}, 256, 8},
        {{{8, 0, true}, {2, 0, false}}, 256, 8},
        {{{200, 0, true}, {100, 0, true}}, 256, 256},
        {{{0, 0, true}}, 256, 1},
        {{{4, 0, false}}, 256, 1},
        {{}, 256, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkersForProcessors(c.hosts, c.most), c.workers);
}

}  // namespace
