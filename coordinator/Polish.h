#pragma once

#include <wx/dynarray.h>

#include "output/Tour.h"

namespace coordinator {

// Improves a tour (47 entries, a permutation of 1..47; city 0 is the fixed depot before and after)
// by 2-opt and Or-opt moves until none improves it; returns the improved order. Never returns a
// tour costlier than the input by the worker's cost rule (Perm's running sum over Odleglosc).
// Deterministic: the same order over the same matrix always gives the same result. An order that
// is not a permutation of 1..47 comes back unchanged, since no cost is defined for it.
wxArrayInt Polish(const wxArrayInt& order);

}  // namespace coordinator
