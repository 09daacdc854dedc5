#pragma once

#include <limits>
#include <vector>

#include "tsp/CostMatrix.h"
#include "tsp/OneTree.h"

namespace coordinator {

// At most x, whatever the rounding of the last operation that gave x: one step below it.
double RoundedDown(double x);

// A bound the rounding of its own sums cannot have lifted above the exact Lagrangian value, and
// on a matrix of whole numbers rounded up to one (tour costs are whole numbers then).
double CertifiedBound(const CostMatrix& m, const OneTree& tree);

struct AscentSettings {
    int maxIterations = 1000;
    double initialStep = 2.0;  // Polyak's factor on (target - value) / |subgradient|^2
    double finalStep = 1e-3;   // the ascent stops once the factor fell below this
    int patience = 20;         // iterations without a better bound before the factor is halved
};

// Held and Karp's subgradient ascent on the penalties of the cities, maximising the minimum
// 1-tree. It runs in pieces (Advance) and keeps its state between them.
class SubgradientAscent {
public:
    enum class Status { Running, Converged, Tour, AboveCutoff, Infeasible };

    // Stops early with AboveCutoff once the certified bound reaches cutoff; target (at least the
    // best tour known) sets the step length.
    SubgradientAscent(const CostMatrix& m, const EdgeConstraints* constraints,
                      std::vector<double> pi, double cutoff, double target,
                      const AscentSettings& settings);

    // At most `iterations` more 1-trees; returns the status afterwards.
    Status Advance(int iterations);
    // A better tour became known while the ascent runs.
    void Retarget(double cutoff, double target);
    Status GetStatus() const { return status_; }
    double Bound() const { return bestBound_; }  // certified, the best so far
    const std::vector<double>& BestPi() const { return bestPi_; }
    const OneTree& BestTree() const { return bestTree_; }
    int Iterations() const { return iterations_; }

private:
    const CostMatrix& m_;
    const EdgeConstraints* constraints_;
    AscentSettings settings_;
    double cutoff_, target_;
    std::vector<double> pi_, bestPi_, lastG_;
    OneTree tree_, bestTree_;
    double bestValue_ = -std::numeric_limits<double>::infinity();
    double bestBound_ = -std::numeric_limits<double>::infinity();
    double step_;
    int sinceBetter_ = 0;
    int iterations_ = 0;
    Status status_ = Status::Running;
};

struct HeldKarpResult {
    double bound = 0;        // never above the cost of any tour
    std::vector<double> pi;  // the penalties that gave it
    bool tour = false;       // the 1-tree at pi is a tour, so bound is its cost: the optimum
    Cycle cycle;             // that tour, when tour
    int iterations = 0;
};

// The Held-Karp bound of a symmetric matrix. upperBound (the cost of a known tour, if any) guides
// the steps; without one, a nearest-neighbour tour does.
HeldKarpResult HeldKarpBound(const CostMatrix& m,
                             double upperBound = std::numeric_limits<double>::infinity(),
                             const AscentSettings& settings = {});

struct RootBound {
    double bound;                // never above the cost of any tour
    std::vector<double> alphas;  // n x n: of the legs from each city to each other
    int iterations = 0;          // 1-trees the ascent took
};

// The work of the ascent the run does before it starts, in weights looked at: each 1-tree looks at
// n^2 of them (about 3.8 ms at 1,002 cities on the machine we measure on), so up to some 450
// cities the ascent runs its full course, and beyond it stops early, within a second. The
// proof's own ascent, beside the search, carries the bound on from there.
constexpr double kStartLineWork = 2e8;

// The most 1-trees the ascent before the start takes on n cities (the working size: twice the
// cities of a matrix that is not symmetric): work / n^2, at most 1,000, at least 20.
int StartLineIterations(int n, double work = kStartLineWork);

// The Held-Karp bound of any matrix (over its TwinMatrix when it is not symmetric), and the
// alpha-nearness under its penalties, which ranks the candidates of a search; its ascent takes
// at most StartLineIterations 1-trees.
RootBound BoundAtTheRoot(const CostMatrix& m, double work = kStartLineWork);

// Alpha-nearness under the penalties pi (e.g. HeldKarpResult::pi): how much the minimum 1-tree
// grows when it must hold each edge; n x n, row by row. Good candidate edges have small alphas.
std::vector<double> AlphaValues(const CostMatrix& m, const std::vector<double>& pi);

// A tour by nearest neighbour from city 0: a first upper bound.
Cycle NearestNeighbourCycle(const CostMatrix& m);

}  // namespace coordinator
