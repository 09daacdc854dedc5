/*
 * Shares workers out greedily: Spread asks NextHost for one host at a time and counts each
 * placement in its own copy of the hosts, which shifts the next answer.
 */
#include "vm/Placement.h"

#include <algorithm>

namespace coordinator {

namespace {

long Weight(const HostShare& host) { return std::max(host.weight, 1); }

}  // namespace

std::optional<size_t> NextHost(const std::vector<HostShare>& hosts) {
    std::optional<size_t> best;
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (!hosts[i].open) continue;
        if (!best) {
            best = i;
            continue;
        }
        // weight(i) / (running(i) + 1) > weight(best) / (running(best) + 1), without division.
        const HostShare& a = hosts[i];
        const HostShare& b = hosts[*best];
        // With weights 4 and 2 and nothing running, the first host gets two workers (2*2 > 4*1
        // fails), then the second one (2*3 > 4*1).
        if (Weight(a) * (std::max(b.running, 0) + 1L) > Weight(b) * (std::max(a.running, 0) + 1L))
            best = i;
    }
    return best;
}

std::vector<int> Spread(std::vector<HostShare> hosts, int count) {
    std::vector<int> placed(hosts.size(), 0);
    for (int n = 0; n < count; ++n) {
        const std::optional<size_t> host = NextHost(hosts);
        if (!host) break;
        ++hosts[*host].running;
        ++placed[*host];
    }
    return placed;
}

int WorkersForProcessors(const std::vector<HostShare>& hosts, int most) {
    long total = 0;
    for (const HostShare& host : hosts) {
        if (host.open) total += Weight(host);
    }
    // With no open host the total 0 becomes 1. most must be at least 1, or clamp is undefined.
    return static_cast<int>(std::clamp<long>(total, 1, most));
}

}  // namespace coordinator
