#include "problem/Tsplib.h"

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/zstream.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "problem/TsplibParser.h"

namespace problem {

namespace detail {
// Generated at configure time from instances/att48.tsp.
std::string_view BuiltinInstanceText();
}  // namespace detail

TsplibError::TsplibError(const std::string& file, int line, const std::string& what)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + what),
      file_(file),
      line_(line) {}

using namespace tsplib;

Instance ParseInstance(const std::string& text, const std::string& sourceName) {
    return InstanceParser(text, sourceName).Parse();
}

Instance ReadInstance(const std::string& path) { return ParseInstance(ReadWholeFile(path), path); }

std::string ReadInstanceText(const std::string& path) { return ReadWholeFile(path); }

InstanceFile ReadInstanceFile(const std::string& path) {
    InstanceFile file;
    file.bytes = ReadFileBytes(path);
    file.text = IsGzip(file.bytes) ? Unpacked(file.bytes, path) : file.bytes;
    return file;
}

namespace tsplib {

std::string Unpacked(const std::string& gzip, const std::string& path) {
    const wxLogNull quiet;  // the error is ours to word
    wxMemoryInputStream packed(gzip.data(), gzip.size());
    wxZlibInputStream unpacking(packed, wxZLIB_GZIP);
    std::string text;
    char buffer[1 << 16];
    std::size_t n = 0;
    do {
        unpacking.Read(buffer, sizeof buffer);
        n = unpacking.LastRead();
        text.append(buffer, n);
        if (text.size() > kMaxFileBytes) {
            throw TsplibError(path, 0,
                              "the file unpacks to over " + std::to_string(kMaxFileBytes >> 20) +
                                  " MiB, far too large for a " + kCityCount + "-city instance");
        }
    } while (n > 0 && unpacking.IsOk());
    if (unpacking.GetLastError() == wxSTREAM_READ_ERROR) {
        throw TsplibError(path, 0,
                          "the file is gzip-compressed, but cannot be unpacked: it is cut "
                          "short or damaged");
    }
    return text;
}

}  // namespace tsplib

std::string_view BuiltinInstanceText() { return detail::BuiltinInstanceText(); }

const Instance& BuiltinInstance() {
    static const Instance builtin =
        ParseInstance(std::string(detail::BuiltinInstanceText()), "built-in att48");
    return builtin;
}

bool Instance::isAsymmetric() const {
    for (int i = 0; i < kN && distances.size() == static_cast<std::size_t>(kN * kN); ++i)
        for (int j = i + 1; j < kN; ++j)
            if (distances[i * kN + j] != distances[j * kN + i]) return true;
    return false;
}

double TourLength(const Instance& instance, const std::vector<int>& tour) {
    if (tour.size() != static_cast<std::size_t>(kN) ||
        instance.distances.size() != static_cast<std::size_t>(kN * kN)) {
        throw std::invalid_argument("problem::TourLength: needs a tour of " + kCityCount +
                                    " cities and an instance of " + kCityCount);
    }
    for (const int city : tour) {
        if (city < 0 || city >= kN) {
            throw std::invalid_argument("problem::TourLength: city " + std::to_string(city) +
                                        " is out of range");
        }
    }
    double length = 0;
    for (int k = 0; k + 1 < kN; ++k) length += instance.distances[tour[k] * kN + tour[k + 1]];
    return length + instance.distances[tour[kN - 1] * kN + tour[0]];
}

}  // namespace problem