/*
 * Takes instance text from a file, plain or gzip-compressed, or from the program itself, and runs
 * it through InstanceParser, which returns an Instance with its matrix filled. Compressed input is
 * unpacked in memory, under a size cap, before parsing starts. Problems with the file or its text
 * are thrown as TsplibError, while TourLength answers bad arguments with std::invalid_argument.
 * TourLength and isAsymmetric read the finished matrix, so they need the distances still in the
 * Instance; Init() moves them out of the one it keeps.
 */
#include "problem/Tsplib.h"

#include <zlib.h>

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

// The parser holds views of the weight tokens until the matrix is built; the returned Instance
// owns its strings and vectors.
Instance ParseInstance(const std::string& text, const std::string& sourceName) {
    return InstanceParser(text, sourceName).Parse();
}

Instance ReadInstance(const std::string& path) { return ParseInstance(ReadWholeFile(path), path); }

std::string ReadInstanceText(const std::string& path) { return ReadWholeFile(path); }

InstanceFile ReadInstanceFile(const std::string& path) {
    InstanceFile file;
    file.bytes = ReadFileBytes(path);
    // The bytes decide, not the file name; path serves only the error messages.
    file.text = IsGzip(file.bytes) ? Unpacked(file.bytes, path) : file.bytes;
    return file;
}

namespace tsplib {

// Every member of the file, one after another, as gzip and zcat read it: a file made by
// concatenating compressed pieces is one text. Bytes after the last member that do not start
// another one are damage, not padding to skip.
std::string Unpacked(const std::string& gzip, const std::string& path) {
    const auto damaged = [&] {
        return TsplibError(path, 0,
                           "the file is gzip-compressed, but cannot be unpacked: it is cut "
                           "short or damaged");
    };
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and check the gzip trailer.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw damaged();
    // Declared only after initialisation succeeded, so each later return or throw releases the
    // zlib state exactly once.
    struct End {
        z_stream& stream;
        ~End() { inflateEnd(&stream); }
    } end{stream};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Appended before status is looked at, because the call that ends a member can also
        // deliver its last bytes. The cap is tested after each buffer, so text passes it by at
        // most 65536 bytes.
        text.append(buffer, sizeof buffer - stream.avail_out);
        if (text.size() > kMaxFileBytes) {
            throw TsplibError(path, 0, FileCapText("unpacks to"));
        }
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0) return text;
            // Another member follows; a fresh header is checked as the first one was.
            if (inflateReset(&stream) != Z_OK) throw damaged();
        } else if (status != Z_OK) {
            // Z_BUF_ERROR too: all input spent, and the member still not ended.
            throw damaged();
        }
    }
}

}  // namespace tsplib

std::string_view BuiltinInstanceText() { return detail::BuiltinInstanceText(); }

const Instance& BuiltinInstance() {
    // Parsed on the first call and then shared; Init() copies it before moving distances out, so
    // this matrix stays whole.
    static const Instance builtin =
        ParseInstance(std::string(detail::BuiltinInstanceText()), "built-in att48");
    return builtin;
}

bool Instance::isAsymmetric() const {
    const std::size_t n = static_cast<std::size_t>(cities);
    // Without a full matrix, as in LoadedInstance(), the answer is false whatever was installed.
    if (distances.size() != n * n) return false;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (distances[i * n + j] != distances[j * n + i]) return true;
    return false;
}

double TourLength(const Instance& instance, const std::vector<int>& tour) {
    const int n = instance.cities;
    if (tour.size() != static_cast<std::size_t>(n) ||
        instance.distances.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
        throw std::invalid_argument("problem::TourLength: needs a tour of the instance's " +
                                    std::to_string(n) + " cities, not " +
                                    std::to_string(tour.size()));
    }
    for (const int city : tour) {
        if (city < 0 || city >= n) {
            throw std::invalid_argument("problem::TourLength: city " + std::to_string(city) +
                                        " is out of range");
        }
    }
    double length = 0;
    const std::size_t stride = static_cast<std::size_t>(n);
    // For five cities, tour 0 2 1 4 3 adds cells 2, 11, 9 and 23; the return adds cell 15, from 3
    // back to 0.
    for (int k = 0; k + 1 < n; ++k) length += instance.distances[tour[k] * stride + tour[k + 1]];
    return length + instance.distances[tour[n - 1] * stride + tour[0]];
}

}  // namespace problem
