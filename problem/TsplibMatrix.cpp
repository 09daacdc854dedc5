// Building the distance matrix of a TSPLIB instance from what its text gave:
// the weights of EDGE_WEIGHT_SECTION in one of the published layouts, or the
// coordinates with one of the distance functions.

#include <cmath>
#include <string>
#include <vector>

#include "problem/TsplibParser.h"

namespace problem::tsplib {

void InstanceParser::FillFromWeights() {
    if (formatLine_ == 0) {
        Fail(typeOfWeightsLine_,
             "EDGE_WEIGHT_TYPE EXPLICIT needs an EDGE_WEIGHT_FORMAT, and the file gives none");
    }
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
    const std::vector<Cell> cells = FormatCells(format_);
    const std::string needed = std::to_string(cells.size());
    if (weights_.size() > cells.size()) {
        const Weight& extra = weights_[cells.size()];
        Fail(extra.line, "EDGE_WEIGHT_SECTION holds more than the " + needed + " weights " +
                             format_ + " needs for " + kCityCount +
                             " cities; the first extra one is " + Quote(extra.token));
    }
    if (weights_.size() < cells.size()) {
        const int line = weights_.empty() ? weightsLine_ : weights_.back().line;
        Fail(line, "EDGE_WEIGHT_SECTION ends after " + std::to_string(weights_.size()) +
                       " weights, but " + format_ + " needs " + needed + " for " + kCityCount +
                       " cities");
    }
    std::vector<double>& d = instance_.distances;
    const bool symmetric = format_ != "FULL_MATRIX";
    std::size_t largest = 0;
    double largestSize = -1;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        double value = 0;
        ParseReal(weights_[k].token, value);
        d[cells[k].row * kN + cells[k].column] = value;
        if (symmetric) d[cells[k].column * kN + cells[k].row] = value;
        if (cells[k].row != cells[k].column && std::fabs(value) > largestSize) {
            largest = k;
            largestSize = std::fabs(value);
        }
    }
    // A tour's length is a sum of kN weights; with kN times the largest still finite, no
    // such sum, in any order, leaves the finite numbers. (Distances from coordinates stay
    // far below that: their squares must already be finite.)
    if (!std::isfinite(kN * largestSize)) {
        Fail(weights_[largest].line, "weight " + Quote(weights_[largest].token) +
                                         " is too large: a tour of " + kCityCount +
                                         " such edges has no finite length");
    }
    // Published matrices put 0 or a large "forbidden" value on the
    // diagonal. No tour uses it, but move evaluation may add and subtract
    // it for neighbouring cities, so it is 0 as with coordinates.
    for (int i = 0; i < kN; ++i) d[i * kN + i] = 0.0;
}

void InstanceParser::FillFromCoordinates() {
    instance_.x = coordinates_.x;
    instance_.y = coordinates_.y;
    const std::string& type = instance_.edgeWeightType;
    const std::vector<double>& x = instance_.x;
    const std::vector<double>& y = instance_.y;
    std::vector<double>& d = instance_.distances;
    for (int i = 0; i < kN; ++i) {
        for (int j = i + 1; j < kN; ++j) {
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
            if (!std::isfinite(distance)) {
                Fail(coordinates_.lineOf[j],
                     "the distance from node " + std::to_string(i + 1) + " to node " +
                         std::to_string(j + 1) +
                         " is too large to compute; check their coordinates");
            }
            d[i * kN + j] = d[j * kN + i] = distance;
        }
    }
}

}  // namespace problem::tsplib
