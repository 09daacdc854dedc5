#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "flight/FlightWriter.h"

namespace coordinator {

// A relay's side of the flight record: what its desk and fleet tell is kept as records (the
// kFlight layout of RelayLink.h) for the master, whose flightWriter writes the run's flight.rec.
// Reports are folded into each worker's chain here, so that their bytes stay on the relay.
class RelayFlightLog : public FlightSink {
public:
    // tidOf: the task id of the relay's worker number n.
    explicit RelayFlightLog(std::function<int(int)> tidOf) : tidOf_(std::move(tidOf)) {}

    ReplyId Prepared(const void* bytes, std::size_t length) override;
    void Reported(int worker, const void* bytes, std::size_t length) override;
    void Answered(int worker, ReplyId reply) override;
    void Ended(int worker) override;

    bool Empty() const { return records_.empty(); }
    // The records since the last call.
    std::string Take();

private:
    std::function<int(int)> tidOf_;
    std::string records_;
    ReplyId next_ = 0;
    std::map<int, std::uint64_t> chains_;  // by worker number
};

// The master's side: the records of each relay into the run's flightWriter, the relays' reply ids
// turned into the flightWriter's and their workers' tids into the run's worker numbers.
class RelayFlightMerge {
public:
    // indexOf: the run's number of a worker's tid, -1 for one it does not know (its records are
    // passed over). False when the records are cut short or malformed (the rest is passed over).
    bool Add(FlightWriter& flightWriter, int relay, const std::string& records,
             const std::function<int(int)>& indexOf);

private:
    std::map<std::pair<int, ReplyId>, ReplyId> ids_;  // (relay, its id) -> the flightWriter's
};

}  // namespace coordinator
