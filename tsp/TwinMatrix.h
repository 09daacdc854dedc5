#pragma once

#include <vector>

#include "tsp/CostMatrix.h"

namespace coordinator {

// A matrix whose legs cost differently each way, as a symmetric one of twice the cities, so that
// the 1-tree bound and its branch and bound work on it unchanged. City i becomes an entry i and
// an exit n + i, joined by a bond so cheap that every cheap tour takes it; the exit of i meets the
// entry of j at the cost of the leg from i to j; two entries, or two exits, meet only at a cost
// no cheap tour pays. A twin tour that takes every bond and no such edge is a directed tour, read
// entry to exit, and costs what that tour costs less Offset().
class TwinMatrix {
public:
    explicit TwinMatrix(const CostMatrix& directed);

    const CostMatrix& Twins() const { return twins_; }
    int Cities() const { return n_; }
    // What every directed tour costs more than its twin tour: n bonds.
    double Offset() const { return offset_; }

    // The twin tour of a directed cycle (of n cities, from city 0).
    Cycle ToTwins(const Cycle& directed) const;
    // The directed cycle of a twin tour from city 0, whichever way round it runs; empty when it
    // leaves out a bond or takes an edge between two entries or two exits.
    Cycle ToDirected(const Cycle& twins) const;

    // Of values over the edges of the twins (2n x 2n), those of the legs from each city to each
    // other (n x n): leg i -> j is the edge from exit i to entry j.
    std::vector<double> OfLegs(const std::vector<double>& twinValues) const;

private:
    int n_;
    double bond_;
    double offset_;
    CostMatrix twins_;
};

}  // namespace coordinator
