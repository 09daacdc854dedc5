#include "coordinator/Console.h"

#include <cerrno>
#include <cstring>

#include "output/ShownText.h"

namespace coordinator {

namespace {

// Each line on its own, so that the line ends of a summary stay line ends.
std::string ShownLines(const std::string& text) {
    std::string shown;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find('\n', at);
        shown += ShownText(std::string_view(text).substr(at, end - at));
        if (end == std::string::npos) return shown;
        shown += '\n';
        at = end + 1;
    }
}

}  // namespace

// stdio keeps an error flag, not its reason: each writer clears errno before it writes, and the
// reason is read here, right after the writes.
void Console::Flush(std::FILE* stream) {
    const bool flushed = std::fflush(stream) == 0;
    if (stream != out_ || !outFailure_.empty()) return;
    if (!flushed || std::ferror(stream))
        outFailure_ = errno != 0 ? std::strerror(errno) : "a write failed";
}

void Console::Print(std::FILE* stream, const std::string& text) {
    errno = 0;
    const bool redraw = terminal_ && !status_.empty();
    if (redraw) std::fputs("\r\033[K", out_);
    if (redraw && stream != out_) Flush(out_);
    std::fputs(ShownLines(text).c_str(), stream);
    std::fputc('\n', stream);
    Flush(stream);
    if (redraw) {
        std::fputs(status_.c_str(), out_);
        Flush(out_);
    }
}

void Console::Line(const std::string& text) {
    if (level_ != Level::Quiet) Print(out_, text);
}

void Console::Detail(const std::string& text) {
    if (level_ == Level::Verbose) Print(out_, text);
}

void Console::Error(const std::string& text) { Print(err_, text); }

void Console::Summary(const std::string& text) {
    ClearStatus();
    errno = 0;
    std::fputs(ShownLines(text).c_str(), out_);
    if (text.empty() || text.back() != '\n') std::fputc('\n', out_);
    Flush(out_);
}

void Console::Status(const std::string& text) {
    if (level_ == Level::Quiet) return;
    if (!terminal_) {
        Print(out_, text);
        return;
    }
    status_ = ShownText(text);
    errno = 0;
    std::fputs("\r\033[K", out_);
    std::fputs(status_.c_str(), out_);
    Flush(out_);
}

void Console::ClearStatus() {
    if (!terminal_ || status_.empty()) return;
    errno = 0;
    std::fputs("\r\033[K", out_);
    Flush(out_);
    status_.clear();
}

void ConsoleLog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    const std::string text = BytesFromWx(msg);
    switch (level) {
        case wxLOG_FatalError:
        case wxLOG_Error:
            console_.Error("tabu48: " + text);
            break;
        case wxLOG_Warning:
            console_.Error("tabu48: warning: " + text);
            break;
        case wxLOG_Message:
        case wxLOG_Status:
            console_.Line(text);
            break;
        default:  // wxLogVerbose (wxLOG_Info), debug, trace
            console_.Detail(text);
            break;
    }
}

}  // namespace coordinator
