#include "flight/FlightReader.h"

#include <fcntl.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zstream.h>
// XXH3 with the widest vector unit the processor has; the digests are the same on every one.
#include <xxh_x86dispatch.h>

#include <cstring>

namespace coordinator {

namespace {

// Reads the little-endian fields of the record; a read past the end leaves
// the cursor failed.
class Cursor {
public:
    explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
    bool AtEnd() const { return at_ >= bytes_.size(); }
    bool Failed() const { return failed_; }
    std::size_t Offset() const { return at_; }

    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1) ? bytes_[at_ - 1] : 0); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
    std::uint64_t U64() { return Unsigned(8); }
    const char* Bytes(std::size_t n) { return Take(n) ? bytes_.data() + at_ - n : nullptr; }

private:
    bool Take(std::size_t n) {
        if (failed_ || bytes_.size() - at_ < n) {
            failed_ = true;
            return false;
        }
        at_ += n;
        return true;
    }
    std::uint64_t Unsigned(int n) {
        if (!Take(static_cast<std::size_t>(n))) return 0;
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes_[at_ - static_cast<std::size_t>(n) + i]);
        return v;
    }

    const std::string& bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

}  // namespace

void ReplyStore::Seek(std::size_t taken) const {
    if (taken < taken_) {
        chain_.Clear();
        taken_ = 0;
    }
    // Every record was taken once when it was added, so each fits.
    for (; taken_ < taken; ++taken_)
        chain_.Take(stored_[taken_].kind, stored_[taken_].fields.data(),
                    stored_[taken_].fields.size());
}

const std::string& ReplyStore::operator[](ReplyId id) const {
    const auto replaced = replaced_.find(id);
    if (replaced != replaced_.end()) return replaced->second;
    Seek(static_cast<std::size_t>(id) + 1);
    return chain_.Bytes();
}

bool ReplyStore::Add(char kind, std::string fields) {
    Seek(stored_.size());
    if (!chain_.Take(kind, fields.data(), fields.size())) {
        chain_.Clear();
        taken_ = 0;
        return false;
    }
    stored_.push_back({kind, std::move(fields)});
    taken_ = stored_.size();
    return true;
}

void ReplyStore::Replace(ReplyId id, std::string bytes) { replaced_[id] = std::move(bytes); }

std::uint64_t FlightLog::Worker::Replies() const {
    std::uint64_t n = 0;
    for (const Run& r : runs) n += r.count;
    return n;
}

const FlightLog::Worker& FlightLog::At(std::size_t worker) const {
    static const Worker kNone;
    return worker < workers.size() ? workers[worker] : kNone;
}

bool ParseFlight(const std::string& bytes, const std::string& source, FlightLog& log,
                 std::string& error) {
    log = FlightLog();
    Cursor in(bytes);
    const char* magic = in.Bytes(sizeof kFlightMagic - 1);
    if (!magic || std::memcmp(magic, kFlightMagic, sizeof kFlightMagic - 1) != 0) {
        error = source + ": not a flight record";
        return false;
    }
    const std::uint32_t version = in.U32();
    log.reportsPerBlock = in.U32();
    // Version 1 is version 2 without its 'Q' records: read alike.
    if (in.Failed() || version < 1 || version > kFlightVersion || log.reportsPerBlock == 0) {
        error = source + ": flight record version " + std::to_string(version) +
                " is not one this program reads (1 to " + std::to_string(kFlightVersion) + ")";
        return false;
    }
    // Worker numbers come from the run's own list; a number beyond any run's
    // size means the record is damaged, not a huge run.
    constexpr std::uint32_t kMostWorkers = 1 << 20;
    auto worker = [&](std::uint32_t w) -> FlightLog::Worker* {
        if (w >= kMostWorkers) return nullptr;
        if (w >= log.workers.size()) log.workers.resize(w + 1);
        return &log.workers[w];
    };
    auto bad = [&](std::size_t at, const std::string& what) {
        error = source + ": byte " + std::to_string(at) + " of the record: " + what;
        return false;
    };

    while (!in.AtEnd()) {
        const std::size_t at = in.Offset();
        const std::uint8_t kind = in.U8();
        if (kind == 'Z') {
            log.complete = true;
            break;
        }
        if (kind == 'P' || kind == 'Q') {
            const std::uint32_t id = in.U32();
            const std::uint64_t high = in.U64(), low = in.U64();
            const std::size_t fieldsAt = in.Offset();
            // 'P': length, prefix, suffix, n; 'Q': length, n; then n bytes.
            for (int i = kind == 'P' ? 3 : 1; i > 0; --i) in.U32();
            in.Bytes(in.U32());
            if (in.Failed()) break;
            if (id != log.replies.size())
                return bad(at, "reply " + std::to_string(id) + " out of order");
            if (!log.replies.Add(static_cast<char>(kind),
                                 bytes.substr(fieldsAt, in.Offset() - fieldsAt)))
                return bad(at, "reply " + std::to_string(id) + " does not fit the one before");
            const std::string& reply = log.replies[id];
            const XXH128_hash_t d = XXH3_128bits(reply.data(), reply.size());
            if (d.high64 != high || d.low64 != low) log.damaged.push_back(id);
        } else if (kind == 'R') {
            const std::uint32_t w = in.U32(), reply = in.U32(), count = in.U32();
            if (in.Failed()) break;
            FlightLog::Worker* entry = worker(w);
            if (!entry || reply >= log.replies.size() || count == 0)
                return bad(at, "a run of replies that names no known worker or reply");
            entry->runs.push_back({reply, count});
        } else if (kind == 'C' || kind == 'E') {
            const std::uint32_t w = in.U32();
            const std::uint64_t reports = in.U64(), chain = in.U64();
            if (in.Failed()) break;
            FlightLog::Worker* entry = worker(w);
            if (!entry || entry->ended ||
                (!entry->checkpoints.empty() && reports < entry->checkpoints.back().reports))
                return bad(at, "a checkpoint out of order");
            entry->checkpoints.push_back({reports, chain});
            entry->reports = reports;
            entry->ended = kind == 'E';
        } else {
            return bad(at, "unknown record kind " + std::to_string(kind));
        }
    }
    return true;
}

bool ReadFlight(const std::string& path, FlightLog& log, std::string& error) {
    // What wx and zlib say of a missing file or a damaged stream is said here
    // in one line instead.
    wxLogNull quiet;
    // Opened by its bytes: a name in no encoding the locale knows is still the user's file.
    wxFileInputStream file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOk()) {
        error = path + ": no flight record there (was the run made with --no-record?)";
        return false;
    }
    wxZlibInputStream zip(file, wxZLIB_GZIP);
    std::string bytes;
    char chunk[1 << 16];
    for (;;) {
        zip.Read(chunk, sizeof chunk);
        const std::size_t n = zip.LastRead();
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    // A record cut short (the run was killed) still gives what it holds.
    return ParseFlight(bytes, path, log, error);
}

}  // namespace coordinator
