// Building the distance matrix of a TSPLIB instance from what its text gave:
// the weights of EDGE_WEIGHT_SECTION in one of the published layouts, or the
// coordinates with one of the distance functions.

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "problem/TsplibParser.h"
#include "problem/WeightRange.h"

namespace problem::tsplib {

namespace {

// What the reader says of a weight outside LargestWeight (problem/WeightRange.h explains it).
std::string RangeText(int cities, bool symmetric) {
    char limit[64];
    // Rounded down first, since %.0f alone rounds to nearest and could name a weight that is
    // refused. For 48 cities, 2^49 / 48^2 is about 244335917283.56, which would print as ...284.
    std::snprintf(limit, sizeof limit, "%.0f", std::floor(LargestWeight(cities, symmetric)));
    const std::string n = std::to_string(cities);
    return std::string(symmetric ? "a symmetric" : "an asymmetric") + " matrix of " + n +
           " cities takes weights up to " + limit + " in magnitude (" +
           (symmetric ? "2^50 / " + n : "2^49 / " + n + "^2") +
           "), the range its proof of optimality handles exactly";
}

}  // namespace

// WeightLine has already refused tokens that are no number but let out-of-range ones through, as
// only here is it known that the weight lies off the diagonal.
double InstanceParser::OffDiagonalWeight(const Weight& weight) const {
    double value = 0;
    if (ParseReal(weight.token, value) == Parsed::kOutOfRange)
        Fail(weight.line, "weight " + Quote(weight.token) + " is out of range");
    if (!std::isfinite(value))
        Fail(weight.line, "weight " + Quote(weight.token) + " is not a finite number");
    return value;
}

// Finish() must have set instance_.cities and sized the matrix with zeros: the diagonal is never
// written here, and isAsymmetric() needs both.
void InstanceParser::FillFromWeights() {
    if (formatLine_ == 0) {
        Fail(typeOfWeightsLine_,
             "EDGE_WEIGHT_TYPE EXPLICIT needs an EDGE_WEIGHT_FORMAT, and the file gives none");
    }
    // Keyword() accepts FUNCTION because it may stand beside a coordinate type; only with EXPLICIT
    // does it leave the layout unknown.
    if (format_ == "FUNCTION") {
        Fail(formatLine_,
             "EDGE_WEIGHT_FORMAT FUNCTION does not go with EDGE_WEIGHT_TYPE EXPLICIT; "
             "give the layout of EDGE_WEIGHT_SECTION (" +
                 FormatList() + ")");
    }
    if (weightsLine_ == 0) {
        Fail(typeOfWeightsLine_,
             "EDGE_WEIGHT_TYPE EXPLICIT needs an EDGE_WEIGHT_SECTION, and the file has none");
    }
    // Weight k of the section belongs to cells[k], so the order of this list is what gives the
    // layout its meaning.
    const std::vector<Cell> cells = FormatCells(format_, cities_);
    // A bad number is told at its own line before the count it may have upset.
    for (std::size_t k = 0; k < weights_.size() && k < cells.size(); ++k)
        if (cells[k].row != cells[k].column) OffDiagonalWeight(weights_[k]);
    const std::string needed = std::to_string(cells.size());
    if (weights_.size() > cells.size()) {
        // WeightLine stores up to Cells() + 1 weights, 26 for five cities, so the first extra one
        // is there to quote even for FULL_MATRIX.
        const Weight& extra = weights_[cells.size()];
        Fail(extra.line, "EDGE_WEIGHT_SECTION holds more than the " + needed + " weights " +
                             format_ + " needs for " + citiesText_ +
                             " cities; the first extra one is " + Quote(extra.token));
    }
    if (weights_.size() < cells.size()) {
        // With no weight at all, the section's own header line is the nearest place to point to.
        const int line = weights_.empty() ? weightsLine_ : weights_.back().line;
        Fail(line, "EDGE_WEIGHT_SECTION ends after " + std::to_string(weights_.size()) +
                       " weights, but " + format_ + " needs " + needed + " for " + citiesText_ +
                       " cities");
    }
    std::vector<double>& d = instance_.distances;
    const bool oneTriangle = format_ != "FULL_MATRIX";
    std::size_t largest = 0;
    // Below any magnitude, so that even a weight of 0 is recorded. The strict comparison in the
    // loop keeps the first of equally large weights.
    double largestSize = -1;
    std::optional<std::size_t> firstReal;  // the first weight that is not whole
    for (std::size_t k = 0; k < cells.size(); ++k) {
        // Published matrices put 0 or a large "forbidden" value on the diagonal. No tour uses
        // it, but move evaluation may add and subtract it for neighbouring cities, so it is 0 as
        // with coordinates, whatever number the file writes there.
        if (cells[k].row == cells[k].column) continue;
        const double value = OffDiagonalWeight(weights_[k]);
        const std::size_t row = cells[k].row, column = cells[k].column, n = cities_;
        d[row * n + column] = value;
        // With five cities, a weight for row 1, column 3 goes to cell 8 and is mirrored to cell
        // 16. FULL_MATRIX gives both cells itself.
        if (oneTriangle) d[column * n + row] = value;
        if (std::fabs(value) > largestSize) {
            largest = k;
            largestSize = std::fabs(value);
        }
        if (!firstReal && value != std::floor(value)) firstReal = k;
    }
    // Asked of the filled matrix, not of TYPE: a FULL_MATRIX under TYPE: TSP may differ by
    // direction, and then the tighter limit applies. By the formulas in RangeText, five cities get
    // 2^49 / 25 instead of 2^50 / 5, a tenth.
    const bool symmetric = !instance_.isAsymmetric();
    if (largestSize > LargestWeight(cities_, symmetric)) {
        Fail(weights_[largest].line, "weight " + Quote(weights_[largest].token) +
                                         " is too large: " + RangeText(cities_, symmetric));
    }
    // Weights of 0.25 and 0.5 alone are refused at the first of them, while an all-zero matrix
    // passes because firstReal stays empty.
    if (firstReal && largestSize < kLeastLargestRealWeight) {
        Fail(weights_[*firstReal].line,
             "weight " + Quote(weights_[*firstReal].token) +
                 " is not whole, and no weight reaches 1 in magnitude: a matrix of such weights "
                 "is proven optimal only with a weight of 1 or more; scale the matrix up");
    }
}

// Only symmetric instances get here, as CheckAsymmetricLayout() refuses ATSP without EXPLICIT.
// Each pair is computed once, and the diagonal keeps the zeros from Finish().
void InstanceParser::FillFromCoordinates() {
    instance_.x = coordinates_.x;
    instance_.y = coordinates_.y;
    const std::string& type = instance_.edgeWeightType;
    const std::vector<double>& x = instance_.x;
    const std::vector<double>& y = instance_.y;
    std::vector<double>& d = instance_.distances;
    const std::size_t n = cities_;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double dx = x[i] - x[j], dy = y[i] - y[j];
            double distance = 0;
            if (type == "ATT") {
                distance = PseudoEuclideanDistance(dx, dy);
            } else if (type == "EUC_2D") {
                distance = EuclideanDistance(dx, dy);
            } else if (type == "CEIL_2D") {
                distance = CeilingDistance(dx, dy);
            } else {
                distance = GeographicalDistance(x[i], y[i], x[j], y[j]);
            }
            const std::string between = "the distance from node " + std::to_string(i + 1) +
                                        " to node " + std::to_string(j + 1);
            // Finite coordinates can still overflow: 1e308 minus -1e308 is infinite. This test
            // comes before the limit because a NaN compares false with it and would pass.
            if (!std::isfinite(distance)) {
                Fail(coordinates_.lineOf[j],
                     between + " is too large to compute; check their coordinates");
            }
            if (distance > LargestWeight(cities_, true)) {
                char shown[32];
                // Seventeen significant digits tell any two doubles apart, so a distance just over
                // the limit does not print as the limit itself.
                std::snprintf(shown, sizeof shown, "%.17g", distance);
                Fail(coordinates_.lineOf[j],
                     between + ", " + shown + ", is too large: " + RangeText(cities_, true));
            }
            d[i * n + j] = d[j * n + i] = distance;
        }
    }
}

}  // namespace problem::tsplib
