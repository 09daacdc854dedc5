#pragma once

// The problem data every task of a run shares: the distance matrix of the
// 48 cities, filled once by Init() before any tour exists.

// Cities in the matrix; a tour visits cities 1..47 between two visits of city 0.
constexpr int kCities = 48;

// Cities in a tour's visiting order: every city but the depot 0.
constexpr int kTourLength = kCities - 1;

// Distance from city i to city j is Odleglosc[i * kCities + j].
extern double Odleglosc[kCities * kCities];

// Fills Odleglosc from the TSPLIB file named by the environment variable
// TABU48_INSTANCE, or from the built-in att48 instance when it is not set.
// Bad input: one line "<file>:<line>: <what is wrong>" on standard error and
// exit status 2, before any search starts.
void Init();
