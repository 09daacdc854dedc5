/*
 * Turns a relay's settings into seven command-line arguments and back. Both directions rely on the
 * same fixed positions, so a field added or moved in one must change in the other. Parsing stops
 * at the first bad argument with a message in error, and relay may by then be partly filled.
 */
#include "coordinator/RelayArgs.h"

#include <cstdlib>

#include "output/CostText.h"

namespace coordinator {

namespace {

// strtoll clamps a number too large for it to the limit of long long, which the callers' far
// smaller high then rejects. value is overwritten even when the result is false.
bool ParseNumber(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty() || text.size() > 19) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && value >= low && value <= high;
}

}  // namespace

bool ParseRelayArgs(const std::vector<std::string>& args, RelayArgs& relay, std::string& error) {
    if (args.size() != 7) {
        error =
            "usage: tabu48-relay WORKER WORKERS ELITE FIRST_SLOT CLOCK SEEDS RECORD (started by "
            "tabu48)";
        return false;
    }
    long long number = 0;
    relay.worker = args[0];
    if (relay.worker.empty()) {
        error = "no worker program given";
        return false;
    }
    if (!ParseNumber(args[1], 0, 100000, number)) {
        error = "WORKERS must be a count, not '" + args[1] + "'";
        return false;
    }
    relay.workers = static_cast<int>(number);
    if (!ParseNumber(args[2], 0, 1000000, number)) {
        error = "ELITE must be a count, not '" + args[2] + "'";
        return false;
    }
    relay.elite = static_cast<int>(number);
    if (!ParseNumber(args[3], 0, 1000000, number)) {
        error = "FIRST_SLOT must be a count, not '" + args[3] + "'";
        return false;
    }
    relay.firstSlot = static_cast<int>(number);
    char* end = nullptr;
    relay.clock = std::strtod(args[4].c_str(), &end);
    // Written as a negated range so that NaN, which strtod accepts and which fails both
    // comparisons, is refused too.
    if (args[4].empty() || *end != '\0' || !(relay.clock >= 0 && relay.clock < 1e9)) {
        error = "CLOCK must be seconds, not '" + args[4] + "'";
        return false;
    }
    relay.seeds.clear();
    // An empty argument gives no seeds. "7,9" is cut at index 1 and then at the end; "7,,9" fails
    // on its empty piece, while a single comma after the last seed is accepted.
    std::string::size_type at = 0;
    while (at < args[5].size()) {
        std::string::size_type comma = args[5].find(',', at);
        if (comma == std::string::npos) comma = args[5].size();
        if (!ParseNumber(args[5].substr(at, comma - at), 0, 0xffffffffLL, number)) {
            error = "SEEDS must be seeds separated by commas, not '" + args[5] + "'";
            return false;
        }
        relay.seeds.push_back(static_cast<std::uint32_t>(number));
        at = comma + 1;
    }
    if (args[6] != "0" && args[6] != "1") {
        error = "RECORD must be 0 or 1, not '" + args[6] + "'";
        return false;
    }
    relay.record = args[6] == "1";
    return true;
}

std::vector<std::string> RelayCommandLine(const RelayArgs& args) {
    std::string seeds;
    for (const std::uint32_t seed : args.seeds)
        seeds += (seeds.empty() ? "" : ",") + std::to_string(seed);
    // The clock is passed on rounded to microseconds.
    return {args.worker,
            std::to_string(args.workers),
            std::to_string(args.elite),
            std::to_string(args.firstSlot),
            Fixed("%.6f", args.clock),
            seeds,
            args.record ? "1" : "0"};
}

}  // namespace coordinator
