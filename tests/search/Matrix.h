#pragma once

#include <cstdint>

#include "problem/Odleglosc.h"

// Fills Odleglosc with a symmetric matrix drawn from its own generator (so it
// never disturbs the worker's). Whole numbers, or values with fractions whose
// sums depend on the order of the additions.
inline void FillTestMatrix(uint32_t seed, bool wholeNumbers) {
    uint64_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    };
    for (int i = 0; i < kCities; ++i) {
        Odleglosc[i * kCities + i] = 0;
        for (int j = i + 1; j < kCities; ++j) {
            double d = 1 + next() % 1000;
            if (!wholeNumbers) d = d / 7.0 + (next() % 1000) * 1e-3;
            Odleglosc[i * kCities + j] = Odleglosc[j * kCities + i] = d;
        }
    }
}

// Every distance of the installed matrix, for a range-for.
struct AllDistances {
    double* begin() const { return Odleglosc; }
    double* end() const { return Odleglosc + Cities() * Cities(); }
};
