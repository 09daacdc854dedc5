#pragma once

#include <wx/dynarray.h>

#include "tsp/CostMatrix.h"

namespace coordinator {

// The installed problem for the methods that bound and prove tours: 48 cities from Odleglosc.
CostMatrix InstalledMatrix();

// Between the run's tours (47 cities after the depot) and cycles of 48.
Cycle CycleFromOrder(const wxArrayInt& order);
wxArrayInt OrderFromCycle(const Cycle& cycle);

}  // namespace coordinator
