/*
 * Turns the text of a PVM hostfile into a list of hosts with checked options, and turns such a
 * host back into text for PVM. ReadHostFile loads the file and hands it to ParseHostFile, which
 * goes through it line by line and passes the option words to ReadOptions. The first line that is
 * refused ends the parse with an error naming path and line, while oddities that can be lived with
 * are gathered as warnings. Order in the file matters: a '*' line sets defaults only for the hosts
 * below it.
 */
#include "vm/HostFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace coordinator {

namespace {

// The options man pvmd3 lists; the daemon gives up on a line with any other.
constexpr const char* kKnownOptions[] = {"lo", "so", "dx", "ep", "wd", "sp", "bx", "ip", "id"};

bool Known(const std::string& key) {
    for (const char* known : kKnownOptions) {
        if (key == known) return true;
    }
    return false;
}

// Replaces a value in place, so a key occurs once and keeps its position: ep=/a sp=500 followed by
// ep=/b becomes ep=/b sp=500.
void Set(std::vector<HostOption>& options, const std::string& key, const std::string& value) {
    for (HostOption& option : options) {
        if (option.first == key) {
            option.second = value;
            return;
        }
    }
    options.emplace_back(key, value);
}

// Splitting at whitespace never yields an empty word, which lets callers look at word[0]
// unchecked.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Reads name=value words into options; false with why set at the first one the daemon would refuse.
bool ReadOptions(const std::vector<std::string>& words, size_t from,
                 std::vector<HostOption>& options, std::vector<std::string>& notes,
                 std::string& why) {
    for (size_t i = from; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word[0] == '#') {
            why = "'#' starts a comment only at the beginning of a line";
            return false;
        }
        // The first '=' divides the word, so a value may hold more of them: ep=a=b gives key ep
        // and value a=b.
        const std::string::size_type equals = word.find('=');
        if (equals == std::string::npos || equals == 0) {
            why = "'" + word + "' is not an option of the form name=value";
            return false;
        }
        const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
        if (!Known(key)) {
            why = "unknown option '" + key + "=' (PVM knows lo, so, dx, ep, wd, sp, bx, ip, id)";
            return false;
        }
        if (value.empty()) {
            why = "option " + key + "= needs a value";
            return false;
        }
        // strtol reports overflow only through errno, hence the reset before it; the check of *end
        // refuses trailing text such as 10x.
        if (key == "sp") {
            char* end = nullptr;
            errno = 0;
            const long speed = std::strtol(value.c_str(), &end, 10);
            if (errno != 0 || *end != '\0' || speed < 1 || speed > 1000000) {
                why = "sp= must be a whole number from 1 to 1000000, not '" + value + "'";
                return false;
            }
        }
        if (key == "so") {
            if (value != "pw" && value != "ms") {
                why = "so= must be pw or ms, not '" + value + "'";
                return false;
            }
            // A note carries no position; ParseHostFile puts path and line before it. On a '*'
            // line it is given once, not again for hosts that inherit the option.
            notes.push_back("so=" + value + " makes the daemon ask on its own terminal (" +
                            (value == "pw" ? "a password" : "a manual start") +
                            "); a daemon tabu48 starts has none, so such a host will not join");
        }
        Set(options, key, value);
    }
    return true;
}

}  // namespace

// ReadOptions refuses empty values, so for a parsed host "" means that the option is absent.
std::string HostEntry::Option(const std::string& key) const {
    for (const HostOption& option : options) {
        if (option.first == key) return option.second;
    }
    return "";
}

bool ParseHostFile(const std::string& text, const std::string& path, HostFile& out,
                   std::string& error) {
    // Starts from an empty result; after a failure, out still holds what was read before the
    // refused line.
    out = HostFile{};
    out.path = path;
    std::istringstream in(text);
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // Without this, an empty line ending in CR LF would not count as blank and would be
        // refused below for lacking a host name.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = raw;
        const std::string::size_type first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line.erase(0, first);

        std::vector<std::string> notes;
        std::string why;
        if (line[0] == '*') {
            if (!ReadOptions(Words(line.substr(1)), 0, out.defaults, notes, why)) {
                error = where + why;
                return false;
            }
            for (const std::string& note : notes) out.warnings.push_back(where + note);
            continue;
        }
        HostEntry host;
        host.line = number;
        if (line[0] == '&') {
            host.deferred = true;
            line.erase(0, 1);
        }
        std::vector<std::string> words = Words(line);
        if (words.empty()) {
            error = where + "'&' must be followed by a host name";
            return false;
        }
        if (words[0][0] == '$') {
            // Overloading needs a PVM built for it; the name is the host all the same.
            out.warnings.push_back(where + "'$' asks for a second daemon on " + words[0].substr(1) +
                                   ", which only a PVM built with OVERLOADHOST allows");
            words[0].erase(0, 1);
        }
        // Catches a lone '$', whose name is now empty, a line that begins with an option, and '#'
        // after '&'.
        if (words[0].empty() || words[0].find('=') != std::string::npos || words[0][0] == '#') {
            error = where + "a host name must come first, not '" + words[0] + "'";
            return false;
        }
        host.name = words[0];
        // Names are compared as written once '&' and '$' are gone, so n1 and &n1 clash.
        for (const HostEntry& earlier : out.hosts) {
            if (earlier.name == host.name) {
                error = where + "host " + host.name + " is listed twice (first on line " +
                        std::to_string(earlier.line) + ")";
                return false;
            }
        }
        // The defaults are copied first so that the host's own options override them; a later '*'
        // line no longer reaches this host.
        host.options = out.defaults;
        if (!ReadOptions(words, 1, host.options, notes, why)) {
            error = where + why;
            return false;
        }
        for (const std::string& note : notes) out.warnings.push_back(where + note);
        out.hosts.push_back(host);
    }
    return true;
}

bool ReadHostFile(const std::string& path, HostFile& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the hostfile (" + std::strerror(errno) + ")";
        return false;
    }
    std::stringstream text;
    // An empty file gives empty text, which parses successfully into no hosts.
    text << in.rdbuf();
    if (in.bad()) {
        error = path + ": cannot read the hostfile";
        return false;
    }
    return ParseHostFile(text.str(), path, out, error);
}

// The options already include the inherited defaults, so the line stands on its own; the '&' and
// '$' marks are not written.
std::string AddHostLine(const HostEntry& host) {
    std::string line = host.name;
    for (const HostOption& option : host.options) line += " " + option.first + "=" + option.second;
    return line;
}

// With ep= set, the directory is dropped so that the host's own search path decides: /opt/t/worker
// becomes worker. Otherwise the program is passed on unchanged.
std::string SpawnName(const std::string& program, const HostEntry* host) {
    if (host == nullptr || host->Option("ep").empty()) return program;
    const std::string::size_type slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

}  // namespace coordinator
