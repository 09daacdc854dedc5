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
    if (in.Failed() || version != kFlightVersion || log.reportsPerBlock == 0) {
        error = source + ": flight record version " + std::to_string(version) +
                " is not the one this program reads (" + std::to_string(kFlightVersion) + ")";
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

    std::string last;
    while (!in.AtEnd()) {
        const std::size_t at = in.Offset();
        const std::uint8_t kind = in.U8();
        if (kind == 'Z') {
            log.complete = true;
            break;
        }
        if (kind == 'P') {
            const std::uint32_t id = in.U32();
            const std::uint64_t high = in.U64(), low = in.U64();
            const std::uint32_t length = in.U32(), prefix = in.U32(), suffix = in.U32(),
                                n = in.U32();
            const char* middle = in.Bytes(n);
            if (in.Failed()) break;
            if (id != log.replies.size())
                return bad(at, "reply " + std::to_string(id) + " out of order");
            if (static_cast<std::uint64_t>(prefix) + suffix > last.size() ||
                static_cast<std::uint64_t>(prefix) + suffix + n != length)
                return bad(at, "reply " + std::to_string(id) + " does not fit the one before");
            std::string reply;
            reply.reserve(length);
            reply.append(last, 0, prefix)
                .append(middle, n)
                .append(last, last.size() - suffix, suffix);
            const XXH128_hash_t d = XXH3_128bits(reply.data(), reply.size());
            if (d.high64 != high || d.low64 != low) log.damaged.push_back(id);
            last = reply;
            log.replies.push_back(std::move(reply));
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
