#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace coordinator {

// Where workers go among the hosts of the virtual machine: each host gets a share of the workers
// in proportion to its processors, and the workers started one after another take turns among
// the hosts, so that the first seconds of a run already use every host.
struct HostShare {
    int weight = 1;    // its processors; below 1 counts as 1
    int running = 0;   // workers on it now, the one being started included once started
    bool open = true;  // may take a new worker (not suspect, not left out)
};

// The open host furthest below its share (the highest weight / (running + 1)); ties go to the
// host listed first. None when no host is open.
std::optional<size_t> NextHost(const std::vector<HostShare>& hosts);

// How many workers each host gets when count workers are placed one by one from this state.
std::vector<int> Spread(std::vector<HostShare> hosts, int count);

// One worker per processor of the open hosts, within 1..most.
int WorkersForProcessors(const std::vector<HostShare>& hosts, int most);

}  // namespace coordinator
