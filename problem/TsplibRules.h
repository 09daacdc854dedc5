#pragma once

// The TSPLIB rules the instance reader applies: distances from coordinates, and where each
// weight of an EDGE_WEIGHT_SECTION goes. Inside the problem layer only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "problem/TsplibText.h"

namespace problem::tsplib {

// ---------------------------------------------------------------------------
// Distances from coordinates, as the TSPLIB documentation defines them. The
// integer casts of the reference code are done in double (floor and trunc
// give the same values) so that absurd coordinates cannot overflow an int.

inline double Nint(double x) { return std::floor(x + 0.5); }

inline double EuclideanDistance(double dx, double dy) { return Nint(std::sqrt(dx * dx + dy * dy)); }

inline double CeilingDistance(double dx, double dy) {
    return std::ceil(std::sqrt(dx * dx + dy * dy));
}

inline double PseudoEuclideanDistance(double dx, double dy) {
    const double r = std::sqrt((dx * dx + dy * dy) / 10.0);
    const double t = Nint(r);
    return t < r ? t + 1.0 : t;
}

// DDD.MM (degrees and minutes) to radians, with the documentation's PI.
inline double GeoRadians(double value) {
    constexpr double kPi = 3.141592;
    const double degrees = std::trunc(value);
    const double minutes = value - degrees;
    return kPi * (degrees + 5.0 * minutes / 3.0) / 180.0;
}

inline double GeographicalDistance(double xi, double yi, double xj, double yj) {
    constexpr double kRrr = 6378.388;
    const double latI = GeoRadians(xi), lonI = GeoRadians(yi);
    const double latJ = GeoRadians(xj), lonJ = GeoRadians(yj);
    const double q1 = std::cos(lonI - lonJ);
    const double q2 = std::cos(latI - latJ);
    const double q3 = std::cos(latI + latJ);
    // Rounding can push the argument a hair past 1 for twin points, and acos
    // of that is NaN.
    const double c = std::clamp(0.5 * ((1.0 + q1) * q2 - (1.0 - q1) * q3), -1.0, 1.0);
    return std::floor(kRrr * std::acos(c) + 1.0);
}

// ---------------------------------------------------------------------------
// Explicit weights.

const char* const kFormats[] = {"FULL_MATRIX",    "UPPER_ROW",      "LOWER_ROW",
                                "UPPER_DIAG_ROW", "LOWER_DIAG_ROW", "UPPER_COL",
                                "LOWER_COL",      "UPPER_DIAG_COL", "LOWER_DIAG_COL"};

inline std::string FormatList() {
    std::string list;
    for (const char* f : kFormats) list += (list.empty() ? "" : ", ") + std::string(f);
    return list;
}

inline bool IsFormat(const std::string& s) {
    return std::find(std::begin(kFormats), std::end(kFormats), s) != std::end(kFormats);
}

struct Cell {
    int row, column;
};

// The cells of the matrix in the order the format lists them, one after another: at a thousand
// cities a list of them all would take megabytes. A *_COL format walks column by column, i.e. it
// is the *_ROW format of the transposed matrix; the formats other than FULL_MATRIX give one
// triangle of a symmetric matrix.
class FormatWalk {
public:
    FormatWalk(const std::string& format, int cities)
        : cities_(cities),
          full_(format == "FULL_MATRIX"),
          upper_(format.compare(0, 5, "UPPER") == 0),
          diagonal_(format.find("_DIAG_") != std::string::npos),
          byColumn_(format.size() > 4 && format.compare(format.size() - 4, 4, "_COL") == 0) {
        Settle();
    }

    // How many cells the format lists.
    std::size_t count() const {
        const std::size_t n = cities_;
        if (full_) return n * n;
        return n * (n - 1) / 2 + (diagonal_ ? n : 0);
    }

    bool done() const { return outer_ >= cities_; }
    Cell cell() const { return byColumn_ ? Cell{inner_, outer_} : Cell{outer_, inner_}; }
    void next() {
        ++inner_;
        Settle();
    }

private:
    bool Wanted() const {
        const Cell c = cell();
        return full_ || (upper_ ? c.column > c.row : c.column < c.row) ||
               (diagonal_ && c.row == c.column);
    }
    // On to the first wanted cell from here.
    void Settle() {
        for (; outer_ < cities_; ++outer_, inner_ = 0)
            for (; inner_ < cities_; ++inner_)
                if (Wanted()) return;
    }

    int cities_;
    bool full_, upper_, diagonal_, byColumn_;
    int outer_ = 0, inner_ = 0;
};

// The weights of an EDGE_WEIGHT_SECTION as they stand in the text, four bytes each: where each
// one starts, and the line of the first weight on each line, so that an error can still quote a
// weight and name its line. A million weights of a thousand cities would take 24 MB as views.
class WeightTokens {
public:
    explicit WeightTokens(std::string_view text) : text_(text) {}

    struct Weight {
        std::string_view token;
        int line;
    };

    void push(std::string_view token, int line) {
        if (lines_.empty() || lines_.back().line != line)
            lines_.push_back({static_cast<std::uint32_t>(starts_.size()), line});
        starts_.push_back(static_cast<std::uint32_t>(token.data() - text_.data()));
    }
    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }

    Weight operator[](std::size_t k) const {
        const std::size_t start = starts_[k];
        std::size_t end = start;
        while (end < text_.size() && !IsSpace(text_[end]) && text_[end] != '\n') ++end;
        const auto after = std::upper_bound(
            lines_.begin(), lines_.end(), k,
            [](std::size_t index, const LineStart& line) { return index < line.first; });
        return {text_.substr(start, end - start), std::prev(after)->line};
    }
    Weight back() const { return (*this)[size() - 1]; }

private:
    struct LineStart {
        std::uint32_t first;  // the index of the line's first weight
        int line;
    };
    std::string_view text_;
    std::vector<std::uint32_t> starts_;
    std::vector<LineStart> lines_;
};

}  // namespace problem::tsplib
