#pragma once

#include <utility>
#include <vector>

#include "tsp/CostMatrix.h"
#include "tsp/TourSearch.h"

namespace coordinator {

// 2-opt and Or-opt (runs of 1 to 3 cities moved, either way round). Assumes a symmetric matrix.
class LocalSearch : public TourSearch {
public:
    LocalSearch(const CostMatrix& m, std::vector<std::vector<int>> candidates)
        : TourSearch(m, std::move(candidates)) {}

protected:
    bool Improve(int a) override;
    bool TwoOpt(int a, bool forward);
    bool OrOpt(int a);
};

}  // namespace coordinator
