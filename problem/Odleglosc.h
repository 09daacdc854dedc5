#pragma once

#include <vector>

// The problem data every task of a run shares: the distance matrix of the
// instance's cities, filled once by Init() before any tour exists.

// The sizes a run takes. With fewer than five cities a tour has fewer than
// three neighbours; above the most, the distance matrix, which every task
// holds, outgrows what a task may take (Cities()^2 doubles).
constexpr int kFewestCities = 5;
constexpr int kMostCities = 3000;

// The size of the built-in att48, the matrix's size until one is installed.
constexpr int kBuiltinCities = 48;

// Cities in the installed matrix; a tour visits cities 1..Cities()-1 between
// two visits of city 0. 48 until a matrix is installed.
int Cities();

// Distance from city i to city j is Odleglosc[i * Cities() + j]; until a
// matrix is installed, 48 x 48 zeros.
extern double* Odleglosc;

// Fills Odleglosc from the TSPLIB file named by the environment variable
// TABU48_INSTANCE, or from the built-in att48 instance when it is not set.
// Bad input: one line "<file>:<line>: <what is wrong>" on standard error and
// exit status 2, before any search starts.
void Init();

namespace problem {

// Makes distances (cities x cities, row by row) the installed matrix, taking
// over its storage. Throws std::invalid_argument unless it is square and
// cities lies in kFewestCities..kMostCities.
void InstallDistances(int cities, std::vector<double> distances);

}  // namespace problem
