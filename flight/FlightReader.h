#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "flight/FlightWriter.h"
#include "flight/ReplyChain.h"

namespace coordinator {

// The replies of a record, kept as the record stores them: each as its
// difference from the one before, so that a run of a thousand cities, whose
// replies are hundreds of kilobytes each, is held in about the size of its
// record. A reply is rebuilt when asked for, from the one asked for before
// when it lies ahead (a worker's replies do), from the first otherwise.
class ReplyStore {
public:
    std::size_t size() const { return stored_.size(); }
    bool empty() const { return stored_.empty(); }
    // The bytes of reply id (below size()), valid until the next call.
    const std::string& operator[](ReplyId id) const;
    // Appends the reply of a record ('P' or 'Q' and its fields); false when
    // it does not fit the reply before.
    bool Add(char kind, std::string fields);
    // Puts bytes in the place of reply id, for this store alone (the replies
    // after it are still rebuilt from the recorded one).
    void Replace(ReplyId id, std::string bytes);

private:
    // Makes the chain hold the first `taken` replies.
    void Seek(std::size_t taken) const;

    struct Stored {
        char kind;
        std::string fields;
    };
    std::vector<Stored> stored_;
    std::map<ReplyId, std::string> replaced_;
    mutable ReplyChain chain_;
    mutable std::size_t taken_ = 0;  // replies the chain has taken
};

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
    ReplyStore replies;            // payloads by id
    std::vector<ReplyId> damaged;  // ids whose payload does not match its digest
    std::vector<Worker> workers;   // by index
    bool complete = false;         // the end mark was read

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
