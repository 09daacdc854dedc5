#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flight/FlightWriter.h"

namespace coordinator {

// One flight record read back whole (the format is in FlightWriter.h).
struct FlightLog {
    struct Run {
        ReplyId reply;
        std::uint32_t count;
    };
    struct Checkpoint {
        std::uint64_t reports;
        std::uint64_t chain;
    };
    struct Worker {
        std::vector<Run> runs;                // the replies it got, in order
        std::vector<Checkpoint> checkpoints;  // every C reports, then the end
        bool ended = false;                   // its 'E' record was read
        std::uint64_t reports = 0;            // known reports: the end's, or the last checkpoint's
        std::uint64_t Replies() const;
    };

    std::uint32_t reportsPerBlock = kReportsPerBlock;
    std::vector<std::string> replies;  // payloads by id
    std::vector<ReplyId> damaged;      // ids whose payload does not match its digest
    std::vector<Worker> workers;       // by index
    bool complete = false;             // the end mark was read

    // The worker's entry, or an empty one for a worker the record never saw.
    const Worker& At(std::size_t worker) const;
};

// Reads path into log; false with error ("<path>: what") when the file is
// missing, is not a flight record, or is inconsistent. A record cut short is
// read up to its last whole record, with complete left false.
bool ReadFlight(const std::string& path, FlightLog& log, std::string& error);

// The same, from the decompressed bytes; source names them in errors.
bool ParseFlight(const std::string& bytes, const std::string& source, FlightLog& log,
                 std::string& error);

}  // namespace coordinator
