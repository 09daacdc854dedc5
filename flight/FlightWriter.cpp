#include "flight/FlightWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
// XXH3 with the widest vector unit the processor has; the digests are the same on every one.
#include <xxh_x86dispatch.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace coordinator {

namespace {

// Records gather in memory and go to the compressor in blocks of this size.
constexpr std::size_t kSpillAt = 1 << 16;
// Fast compression: most of the record is replies' differences and runs.
constexpr int kZipLevel = 1;
// zlib's window bits, plus 16 for a gzip wrapper rather than a bare zlib one.
constexpr int kGzipWindow = 15 + 16;
constexpr int kZipMemory = 8;

}  // namespace

std::uint64_t FoldReport(std::uint64_t chain, const void* report, std::size_t length) {
    return XXH3_64bits_withSeed(report, length, chain);
}

FlightWriter::FlightWriter(const std::string& path, std::uint32_t reportsPerBlock)
    : reportsPerBlock_(std::max<std::uint32_t>(reportsPerBlock, 1)), path_(path) {
    // Plain descriptors and zlib rather than wx's streams: a failed write's errno is ours to
    // tell, and a sync point can be asked for at any moment.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        Failed(errno);
        return;
    }
    zip_ = std::make_unique<z_stream_s>();
    if (deflateInit2(zip_.get(), kZipLevel, Z_DEFLATED, kGzipWindow, kZipMemory,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        error_ = path + ": cannot start compression";
        return;
    }
    zipOpen_ = true;
    PutBytes(kFlightMagic, sizeof kFlightMagic - 1);
    Put32(kFlightVersion);
    Put32(reportsPerBlock_);
}

FlightWriter::~FlightWriter() { Close(); }

void FlightWriter::Put32(std::uint32_t v) {
    char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
    pending_.append(b, 4);
}

void FlightWriter::Put64(std::uint64_t v) {
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
    pending_.append(b, 8);
}

void FlightWriter::PutBytes(const void* p, std::size_t n) {
    pending_.append(static_cast<const char*>(p), n);
}

void FlightWriter::Failed(int code) {
    if (Ok()) error_ = path_ + ": cannot write: " + std::strerror(code);
}

void FlightWriter::Spill(bool force) {
    if (pending_.empty() || (!force && pending_.size() < kSpillAt)) return;
    Deflate(Z_NO_FLUSH);
}

void FlightWriter::Deflate(int mode) {
    if (!Ok() || !zipOpen_) {
        pending_.clear();
        return;
    }
    unsigned char out[1 << 16];
    zip_->next_in = reinterpret_cast<unsigned char*>(pending_.data());
    zip_->avail_in = static_cast<uInt>(pending_.size());
    int result = Z_OK;
    do {
        zip_->next_out = out;
        zip_->avail_out = sizeof out;
        result = deflate(zip_.get(), mode);
        if (result == Z_STREAM_ERROR) {
            error_ = path_ + ": compression failed";
            break;
        }
        WriteOut(out, sizeof out - zip_->avail_out);
        // Done once zlib has room left over: all input taken, the flush or the end written.
    } while (Ok() && (zip_->avail_out == 0 || zip_->avail_in > 0));
    pending_.clear();
}

void FlightWriter::WriteOut(const unsigned char* bytes, std::size_t n) {
    while (n > 0 && Ok()) {
        const ssize_t done = ::write(fd_, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            Failed(done < 0 ? errno : ENOSPC);
            return;
        }
        bytes += done;
        n -= static_cast<std::size_t>(done);
        written_ += static_cast<std::uint64_t>(done);
    }
}

ReplyId FlightWriter::Prepared(const void* bytes, std::size_t length) {
    const XXH128_hash_t d = XXH3_128bits(bytes, length);
    const auto key = std::make_pair(d.high64, d.low64);
    const auto found = ids_.find(key);
    if (found != ids_.end()) return found->second;
    const ReplyId id = static_cast<ReplyId>(ids_.size());
    ids_.emplace(key, id);
    if (!Ok()) return id;

    // Stored as what changed from the previous stored reply: a new best or a new elite
    // candidate changes a few tours of it.
    Put8(0);
    const std::size_t kindAt = pending_.size() - 1;
    Put32(id);
    Put64(d.high64);
    Put64(d.low64);
    pending_[kindAt] = chain_.Store(static_cast<const char*>(bytes), length, pending_);
    Spill(false);
    return id;
}

FlightWriter::Worker& FlightWriter::At(int worker) {
    const std::size_t i = static_cast<std::size_t>(std::max(worker, 0));
    if (i >= workers_.size()) workers_.resize(i + 1);
    return workers_[i];
}

void FlightWriter::Reported(int worker, const void* bytes, std::size_t length) {
    Worker& w = At(worker);
    if (w.ended) return;
    w.chain = FoldReport(w.chain, bytes, length);
    Counted(worker, w);
}

void FlightWriter::ReportedChain(int worker, std::uint64_t chain) {
    Worker& w = At(worker);
    if (w.ended) return;
    w.chain = chain;
    Counted(worker, w);
}

void FlightWriter::Counted(int worker, Worker& w) {
    if (++w.reports % reportsPerBlock_ != 0) return;
    Put8('C');
    Put32(static_cast<std::uint32_t>(worker));
    Put64(w.reports);
    Put64(w.chain);
    Spill(false);
}

void FlightWriter::Answered(int worker, ReplyId reply) {
    Worker& w = At(worker);
    if (w.ended) return;
    if (w.runCount > 0 && w.runReply == reply && w.runCount < UINT32_MAX) {
        ++w.runCount;
        return;
    }
    EndRun(worker, w);
    w.runReply = reply;
    w.runCount = 1;
}

void FlightWriter::EndRun(int worker, Worker& w) {
    if (w.runCount == 0) return;
    Put8('R');
    Put32(static_cast<std::uint32_t>(worker));
    Put32(w.runReply);
    Put32(w.runCount);
    w.runCount = 0;
    Spill(false);
}

void FlightWriter::Ended(int worker) {
    Worker& w = At(worker);
    if (w.ended) return;
    EndRun(worker, w);
    Put8('E');
    Put32(static_cast<std::uint32_t>(worker));
    Put64(w.reports);
    Put64(w.chain);
    w.ended = true;
    Spill(false);
}

bool FlightWriter::Flush() {
    if (closed_ || !Ok()) return Ok();
    // Replies answered so far belong in the file too: a worker answered the same for minutes
    // would otherwise have no run written until its reply changed.
    for (std::size_t i = 0; i < workers_.size(); ++i)
        if (!workers_[i].ended) EndRun(static_cast<int>(i), workers_[i]);
    Deflate(Z_SYNC_FLUSH);
    return Ok();
}

bool FlightWriter::Close() {
    if (closed_) return Ok();
    closed_ = true;
    for (std::size_t i = 0; i < workers_.size(); ++i) Ended(static_cast<int>(i));
    Put8('Z');
    Deflate(Z_FINISH);
    if (zipOpen_) deflateEnd(zip_.get());
    zipOpen_ = false;
    if (fd_ >= 0 && ::close(fd_) != 0) Failed(errno);
    fd_ = -1;
    return Ok();
}

std::uint64_t FlightWriter::BytesWritten() const { return written_; }

}  // namespace coordinator
