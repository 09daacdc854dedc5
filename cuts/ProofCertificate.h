#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "tsp/CostMatrix.h"

namespace coordinator {

// A tour's optimality written so that a short program of its own can check it without this one
// (scripts/check-proof): the weights, the tour, every cut as city sets, and the branch tree, each
// inner node naming the edge it splits on and each leaf the multipliers whose sum bounds every
// tour within the leaf's edge bounds from below. Cities are numbered from 1, as in the instance and
// best.tour.
struct ProofCertificate {
    nlohmann::json json;
    double seconds = 0;  // processor seconds branch and cut took
    long nodes = 0;
};

// Proves `tour` optimal again by branch and cut alone, given it from the start, within `seconds`
// of this thread's processor time; nothing when the matrix is not symmetric, the tour is not one,
// or the proof does not close in time.
std::optional<ProofCertificate> CertifyOptimum(const CostMatrix& m, const Cycle& tour,
                                               double seconds);

}  // namespace coordinator
