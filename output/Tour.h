#pragma once

#include <wx/dynarray.h>

#include <cstdint>

namespace coordinator {

// A tour of the run with its cost, always computed here from the matrix.
struct Tour {
    wxArrayInt order;  // a permutation of 1..Cities()-1: the cities after the depot 0
    double cost = 0;
};

// 64-bit FNV-1a over the visiting order: the identity of a tour in hash sets.
std::uint64_t TourHash(const wxArrayInt& order);

// The cost of an order by the worker's rule, bit for bit what Perm computes, so that costs the
// coordinator reports match the workers' own: D(0, order[0]), then each leg in order, then the leg
// back to 0, one addition at a time. NaN for a city outside the installed matrix.
double TourCost(const wxArrayInt& order);

// True when order holds each of 1..Cities()-1 exactly once: the check every received tour passes.
bool IsTourOrder(const wxArrayInt& order);
// The same for an instance of that many cities.
bool IsTourOrder(const wxArrayInt& order, int cities);

}  // namespace coordinator
