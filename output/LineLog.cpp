#include "output/LineLog.h"

#include <cerrno>
#include <cstring>

namespace coordinator {

namespace {

// Lines that pour in are written out in batches, and never left in the buffer longer than this.
constexpr std::chrono::seconds kFlushEvery{1};

}  // namespace

LineLog::~LineLog() { Close(); }

bool LineLog::Open(const std::string& path) {
    path_ = path;
    error_.clear();
    file_ = std::fopen(path.c_str(), "we");
    if (file_ == nullptr) {
        error_ = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    flushed_ = std::chrono::steady_clock::now();
    return true;
}

void LineLog::Check(bool ok) {
    // errno is read at once: anything run in between may change it.
    if (!ok && error_.empty()) error_ = path_ + ": cannot write: " + std::strerror(errno);
}

void LineLog::Write(const std::string& text) {
    if (file_ == nullptr) return;
    errno = 0;
    Check(std::fputs(text.c_str(), file_) != EOF && std::fputc('\n', file_) != EOF);
    if (std::chrono::steady_clock::now() - flushed_ >= kFlushEvery) Flush();
}

void LineLog::Flush() {
    if (file_ == nullptr) return;
    flushed_ = std::chrono::steady_clock::now();
    Check(std::fflush(file_) == 0);
}

bool LineLog::Close() {
    if (file_ == nullptr) return !Failed();
    Flush();
    Check(std::fclose(file_) == 0);
    file_ = nullptr;
    return !Failed();
}

}  // namespace coordinator
