#pragma once

// The TSPLIB rules the instance reader applies: distances from coordinates, and where each
// weight of an EDGE_WEIGHT_SECTION goes. Inside the problem layer only.

#include <algorithm>
#include <cmath>
#include <string>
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

// The cells of the matrix in the order the format lists them. A *_COL format
// walks column by column, i.e. it is the *_ROW format of the transposed
// matrix; the formats other than FULL_MATRIX give one triangle of a
// symmetric matrix.
inline std::vector<Cell> FormatCells(const std::string& format, int cities) {
    const bool full = format == "FULL_MATRIX";
    const bool upper = format.compare(0, 5, "UPPER") == 0;
    const bool diagonal = format.find("_DIAG_") != std::string::npos;
    const bool byColumn = format.size() > 4 && format.compare(format.size() - 4, 4, "_COL") == 0;
    std::vector<Cell> cells;
    for (int outer = 0; outer < cities; ++outer) {
        for (int inner = 0; inner < cities; ++inner) {
            const int row = byColumn ? inner : outer;
            const int column = byColumn ? outer : inner;
            const bool wanted =
                full || (upper ? column > row : column < row) || (diagonal && row == column);
            if (wanted) cells.push_back({row, column});
        }
    }
    return cells;
}

}  // namespace problem::tsplib
