#pragma once

// What the TSPLIB instance and tour readers share: the text helpers, the numbers as the files
// write them, and the failure of a file at a line. Inside the problem layer only.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"

namespace problem::tsplib {

// Sixteen bytes a weight (a spaced-out number of up to fifteen digits) for a full matrix of the
// most cities a run takes: a file beyond that is the wrong file, and reading it whole would only
// delay the error.
constexpr std::size_t kBytesPerWeight = 16;
constexpr std::size_t kMaxFileBytes =
    kBytesPerWeight * static_cast<std::size_t>(kMostCities) * kMostCities;

inline std::string FileCapText(const char* verb) {
    return std::string("the file ") + verb + " over " + std::to_string(kMaxFileBytes >> 20) +
           " MiB, more than a full matrix of " + std::to_string(kMostCities) +
           " cities, the most this program takes, would need";
}

// The memory a matrix of n cities takes in every task of a run, in MiB, rounded up.
inline long long MatrixMebibytes(long long n) {
    return (n * n * static_cast<long long>(sizeof(double)) + (1 << 20) - 1) >> 20;
}

// Quotes a piece of the input for a message: printable only, and short, so
// that a line of binary garbage still yields one readable line.
inline std::string Quote(std::string_view s) {
    constexpr std::size_t kMax = 40;
    std::string out = "'";
    for (std::size_t i = 0; i < s.size() && i < kMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    if (s.size() > kMax) out += "...";
    return out + "'";
}

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline std::string_view TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    return s.substr(i);
}

inline std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    std::size_t n = s.size();
    while (n > 0 && IsSpace(s[n - 1])) --n;
    return s.substr(0, n);
}

inline std::vector<std::string_view> Split(std::string_view s) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !IsSpace(s[i])) ++i;
        if (i > start) tokens.push_back(s.substr(start, i - start));
    }
    return tokens;
}

inline std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

enum class Parsed { kOk, kNotNumber, kOutOfRange };

// from_chars does not take the '+' that some writers put before numbers.
inline std::string_view DropPlus(std::string_view s) {
    if (s.size() > 1 && s[0] == '+' && s[1] != '+' && s[1] != '-') s.remove_prefix(1);
    return s;
}

// from_chars rather than strtod: strtod follows the C locale, which a host
// program may have switched to a decimal comma.
inline Parsed ParseReal(std::string_view token, double& value) {
    token = DropPlus(token);
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    if (ptr != end || ec == std::errc::invalid_argument) return Parsed::kNotNumber;
    if (ec == std::errc::result_out_of_range) return Parsed::kOutOfRange;
    return Parsed::kOk;
}

inline Parsed ParseWhole(std::string_view token, long long& value) {
    token = DropPlus(token);
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    if (ptr != end || ec == std::errc::invalid_argument) return Parsed::kNotNumber;
    if (ec == std::errc::result_out_of_range) return Parsed::kOutOfRange;
    return Parsed::kOk;
}

// Walks the text line by line, numbering from 1; blank lines are skipped. A line ends at LF, at
// CR LF, or at a CR alone, as files saved by old Mac editors end their lines.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool Next() {
        while (pos_ < text_.size()) {
            const std::size_t newline = text_.find_first_of("\r\n", pos_);
            const std::size_t end = newline == std::string_view::npos ? text_.size() : newline;
            line_ = text_.substr(pos_, end - pos_);
            pos_ = end + 1;
            if (newline != std::string_view::npos && text_[newline] == '\r' &&
                pos_ < text_.size() && text_[pos_] == '\n')
                ++pos_;
            ++number_;
            if (!Trim(line_).empty()) return true;
        }
        return false;
    }

    int number() const { return number_; }
    std::string_view text() const { return line_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_ = 0;
    std::string_view line_;
};

// "KEY : value", with any spacing around the colon, or the colon left out.
struct KeywordLine {
    std::string key;  // upper case
    std::string_view value;
};

inline KeywordLine SplitKeyword(std::string_view line) {
    line = TrimLeft(line);
    std::size_t end = 0;
    while (end < line.size() && !IsSpace(line[end]) && line[end] != ':') ++end;
    KeywordLine result{Upper(line.substr(0, end)), {}};
    std::string_view rest = TrimLeft(line.substr(end));
    if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
    result.value = Trim(rest);
    return result;
}

// Inside a data section, a line opening with a word ends the section. Words
// that read as numbers ("inf", "nan") stay data, so that they are reported
// as the bad numbers they are.
inline bool StartsWithKeyword(std::string_view line) {
    line = TrimLeft(line);
    if (line.empty() || !IsLetter(line[0])) return false;
    std::size_t end = 0;
    while (end < line.size() && !IsSpace(line[end]) && line[end] != ':') ++end;
    double ignored = 0;
    return ParseReal(line.substr(0, end), ignored) == Parsed::kNotNumber;
}

// The bytes of a file as they lie on disk, up to kMaxFileBytes.
inline std::string ReadFileBytes(const std::string& path) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw TsplibError(path, 0, std::string("cannot open the file: ") + std::strerror(errno));
    }
    std::string text;
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
        if (text.size() > kMaxFileBytes) {
            std::fclose(file);
            throw TsplibError(path, 0, FileCapText("is"));
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        throw TsplibError(path, 0, std::string("cannot read the file: ") + std::strerror(error));
    }
    return text;
}

// TSPLIB's files are often distributed gzip-compressed: such bytes are unpacked, under the same
// size limit.
inline bool IsGzip(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

std::string Unpacked(const std::string& gzip, const std::string& path);

// The text of a file: its bytes, unpacked when compressed.
inline std::string ReadWholeFile(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    return IsGzip(bytes) ? Unpacked(bytes, path) : bytes;
}

// What the instance and tour readers share: the text, its name in messages,
// and the two ways a file can be at fault.
// Editors on Windows often open a UTF-8 file with a byte-order mark; it is no part of the text.
inline std::string_view WithoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return text.substr(0, kMark.size()) == kMark ? text.substr(kMark.size()) : text;
}

class Parser {
protected:
    Parser(std::string_view text, const std::string& source)
        : text_(WithoutByteOrderMark(text)), source_(source) {}

    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw TsplibError(source_, line, what);
    }

    void Once(int& seenOn, int line, const std::string& key) const {
        if (seenOn != 0) {
            Fail(line, key + " given twice (first on line " + std::to_string(seenOn) + ")");
        }
        seenOn = line;
    }

    // Instances and tours alike have kFewestCities to kMostCities cities.
    int CheckDimension(int line, std::string_view value) const {
        long long dimension = 0;
        const Parsed parsed = ParseWhole(value, dimension);
        if (parsed == Parsed::kNotNumber) {
            Fail(line, "DIMENSION " + Quote(value) + " is not a whole number");
        }
        if (parsed == Parsed::kOk && dimension >= kFewestCities && dimension <= kMostCities)
            return static_cast<int>(dimension);
        if (parsed == Parsed::kOk && dimension > kMostCities) {
            Fail(line, "DIMENSION is " + std::to_string(dimension) +
                           ", above this program's limit of " + std::to_string(kMostCities) +
                           " cities: its distance matrix alone would take " +
                           std::to_string(MatrixMebibytes(dimension)) +
                           " MiB in every task of the run");
        }
        Fail(line, "DIMENSION is " + Quote(value).substr(1, Quote(value).size() - 2) +
                       ", but this program needs " + std::to_string(kFewestCities) + " to " +
                       std::to_string(kMostCities) + " cities (with fewer than " +
                       std::to_string(kFewestCities) +
                       ", a tour has fewer than three neighbours to search)");
    }

    std::string_view text_;
    const std::string& source_;
};

}  // namespace problem::tsplib
