#pragma once

#include <memory>
#include <random>
#include <vector>

#include "tsp/CostMatrix.h"

namespace coordinator {

// For each city its k best partners, best first: by alpha when alphas (n x n) are given, the
// weight breaking ties, else by weight alone. On a matrix that is not symmetric, row i ranks the
// cities to go to from i.
std::vector<std::vector<int>> CandidateLists(const CostMatrix& m, int k,
                                             const std::vector<double>* alphas = nullptr);

// A descent by improving moves over candidate lists with don't-look bits, on a tour held as an
// array with positions. Moves are found by differences of weights, taken only when they gain
// clearly; the caller confirms gains by recomputing the cost. What moves it makes is left to the
// kind of search (Improve).
class TourSearch {
public:
    // m must outlive the search.
    TourSearch(const CostMatrix& m, std::vector<std::vector<int>> candidates);
    virtual ~TourSearch() = default;
    TourSearch(const TourSearch&) = delete;
    TourSearch& operator=(const TourSearch&) = delete;

    // lookEverywhere marks every city to be looked at; otherwise only what a kick marks is.
    void Load(const Cycle& cycle, bool lookEverywhere = true);
    // Improves until no move from a city marked to look at gains.
    void Optimise();
    // A random double bridge (three cut points, the middle two stretches swapped): it keeps the
    // direction of travel. Marks the eight cities at the cuts.
    void DoubleBridge(std::mt19937& rng);
    Cycle Tour() const { return StartAtDepot(t_); }

protected:
    // Makes one move that gains from city a, if there is one.
    virtual bool Improve(int a) = 0;

    double D(int a, int b) const { return m_(a, b); }
    int Next(int city) const { return t_[(pos_[city] + 1) % n_]; }
    int Prev(int city) const { return t_[(pos_[city] + n_ - 1) % n_]; }
    void Mark(int city);
    void Place(const std::vector<int>& order);

    const CostMatrix& m_;
    int n_;
    std::vector<std::vector<int>> cand_;
    std::vector<int> t_, pos_;
    double eps_;  // gains below this are rounding: taking them could cycle

private:
    std::vector<int> queue_;
    std::vector<char> queued_;
};

// The search that fits the matrix: 2-opt and Or-opt when it is symmetric, moves that keep the
// direction of travel when it is not.
std::unique_ptr<TourSearch> MakeTourSearch(const CostMatrix& m,
                                           std::vector<std::vector<int>> candidates);

}  // namespace coordinator
