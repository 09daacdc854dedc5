#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "cuts/BranchAndCut.h"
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

// Processor seconds the proof for a certificate is given at n cities: 10 s up to 100 cities (it
// takes well under 1 s on every such instance we know), then growing as (n / 100)^3, 34 s at
// 150 and 80 s at 200, several times what the slowest we know takes (pr136: 11 s).
double CertifySeconds(int n);

// Proves `tour` optimal again by branch and cut alone, given it from the start, within `seconds`
// of this thread's processor time; nothing when the matrix is not symmetric or has more than
// kMostCutCities cities, the tour is not one, or the proof does not close in time. goOn, when
// given, is asked before every step of the proof (a few milliseconds apart): false gives up at
// once, with nothing.
std::optional<ProofCertificate> CertifyOptimum(const CostMatrix& m, const Cycle& tour,
                                               double seconds,
                                               const std::function<bool()>& goOn = {});

// The certificate of a proof that branch and cut closed keeping its leaves and tree
// (CutSettings::keepLeaves), for `tour` (starting at city 0), which must cost what the proof's
// incumbent costs.
nlohmann::json CertificateJson(const CostMatrix& m, const BranchAndCut& proof, const Cycle& tour);

}  // namespace coordinator
