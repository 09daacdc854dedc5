#pragma once

// Every tour of a few cities, each once (one direction, from city 0): for checking cuts and bounds
// against the tours themselves rather than against the code that made them.

#include <algorithm>
#include <numeric>

#include "tsp/CostMatrix.h"

namespace coordinator_test {

// Calls visit(cycle) for each of the (n - 1)! / 2 tours of n >= 3 cities.
template <typename Visit>
void ForEveryTour(int n, Visit visit) {
    coordinator::Cycle cycle(static_cast<std::size_t>(n));
    std::iota(cycle.begin(), cycle.end(), 0);
    do {
        if (cycle[1] < cycle.back()) visit(cycle);
    } while (std::next_permutation(cycle.begin() + 1, cycle.end()));
}

}  // namespace coordinator_test
