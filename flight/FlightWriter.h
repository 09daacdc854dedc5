#pragma once

// The flight record of a run: what every worker was told and a digest of what
// it said, enough to run any worker's search again exactly (Replay.h) and to
// say where a run again stops matching the original.
//
// File: <run folder>/flight.rec, one gzip stream (zcat shows the bytes).
// Integers are little-endian; u8/u32/u64 are unsigned of 8, 32, 64 bits.
//
//   header   "TABU48FLIGHT" (12 bytes), u32 version (2), u32 checkpoint
//            interval C (reports per block, 1000)
//   then records, each a u8 kind and its fields, in the order they happened:
//   'P' or 'Q' reply: u32 id, u64 high and u64 low half of the XXH3-128
//              digest of the reply payload, then the reply as its difference
//              from the reply of the record before ('P': in bytes, 'Q': in
//              tours; the fields are in ReplyChain.h). Ids count 0, 1, 2, ...
//              in file order; a payload is stored once however often it is
//              sent. Version 1 is this without 'Q'.
//   'R' run    u32 worker, u32 reply id, u32 count: the worker was answered
//              count times in a row with that reply. A worker's runs in file
//              order give the reply to each of its reports in turn (the k-th
//              reply answers the k-th report).
//   'C' check  u32 worker, u64 reports, u64 chain: after that many reports
//              (a multiple of C) the worker's chained digest was chain.
//   'E' end    u32 worker, u64 reports, u64 chain: the worker's last report
//              and the chain after it; nothing about it follows. Closing the
//              record ends every worker it knows (numbers never used included,
//              with 0 reports).
//   'Z' end of the record: the run closed it. A record without it was cut
//              short; what it holds up to there is still good.
//
// While the run goes the record is flushed (a gzip sync point) at least once a
// second, open runs of replies written out first: a run killed outright loses
// at most the last second, and its record reads back up to its last flush.
// A run of replies may therefore be followed by another with the same reply.
//
// Workers are numbered as in run.json's "workers" list (the order they were
// started, replacements included). The chained digest starts at 0 and each
// report folds into it: chain = XXH3_64bits_withSeed(report, length, chain).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flight/ReplyChain.h"

struct z_stream_s;

namespace coordinator {

constexpr const char* kFlightFile = "flight.rec";
constexpr char kFlightMagic[] = "TABU48FLIGHT";
constexpr std::uint32_t kFlightVersion = 2;
constexpr std::uint32_t kReportsPerBlock = 1000;

using ReplyId = std::uint32_t;

// The chain after one more report.
std::uint64_t FoldReport(std::uint64_t chain, const void* report, std::size_t length);

// What the report desk and the fleet tell a flight record as the run goes: the flightWriter writes
// it down, a relay passes it on to its master's flightWriter.
class FlightSink {
public:
    virtual ~FlightSink() = default;
    // A reply payload about to be sent; the id to give Answered.
    virtual ReplyId Prepared(const void* bytes, std::size_t length) = 0;
    // Worker w's report payload, as received.
    virtual void Reported(int worker, const void* bytes, std::size_t length) = 0;
    // Worker w was sent reply id (one call per reply sent).
    virtual void Answered(int worker, ReplyId reply) = 0;
    // Worker w is gone.
    virtual void Ended(int worker) = 0;
};

// Writes the flight record as the run goes. Built for the report desk: a
// report costs one pass of a fast hash over its bytes and, every C reports,
// a few bytes of output; a reply costs a digest and its difference from the
// previous one, once per distinct reply. It holds the last reply only.
class FlightWriter : public FlightSink {
public:
    // Opens path for writing; on failure Ok() is false and Error() says why
    // ("<path>: cannot write: <errno text>"), and every call does nothing.
    // The first failed write sets the same.
    explicit FlightWriter(const std::string& path,
                          std::uint32_t reportsPerBlock = kReportsPerBlock);
    ~FlightWriter();
    FlightWriter(const FlightWriter&) = delete;
    FlightWriter& operator=(const FlightWriter&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // A reply payload about to be sent (the desk calls it when it prepares
    // new reply bytes); the id to give Answered. The same bytes get the same id.
    ReplyId Prepared(const void* bytes, std::size_t length) override;
    // Worker w's report payload, as received.
    void Reported(int worker, const void* bytes, std::size_t length) override;
    // A report of worker w whose digest was folded elsewhere (by its relay): its chain after it.
    void ReportedChain(int worker, std::uint64_t chain);
    // Worker w was sent reply id (one call per reply sent).
    void Answered(int worker, ReplyId reply) override;
    // Worker w is gone: its last run and its final chain are written.
    void Ended(int worker) override;
    // Writes out everything told so far, so that the file holds it even if
    // the run is killed next. False (Error() says why) once a write failed.
    bool Flush();
    // Ends every worker still open, writes the end mark and closes the file.
    // False (Error() says why) when something could not be written.
    bool Close();

    // Compressed bytes written so far (to the file, after Close: all of them).
    std::uint64_t BytesWritten() const;

private:
    struct Worker {
        std::uint64_t reports = 0;
        std::uint64_t chain = 0;
        ReplyId runReply = 0;
        std::uint32_t runCount = 0;  // 0: no run open
        bool ended = false;
    };

    Worker& At(int worker);
    void EndRun(int worker, Worker& w);
    void Counted(int worker, Worker& w);
    void Put8(std::uint8_t v) { pending_.push_back(static_cast<char>(v)); }
    void Put32(std::uint32_t v);
    void Put64(std::uint64_t v);
    void PutBytes(const void* p, std::size_t n);
    // Hands the pending bytes to the compressor once enough have gathered.
    void Spill(bool force);
    // Compresses the pending bytes with zlib's flush mode and writes out what comes.
    void Deflate(int mode);
    void WriteOut(const unsigned char* bytes, std::size_t n);
    void Failed(int code);

    std::uint32_t reportsPerBlock_;
    std::string error_;
    std::string path_;
    int fd_ = -1;
    std::unique_ptr<z_stream_s> zip_;
    bool zipOpen_ = false;
    std::uint64_t written_ = 0;  // compressed bytes in the file
    std::string pending_;        // records not yet compressed
    ReplyChain chain_;           // the last stored reply, which the next is stored against
    std::map<std::pair<std::uint64_t, std::uint64_t>, ReplyId> ids_;  // by XXH3-128 digest
    std::vector<Worker> workers_;
    bool closed_ = false;
};

}  // namespace coordinator
