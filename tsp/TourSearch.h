#pragma once

#include <memory>
#include <random>
#include <utility>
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
//
// Every change to the array is a stretch turned round or two neighbouring stretches swapped,
// costing what it moves and no more. From a Checkpoint on, every write is kept, so that a kick and
// the descent after it can be taken back (Rollback) in what they cost, not in O(n); Load stops the
// keeping (a first descent from far away would keep millions).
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
    // A double bridge (two neighbouring stretches swapped: it keeps the direction of travel) at a
    // random place, each stretch at most kKickStretch cities long, so that only the cities around
    // it need another look: it marks the six at its three cuts.
    void DoubleBridge(std::mt19937& rng);
    Cycle Tour() const { return StartAtDepot(t_); }
    // The exact cost of the tour held, summed along it as CycleCost sums.
    double Cost() const;

    // Forgets the writes kept so far and keeps those to come: Rollback returns here.
    void Checkpoint();
    // Back to the tour of the last Checkpoint, which no Load may have followed; nothing is marked
    // to look at.
    void Rollback();
    // The cost the moves and kicks since the last Checkpoint added, by differences of weights.
    double Change() const { return change_; }

    static constexpr int kKickStretch = 50;

protected:
    // Makes one move that gains from city a, if there is one.
    virtual bool Improve(int a) = 0;

    double D(int a, int b) const { return m_(a, b); }
    int Next(int city) const { return t_[(pos_[city] + 1) % n_]; }
    int Prev(int city) const { return t_[(pos_[city] + n_ - 1) % n_]; }
    // b on the way forward from a to c (each of them counting).
    bool Between(int a, int b, int c) const {
        const int ab = (pos_[b] - pos_[a] + n_) % n_, ac = (pos_[c] - pos_[a] + n_) % n_;
        return ab <= ac;
    }
    void Mark(int city);
    // The stretch from city `from` forward to city `to` turned round in its place.
    void ReverseInPlace(int from, int to);
    // The same cycle as ReverseInPlace(from, to), turning whichever side is shorter.
    void Reverse(int from, int to);
    // The stretch first .. last and the one after it, up to `end`, change places; the same cycle
    // is made by swapping whichever two of the three stretches of the tour are the shortest.
    void SwapAdjacent(int first, int last, int end);
    // Edges (t1, t2) and (t3, t4) become (t2, t3) and (t4, t1): t2 follows t1 and t4 precedes t3
    // walking the same way, whichever way that is.
    void TwoOptMove(int t1, int t2, int t3, int t4);
    void AddChange(double delta) { change_ += delta; }

    const CostMatrix& m_;
    int n_;
    std::vector<std::vector<int>> cand_;
    std::vector<int> t_, pos_;
    double eps_;  // gains below this are rounding: taking them could cycle

private:
    void Set(int k, int city);
    // Turns the positions from .. to (forward, wrapping round) round, `length` of them.
    void ReversePositions(int from, int length);

    std::vector<int> queue_;
    std::vector<char> queued_;
    std::vector<std::pair<int, int>> journal_;  // (position, city it held) since the checkpoint
    bool keep_ = false;
    std::vector<int> buffer_;
    double change_ = 0;
};

// The search that fits the matrix: sequential 2- and 3-opt moves and Or-opt when it is
// symmetric, moves that keep the direction of travel when it is not.
std::unique_ptr<TourSearch> MakeTourSearch(const CostMatrix& m,
                                           std::vector<std::vector<int>> candidates);

}  // namespace coordinator
