/*
 * Decides how many relays a run gets and which worker slots each one keeps. RelaysFor turns the
 * option into a count; PlaceRelays spreads that many relays over the hosts, then the workers over
 * the hosts that got one. The places come out in host order, their slot ranges joined end to end
 * from 0.
 */
#include "coordinator/RelayPlacement.h"

#include <algorithm>

#include "vm/Placement.h"

namespace coordinator {

int RelaysFor(int relays, int hostsInUse, int workers) {
    if (relays == 0) return 0;
    // More relays than workers would leave some idle: 10 asked for with 4 workers gives 4.
    if (relays > 0) return std::min(relays, std::max(workers, 1));
    // Enough desks for the workers, and one on every host once there are several.
    const int desks = (workers + kWorkersPerDesk - 1) / kWorkersPerDesk;
    // 20 workers need 3 desks, so 2 hosts get 3 relays and 5 hosts get 5.
    if (hostsInUse > 1) return std::max(hostsInUse, desks);
    return workers > kWorkersPerDesk ? desks : 0;
}

std::vector<RelayPlace> PlaceRelays(const std::vector<HostRecord>& hosts, int workers, int relays) {
    std::vector<HostShare> shares;
    for (const HostRecord& h : hosts)
        shares.push_back(HostShare{h.WorkerWeight(), 0, h.state == HostState::InUse});
    int inUse = 0;
    for (const HostShare& s : shares) inUse += s.open;
    std::vector<int> relaysOn(hosts.size(), 0), workersOn(hosts.size(), 0);
    if (inUse <= 1) {
        const size_t only = NextHost(shares).value_or(0);
        if (only < hosts.size()) {
            relaysOn[only] = relays;
            workersOn[only] = workers;
        }
    } else {
        // Every host in use gets one while there are enough; the rest go by processors.
        if (relays >= inUse) {
            for (size_t i = 0; i < shares.size(); ++i) {
                relaysOn[i] = shares[i].open ? 1 : 0;
                shares[i].running = relaysOn[i];
            }
            const std::vector<int> more = Spread(shares, relays - inUse);
            for (size_t i = 0; i < shares.size(); ++i) {
                relaysOn[i] += more[i];
                // The same shares spread the workers next, so the relays must no longer count as
                // running.
                shares[i].running = 0;
            }
        } else {
            relaysOn = Spread(shares, relays);
        }
        // Workers spread to a host without a relay would end up in no place.
        for (size_t i = 0; i < shares.size(); ++i) shares[i].open = shares[i].open && relaysOn[i];
        workersOn = Spread(shares, workers);
    }
    std::vector<RelayPlace> places;
    int firstSlot = 0;
    for (size_t h = 0; h < hosts.size(); ++h) {
        for (int r = 0; r < relaysOn[h]; ++r) {
            // The first relays take the remainder: 7 workers on 3 relays make 3, 2 and 2.
            const int share = workersOn[h] / relaysOn[h] + (r < workersOn[h] % relaysOn[h] ? 1 : 0);
            if (share == 0) continue;
            places.push_back(RelayPlace{h, share, firstSlot, 0});
            firstSlot += share;
        }
    }
    return places;
}

}  // namespace coordinator
