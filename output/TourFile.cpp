#include "output/TourFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "output/Tour.h"
#include "problem/Odleglosc.h"

namespace coordinator {

namespace {

std::string Failure(const std::string& path, const std::string& reason) {
    return path + ": cannot write: " + reason;
}

// errno as text, read at once: anything run in between may change it.
std::string SystemReason() { return std::strerror(errno); }

// All of contents, however the system splits the writes; false with errno set on a failure.
bool WriteAll(int fd, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// The path's bytes go to the system as they are, whatever the locale: no conversion on the way.
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string& error) {
    // A name of our own with O_EXCL rather than a temporary-file class that removes the old file
    // before the rename, leaving a moment with no file at all. The process id keeps two
    // coordinators writing the same path apart; the counter retries a leftover of a crashed one.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = Failure(path, SystemReason());
        return false;
    }
    std::string reason = WriteAll(fd, contents) ? "" : SystemReason();
    if (::close(fd) != 0 && reason.empty()) reason = SystemReason();
    // rename(2) replaces the target in one step; a copy over the target would be the
    // half-written file this is here to avoid.
    if (reason.empty() && std::rename(temp.c_str(), path.c_str()) != 0) reason = SystemReason();
    if (!reason.empty()) {
        ::unlink(temp.c_str());
        error = Failure(path, reason);
        return false;
    }
    return true;
}

bool WriteTourFile(const std::string& path, const std::string& name, const wxArrayInt& order,
                   double cost, std::string& error) {
    if (!IsTourOrder(order)) {
        error = Failure(
            path, "the tour is not a visiting order of cities 1.." + std::to_string(Cities() - 1));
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
    text += "DIMENSION : " + std::to_string(Cities()) + "\n";
    text += "TOUR_SECTION\n";
    text += "1\n";  // city 0, the depot, is node 1
    for (const int city : order) text += std::to_string(city + 1) + "\n";
    text += "-1\nEOF\n";
    return WriteFileAtomically(path, text, error);
}

}  // namespace coordinator
