#pragma once

#include <wx/log.h>

#include <cstdio>
#include <string>

namespace coordinator {

// The terminal side of a run: lines, errors, and on a terminal one status line kept up to date
// below them. Everything the program prints goes through here, so that a line never lands in
// the middle of the status line.
class Console {
public:
    enum class Level { Quiet, Normal, Verbose };

    Console(Level level, bool terminal, std::FILE* out = stdout, std::FILE* err = stderr)
        : level_(level), terminal_(terminal), out_(out), err_(err) {}

    Level level() const { return level_; }
    bool terminal() const { return terminal_; }

    // A line of the run's story: shown unless quiet.
    void Line(const std::string& text);
    // Shown only with --verbose.
    void Detail(const std::string& text);
    // Always shown, on standard error.
    void Error(const std::string& text);
    // Always shown: the final summary.
    void Summary(const std::string& text);
    // On a terminal: replaces the status line. Elsewhere: printed as a plain line (the caller
    // paces these). Not shown when quiet.
    void Status(const std::string& text);
    // Takes the status line off the terminal, e.g. before the summary.
    void ClearStatus();

    // Why the first write to standard output that failed did (a full disk, a closed pipe), or ""
    // while every write has gone through: then what was shown there, the summary too, is lost.
    const std::string& OutFailure() const { return outFailure_; }

private:
    void Print(std::FILE* stream, const std::string& text);
    // Flushes out_ (or stream), keeping the reason of the first failure of out_.
    void Flush(std::FILE* stream);

    Level level_;
    bool terminal_;
    std::FILE* out_;
    std::FILE* err_;
    std::string status_;      // shown on the terminal right now
    std::string outFailure_;  // see OutFailure
};

// Routes wxLog through the console: errors and warnings always, messages unless quiet, verbose
// messages with --verbose.
class ConsoleLog : public wxLog {
public:
    explicit ConsoleLog(Console& console) : console_(console) {}

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    Console& console_;
};

}  // namespace coordinator
