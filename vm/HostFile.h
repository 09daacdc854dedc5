#pragma once

#include <string>
#include <utility>
#include <vector>

namespace coordinator {

// A host option as the daemon reads it: "ep=/opt/tabu48" is {"ep", "/opt/tabu48"}.
using HostOption = std::pair<std::string, std::string>;

// One host of a PVM hostfile (the format of man pvmd3).
struct HostEntry {
    std::string name;
    int line = 0;           // where it is written, for messages
    bool deferred = false;  // "&": the daemon stores its options but does not start it
    // The options in force for it: the "*" defaults above its line, overridden by its own.
    std::vector<HostOption> options;

    // The value of option key ("ep", "wd", ...), or "" when it is not set.
    std::string Option(const std::string& key) const;
};

struct HostFile {
    std::string path;
    std::vector<HostEntry> hosts;       // in file order, deferred ones included
    std::vector<HostOption> defaults;   // the "*" options in force at the end of the file
    std::vector<std::string> warnings;  // lines that are valid but will not do what they seem to
};

// Reads a hostfile the way the daemon will, so that a mistake is told in one line
// ("hosts.txt:3: ...") before any daemon is started. False with error set when the daemon would
// refuse or misread the file.
bool ParseHostFile(const std::string& text, const std::string& path, HostFile& out,
                   std::string& error);
bool ReadHostFile(const std::string& path, HostFile& out, std::string& error);

// The line pvm_addhosts takes for the host: its name and every option in force for it. A daemon
// that was started without this file does not know its "*" defaults, so they travel along.
std::string AddHostLine(const HostEntry& host);

// What pvm_spawn is given to start program (an absolute path) on a host with these options. A host
// with ep= gets the file name alone: its daemon looks for it in the ep= folders. Any other host
// gets the absolute path, which must then hold the same program there as here.
std::string SpawnName(const std::string& program, const HostEntry* host);

}  // namespace coordinator
