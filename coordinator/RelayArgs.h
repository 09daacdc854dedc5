#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coordinator {

// What the master tells a relay on its command line:
//
//     tabu48-relay WORKER WORKERS ELITE FIRST_SLOT CLOCK SEEDS RECORD
//
// WORKER the worker program as spawned on its host, WORKERS how many it keeps, ELITE the elite
// list's capacity, FIRST_SLOT the run's number of its first slot less one (its workers are
// numbered on from there, as in the run's list), CLOCK the run's time in seconds when it was
// started, SEEDS its workers' seeds, comma-separated (it asks for more when they run low),
// RECORD 1 when it passes its workers' flight record on to the master, 0 when the run keeps
// none. The instance is the file TABU48_INSTANCE names (empty: the built-in att48).
struct RelayArgs {
    std::string worker;
    int workers = 0;
    int elite = 4;
    int firstSlot = 0;
    double clock = 0;
    std::vector<std::uint32_t> seeds;
    bool record = false;
};

// The command line in that form; false with error set otherwise.
bool ParseRelayArgs(const std::vector<std::string>& args, RelayArgs& relay, std::string& error);
// The command line for args.
std::vector<std::string> RelayCommandLine(const RelayArgs& args);

}  // namespace coordinator
