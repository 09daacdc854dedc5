#pragma once

#include <wx/dynarray.h>

#include <memory>

#include "tsp/CostMatrix.h"

namespace coordinator {

// The installed problem for the methods that bound and prove tours: the Cities() x Cities()
// distances of Odleglosc. One copy, made on the first call and shared by every caller until
// another matrix is installed: at 1,000 cities each copy is 8 MB.
std::shared_ptr<const CostMatrix> SharedInstalledMatrix();
// A copy of its own, for a caller that keeps it apart from the run's.
CostMatrix InstalledMatrix();

// Between the run's tours (the Cities() - 1 cities after the depot) and cycles of all Cities().
Cycle CycleFromOrder(const wxArrayInt& order);
wxArrayInt OrderFromCycle(const Cycle& cycle);

}  // namespace coordinator
