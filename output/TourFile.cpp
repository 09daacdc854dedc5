#include "output/TourFile.h"

#include <unistd.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/wxcrt.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include "output/Tour.h"

namespace coordinator {

namespace {

std::string Failure(const std::string& path, const std::string& reason) {
    return path + ": cannot write: " + reason;
}

// errno as text, read at once: anything run in between may change it.
std::string SystemReason() { return wxSysErrorMsgStr(wxSysErrorCode()).ToStdString(); }

// The whole of contents to fd, or why not. A full disk first takes what fits and says nothing
// (a short count, errno untouched); only the next write fails with the reason, so this one goes
// on until the whole is written or a write fails.
std::string WriteAll(int fd, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SystemReason();
        if (n == 0) return wxSysErrorMsgStr(ENOSPC).ToStdString();
        done += static_cast<std::size_t>(n);
    }
    return "";
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string& error) {
    // wx would also log each failure on its own; the caller gets our one line instead.
    wxLogNull quiet;
    const wxString target = wxString::FromUTF8(path);
    // A name of our own with O_EXCL rather than wxTempFile: wxTempFile::Commit removes the old
    // file before the rename, leaving a moment with no file at all. The process id keeps two
    // coordinators writing the same path apart; the counter retries a leftover of a crashed one.
    wxFile file;
    wxString temp;
    int code = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = wxString::Format("%s.%lu-%d.tmp", target, wxGetProcessId(), attempt);
        if (file.Create(temp, false, wxS_DEFAULT)) break;
        code = wxSysErrorCode();
        if (code != EEXIST) break;
    }
    if (!file.IsOpened()) {
        error = Failure(path, wxSysErrorMsgStr(code).ToStdString());
        return false;
    }
    std::string reason = WriteAll(file.fd(), contents);
    if (!file.Close() && reason.empty()) reason = SystemReason();
    // rename(2) replaces the target in one step. Not wxRenameFile: when the rename fails it falls
    // back to copying over the target, which is the half-written file this is here to avoid.
    if (reason.empty() && wxRename(temp, target) != 0) reason = SystemReason();
    if (!reason.empty()) {
        wxRemoveFile(temp);
        error = Failure(path, reason);
        return false;
    }
    return true;
}

bool WriteTourFile(const std::string& path, const std::string& name, const wxArrayInt& order,
                   double cost, std::string& error) {
    if (!IsTourOrder(order)) {
        error = Failure(path, "the tour is not a visiting order of cities 1..47");
        return false;
    }
    if (!std::isfinite(cost)) {
        error = Failure(path, "the tour's length is not a finite number");
        return false;
    }
    // "%.0f" by hand: printf would follow whatever locale the program has set.
    char length[512];  // room for the largest double in full, 309 digits
    const auto printed =
        std::to_chars(length, length + sizeof length, cost, std::chars_format::fixed, 0);
    // A line break in the name would end the NAME line early and break the file for readers.
    std::string oneLine = name;
    for (char& c : oneLine)
        if (c == '\n' || c == '\r') c = ' ';
    std::string text;
    text += "NAME : " + oneLine + "\n";
    text += "COMMENT : Length = " + std::string(length, printed.ptr) + "\n";
    text += "TYPE : TOUR\n";
    text += "DIMENSION : 48\n";
    text += "TOUR_SECTION\n";
    text += "1\n";  // city 0, the depot, is node 1
    for (const int city : order) text += std::to_string(city + 1) + "\n";
    text += "-1\nEOF\n";
    return WriteFileAtomically(path, text, error);
}

}  // namespace coordinator
