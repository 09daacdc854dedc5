#pragma once

#include <vector>

#include "cuts/TourCut.h"

namespace coordinator {

// Finders of the cuts a fractional point of the degree equations violates. Each returns cuts that
// are violated by more than `minViolation`, checked on the point itself, no two alike.

// Subtour cuts, exactly: each component of a disconnected support, otherwise every cut of the
// Gomory-Hu tree below 2.
std::vector<TourCut> SubtourCuts(int n, const std::vector<SupportEdge>& support,
                                 double minViolation = 1e-6);

// Blossoms (combs with teeth of two cities), exactly by Padberg and Rao's odd minimum cuts, and by
// the components of the fractional edges as handles.
std::vector<TourCut> BlossomCuts(int n, const std::vector<SupportEdge>& support,
                                 double minViolation = 1e-6);

// Combs whose teeth are sets the point crosses at little more than 2 (tight subtour sets given by
// the caller, paths of edges at 1, edges above 1/2), over handles from the Gomory-Hu tree of the
// support, the tight sets and the components of the fractional edges. A comb with k such teeth
// is violated when its handle is crossed at less than k + 1.
std::vector<TourCut> TightCombCuts(int n, const std::vector<SupportEdge>& support,
                                   const std::vector<std::vector<int>>& tightSets,
                                   double minViolation = 1e-6);

// The cities joined by the support's edges of at least `atLeast`, as components.
std::vector<std::vector<int>> Components(int n, const std::vector<SupportEdge>& support,
                                         double atLeast, double below = 2);

}  // namespace coordinator
