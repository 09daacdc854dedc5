#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "tsp/CostMatrix.h"
#include "tsp/TourSearch.h"

namespace coordinator {

struct ImproverSettings {
    int candidates = 8;      // partners per city the moves look at
    std::uint32_t seed = 1;  // the kicks' generator: the same seed, the same run
    // Kicks without a new best before the search starts again from the best tour offered since.
    int patience = 300;
    int bigKick = 3;  // double bridges in a row when stuck
};

// Iterated local search over candidate lists (sequential 2- and 3-opt moves and Or-opt, or on a
// matrix that is not symmetric moves that keep the direction of travel), kicked by double bridges
// of short stretches at random places: a kicked tour no dearer than the one before is kept, a
// dearer one taken back. It runs in slices (Step) and keeps its state between them; tours from
// outside seed it, and each new best it finds can be taken out. Every cost it reports is the exact
// cost of the reported tour by CycleCost, never a sum of differences.
class TourImprover {
public:
    // alphas (n x n), when given, choose the candidates (e.g. from the Held-Karp penalties);
    // otherwise the cheapest edges do.
    TourImprover(CostMatrix m, const ImproverSettings& settings = {},
                 const std::vector<double>* alphas = nullptr);

    // A tour to start from or to restart from; improved before anything else is done.
    void Offer(const Cycle& cycle);
    // At most `units` descents (one descent: the local search after a kick or of an offered tour).
    void Step(int units);
    // Steps until `seconds` of this thread's processor time are used.
    void RunFor(double seconds);

    bool HasBest() const { return !best_.empty(); }
    const Cycle& Best() const { return best_; }
    double BestCost() const { return bestCost_; }
    // Each tour that became the best since the last call, oldest first; the list is emptied.
    std::vector<Cycle> TakeImprovements();
    long Descents() const { return descents_; }
    TourImprover(const TourImprover&) = delete;
    TourImprover& operator=(const TourImprover&) = delete;
    double Seconds() const { return seconds_; }

private:
    void Descend();
    void TakeBest();  // the search's tour

    CostMatrix m_;  // before search_, which works on it
    ImproverSettings settings_;
    std::unique_ptr<TourSearch> search_;
    std::mt19937 rng_;
    std::vector<Cycle> offered_;  // waiting, cheapest first
    double eps_;                  // changes within this are rounding: the tour costs the same
    Cycle best_;
    bool hasCurrent_ = false;
    double bestCost_ = std::numeric_limits<double>::infinity();
    double currentCost_ = std::numeric_limits<double>::infinity();
    std::vector<Cycle> improvements_;
    int sinceBetter_ = 0;
    long descents_ = 0;
    double seconds_ = 0;
};

}  // namespace coordinator
