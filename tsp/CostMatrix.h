#pragma once

#include <memory>
#include <vector>

namespace coordinator {

// The distances of an instance of any size, for the methods that bound and prove tours; the run
// itself uses Odleglosc, which InstalledMatrix (coordinator/) copies. The weights never change,
// so copies share them: the improver, the proof and their rooms each keep a CostMatrix, and at
// 1,000 cities a copy of the weights would be 8 MB each.
class CostMatrix {
public:
    CostMatrix(int n, std::vector<double> weights);

    int Size() const { return n_; }
    double operator()(int i, int j) const { return w_[static_cast<std::size_t>(i * n_ + j)]; }
    const double* Row(int i) const { return w_ + static_cast<std::size_t>(i * n_); }
    bool Symmetric() const { return symmetric_; }
    // Every weight a whole number, and n times the largest at most 2^53: every sum of up to n
    // weights, in any order, is then exact in a double, tour costs are whole numbers, and a bound
    // may be rounded up.
    bool Integral() const { return integral_; }
    // The largest magnitude of a weight off the diagonal: the scale of the rounding of sums.
    double Largest() const { return largest_; }
    // Half the sum, over the cities, of the two cheapest weights at each: no tour of a symmetric
    // matrix costs less. What tours cost beyond it does not change when every weight grows by
    // the same amount.
    double Floor() const { return floor_; }

private:
    int n_;
    std::shared_ptr<const std::vector<double>> weights_;
    const double* w_;  // weights_'s, n x n
    bool symmetric_ = true;
    bool integral_ = true;
    double largest_ = 0;
    double floor_ = 0;
};

// A closed tour as a cycle of all n cities, cycle[0] == 0.
using Cycle = std::vector<int>;

// The cost summed the way the worker sums it: from city 0 along the cycle, one addition per edge,
// ending with the edge back to 0. For 48 cities this is bit for bit what TourCost gives.
double CycleCost(const CostMatrix& m, const Cycle& cycle);

// True when cycle holds each of 0..n-1 once and starts at 0.
bool IsCycle(const Cycle& cycle, int n);

// The same cycle started at city 0 (cycles found by the search may start anywhere).
Cycle StartAtDepot(const Cycle& cycle);

}  // namespace coordinator
