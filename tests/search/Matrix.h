#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "problem/Odleglosc.h"

// Installs a symmetric matrix of the given number of cities, drawn from its
// own generator (so it never disturbs the worker's). Whole numbers, or values
// with fractions whose sums depend on the order of the additions.
inline void FillTestMatrix(uint32_t seed, bool wholeNumbers, int cities = 48) {
    uint64_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    };
    const int n = cities;
    std::vector<double> d(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            double x = 1 + next() % 1000;
            if (!wholeNumbers) x = x / 7.0 + (next() % 1000) * 1e-3;
            d[static_cast<size_t>(i * n + j)] = d[static_cast<size_t>(j * n + i)] = x;
        }
    }
    problem::InstallDistances(n, std::move(d));
}

// Distance from city i to city j of the installed matrix, to change in place.
inline double& Entry(int i, int j) { return Odleglosc[i * Cities() + j]; }

// Every distance of the installed matrix, for a range-for.
struct AllDistances {
    double* begin() const { return Odleglosc; }
    double* end() const { return Odleglosc + Cities() * Cities(); }
};
