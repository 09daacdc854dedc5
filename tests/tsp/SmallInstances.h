#pragma once

// Small symmetric and asymmetric instances from fixed seeds, and their optima by dynamic
// programming, for checking the bound, the proof and the improver against exact answers.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tsp/CostMatrix.h"

namespace coordinator_test {

// Weights 1..range (range > 0), or fractional weights in [1, 101) (range 0). Few distinct
// weights give many ties, which the 1-tree bound meets badly: the proof has to branch.
inline coordinator::CostMatrix RandomSymmetric(int n, std::uint64_t seed, int range) {
    std::mt19937_64 engine(seed);
    std::vector<double> w(static_cast<std::size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const std::uint64_t draw = engine();
            w[i * n + j] = w[j * n + i] = range > 0
                                              ? static_cast<double>(1 + draw % range)
                                              : 1 + static_cast<double>(draw % 100000) / 997.0;
        }
    }
    return coordinator::CostMatrix(n, std::move(w));
}

// The same weights, drawn for each direction of each pair on its own.
inline coordinator::CostMatrix RandomAsymmetric(int n, std::uint64_t seed, int range) {
    std::mt19937_64 engine(seed);
    std::vector<double> w(static_cast<std::size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i == j) continue;
            const std::uint64_t draw = engine();
            w[i * n + j] = range > 0 ? static_cast<double>(1 + draw % range)
                                     : 1 + static_cast<double>(draw % 100000) / 997.0;
        }
    }
    return coordinator::CostMatrix(n, std::move(w));
}

// Held and Karp's dynamic programme over subsets: the optimum exactly, up to about 13 cities, each
// leg taken in its direction of travel.
inline double ExactOptimum(const coordinator::CostMatrix& m) {
    const int n = m.Size();
    const std::size_t subsets = std::size_t{1} << (n - 1);
    const double inf = std::numeric_limits<double>::infinity();
    // best[s * n + j]: cheapest path from 0 through the cities of s (bit j-1 for city j), ending at
    // j.
    std::vector<double> best(subsets * n, inf);
    for (int j = 1; j < n; ++j) best[(std::size_t{1} << (j - 1)) * n + j] = m(0, j);
    for (std::size_t s = 1; s < subsets; ++s) {
        for (int j = 1; j < n; ++j) {
            const double here = best[s * n + j];
            if (here == inf) continue;
            for (int k = 1; k < n; ++k) {
                const std::size_t bit = std::size_t{1} << (k - 1);
                if (s & bit) continue;
                double& there = best[(s | bit) * n + k];
                there = std::min(there, here + m(j, k));
            }
        }
    }
    double optimum = inf;
    for (int j = 1; j < n; ++j) optimum = std::min(optimum, best[(subsets - 1) * n + j] + m(j, 0));
    return optimum;
}

// A shuffled cycle from city 0, from its own generator.
inline coordinator::Cycle ShuffledCycle(int n, std::uint32_t seed) {
    std::mt19937 engine(seed);
    coordinator::Cycle cycle(n);
    for (int i = 0; i < n; ++i) cycle[i] = i;
    for (int i = n - 1; i > 1; --i)
        std::swap(cycle[i], cycle[1 + static_cast<int>(engine() % static_cast<unsigned>(i))]);
    return cycle;
}

}  // namespace coordinator_test
