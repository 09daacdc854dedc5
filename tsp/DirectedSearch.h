#pragma once

#include <utility>
#include <vector>

#include "tsp/CostMatrix.h"
#include "tsp/TourSearch.h"

namespace coordinator {

// The one 3-opt move that keeps the direction of travel: two stretches that follow each other
// change places (moving a run of cities elsewhere, Or-opt, is the case of a short stretch). For
// matrices whose legs cost differently each way, where 2-opt would turn a stretch round.
// Candidates rank the cities to go to from each city.
class DirectedSearch : public TourSearch {
public:
    DirectedSearch(const CostMatrix& m, std::vector<std::vector<int>> candidates)
        : TourSearch(m, std::move(candidates)) {}

protected:
    bool Improve(int a) override;
};

}  // namespace coordinator
