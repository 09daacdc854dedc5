#pragma once

#include <cstddef>
#include <vector>

#include "coordinator/RunRecord.h"

namespace coordinator {

// Workers one report desk serves before a host gets a relay under --relays auto (see README,
// "Scaling").
constexpr int kWorkersPerDesk = 8;

// How many relays a run uses: 0 a flat run (every worker reports to the master), else that many.
// relays: --relays (-1 auto, 0 off, N); hostsInUse: hosts that can run workers; workers: the
// run's.
int RelaysFor(int relays, int hostsInUse, int workers);

// A relay's place: its host and its share of the run's worker slots.
struct RelayPlace {
    size_t host = 0;    // index in the run's hosts
    int workers = 0;    // workers it keeps
    int firstSlot = 0;  // the run's number of its first worker slot, less one
    int restarts = 0;   // relays lost in this place so far
};

// relays places over the hosts in use (all on the one host in use when there is only one; one
// on each while there are enough, the rest by processors), the workers spread over the hosts by
// their processors as a flat run spreads them and split evenly among a host's relays; a place that
// would keep no worker is left out.
std::vector<RelayPlace> PlaceRelays(const std::vector<HostRecord>& hosts, int workers, int relays);

}  // namespace coordinator
