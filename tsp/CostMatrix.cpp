/*
 * Holds the distances and works out, once at construction, what the bounds rely on: symmetry,
 * whole weights, the largest weight and the floor. The functions below it cost, check and rotate
 * tours.
 */
#include "tsp/CostMatrix.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace coordinator {

// w_ is declared after weights_ and so is set after it. It points into the shared vector, which
// keeps it valid in copies.
CostMatrix::CostMatrix(int n, std::vector<double> weights)
    : n_(n),
      weights_(std::make_shared<const std::vector<double>>(std::move(weights))),
      w_(weights_->data()) {
    if (n < 3 || weights_->size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n))
        throw std::invalid_argument("CostMatrix needs at least 3 cities and n x n weights");
    for (int i = 0; i < n_; ++i) {
        for (int j = 0; j < n_; ++j) {
            const double w = (*this)(i, j);
            // Tested before the diagonal is skipped, so the diagonal must be finite too.
            if (!std::isfinite(w)) throw std::invalid_argument("CostMatrix weights must be finite");
            if (i == j) continue;
            if (w != (*this)(j, i)) symmetric_ = false;
            if (w != std::floor(w)) integral_ = false;
            largest_ = std::max(largest_, std::fabs(w));
        }
    }
    // Partial sums of whole numbers stay whole and exact while they stay within 2^53.
    if (n_ * largest_ > 0x1p53) integral_ = false;
    for (int i = 0; i < n_; ++i) {
        // Equal weights count twice: 3, 3, 5 gives 3 and 3. With at least 3 cities both end up
        // finite.
        double first = HUGE_VAL, second = HUGE_VAL;
        for (int j = 0; j < n_; ++j) {
            if (j == i) continue;
            const double w = (*this)(i, j);
            if (w < first) {
                second = first;
                first = w;
            } else if (w < second) {
                second = w;
            }
        }
        // Halved because each edge of a tour is counted at both its ends.
        floor_ += (first + second) / 2;
    }
}

// Needs at least two cities.
double CycleCost(const CostMatrix& m, const Cycle& cycle) {
    const int n = static_cast<int>(cycle.size());
    double cost = m(cycle[0], cycle[1]);
    for (int k = 1; k + 1 < n; ++k) cost = cost + m(cycle[k], cycle[k + 1]);
    return cost + m(cycle[n - 1], cycle[0]);
}

bool IsCycle(const Cycle& cycle, int n) {
    if (static_cast<int>(cycle.size()) != n || n == 0 || cycle[0] != 0) return false;
    std::vector<bool> seen(n, false);
    for (const int city : cycle) {
        // The range test must come before seen is indexed. With n entries and no repeats, no city
        // can be missing.
        if (city < 0 || city >= n || seen[city]) return false;
        seen[city] = true;
    }
    return true;
}

Cycle StartAtDepot(const Cycle& cycle) {
    Cycle out(cycle);
    const auto depot = std::find(out.begin(), out.end(), 0);
    std::rotate(out.begin(), depot, out.end());
    return out;
}

}  // namespace coordinator
