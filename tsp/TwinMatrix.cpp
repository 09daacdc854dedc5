#include "tsp/TwinMatrix.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace coordinator {

namespace {

// Larger than three times the dearest tour can differ from the cheapest: a twin tour that leaves
// out a bond, or takes an edge between entries or between exits, then costs more than any twin
// tour of a directed tour. A whole number, so whole weights stay whole.
double BondWeight(const CostMatrix& m) {
    const int n = m.Size();
    double largest = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j) largest = std::max(largest, std::fabs(m(i, j)));
    return std::ceil(4.0 * n * largest) + 1;
}

CostMatrix TwinWeights(const CostMatrix& m, double bond) {
    const int n = m.Size(), size = 2 * n;
    std::vector<double> w(static_cast<std::size_t>(size) * size, bond);
    const auto at = [size](int a, int b) { return static_cast<std::size_t>(a) * size + b; };
    for (int i = 0; i < n; ++i) {
        w[at(i, i)] = w[at(n + i, n + i)] = 0;
        w[at(i, n + i)] = w[at(n + i, i)] = -bond;
        for (int j = 0; j < n; ++j) {
            if (i == j) continue;
            w[at(n + i, j)] = w[at(j, n + i)] = m(i, j);
        }
    }
    return CostMatrix(size, std::move(w));
}

}  // namespace

TwinMatrix::TwinMatrix(const CostMatrix& directed)
    : n_(directed.Size()),
      bond_(BondWeight(directed)),
      offset_(n_ * bond_),
      twins_(TwinWeights(directed, bond_)) {}

Cycle TwinMatrix::ToTwins(const Cycle& directed) const {
    Cycle twins;
    twins.reserve(2 * directed.size());
    for (const int city : directed) {
        twins.push_back(city);
        twins.push_back(n_ + city);
    }
    return twins;
}

Cycle TwinMatrix::ToDirected(const Cycle& twins) const {
    if (!IsCycle(twins, 2 * n_)) return {};
    Cycle forward(twins);
    // Run entry 0, exit 0, entry, exit, ...: turned round if it leaves city 0 by another exit.
    if (forward[1] != n_) std::reverse(forward.begin() + 1, forward.end());
    Cycle directed;
    directed.reserve(n_);
    for (int k = 0; k < 2 * n_; k += 2) {
        const int entry = forward[k], exit = forward[k + 1];
        if (entry >= n_ || exit != n_ + entry) return {};
        directed.push_back(entry);
    }
    return directed;
}

std::vector<double> TwinMatrix::OfLegs(const std::vector<double>& twinValues) const {
    std::vector<double> legs(static_cast<std::size_t>(n_) * n_, 0.0);
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j)
            legs[static_cast<std::size_t>(i) * n_ + j] =
                twinValues[static_cast<std::size_t>(n_ + i) * 2 * n_ + j];
    return legs;
}

}  // namespace coordinator
