#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "tsp/CostMatrix.h"

namespace coordinator {

// For each city its k best partners, best first: by alpha when alphas (n x n) are given, the
// weight breaking ties, else by weight alone.
std::vector<std::vector<int>> CandidateLists(const CostMatrix& m, int k,
                                             const std::vector<double>* alphas = nullptr);

// 2-opt and Or-opt (runs of 1 to 3 cities moved, either way round) over candidate lists with
// don't-look bits, on a tour held as an array with positions. Moves are found by differences
// of weights, taken only when they gain clearly; the caller confirms gains by recomputing the cost.
// Assumes a symmetric matrix.
class LocalSearch {
public:
    // m must outlive the search.
    LocalSearch(const CostMatrix& m, std::vector<std::vector<int>> candidates);

    // lookEverywhere marks every city to be looked at; otherwise only what a kick marks is.
    void Load(const Cycle& cycle, bool lookEverywhere = true);
    // Improves until no move from a city marked to look at gains.
    void Optimise();
    // A random double bridge (three cut points, the middle two stretches swapped); marks the
    // eight cities at the cuts.
    void DoubleBridge(std::mt19937& rng);
    Cycle Tour() const { return StartAtDepot(t_); }

private:
    double D(int a, int b) const { return m_(a, b); }
    int Next(int city) const { return t_[(pos_[city] + 1) % n_]; }
    int Prev(int city) const { return t_[(pos_[city] + n_ - 1) % n_]; }
    bool Improve(int a);
    bool TwoOpt(int a, bool forward);
    bool OrOpt(int a);
    void Reverse(int from, int to);  // the path from city `from` forward to city `to`
    void Mark(int city);
    void Place(const std::vector<int>& order);

    const CostMatrix& m_;
    int n_;
    std::vector<std::vector<int>> cand_;
    std::vector<int> t_, pos_;
    std::vector<int> queue_;
    std::vector<char> queued_;
    double eps_;
};

}  // namespace coordinator
