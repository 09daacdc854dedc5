#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace coordinator {

// A text file written a line at a time that someone may follow, or find after the program was
// killed: what was written reaches the file within a second. Every write is checked, the buffered
// ones at their flush and at close too, so that a full disk is noticed at the first line it loses.
class LineLog {
public:
    LineLog() = default;
    ~LineLog();
    LineLog(const LineLog&) = delete;
    LineLog& operator=(const LineLog&) = delete;

    // Creates (or empties) path; false with Error() set when it cannot.
    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // Appends text and a line break; flushes when the last flush is a second old.
    void Write(const std::string& text);
    // Hands what is buffered to the file now.
    void Flush();
    // Flushes and closes; false when any line was lost.
    bool Close();

    // A write failed: the file misses lines from then on.
    bool Failed() const { return !error_.empty(); }
    // The first failure: "<path>: cannot write: <errno text>".
    const std::string& Error() const { return error_; }

private:
    void Check(bool ok);

    std::string path_;
    std::FILE* file_ = nullptr;
    std::string error_;
    std::chrono::steady_clock::time_point flushed_;
};

}  // namespace coordinator
