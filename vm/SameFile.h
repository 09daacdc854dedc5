#pragma once

#include <sys/stat.h>

#include <string>

namespace coordinator {

// Both paths name one file once links are followed (the same device and inode): a program is
// itself under any name, through a symbolic link or a hard one.
inline bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return !a.empty() && !b.empty() && stat(a.c_str(), &first) == 0 &&
           stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace coordinator
