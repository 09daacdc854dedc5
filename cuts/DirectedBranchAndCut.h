#pragma once

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "cuts/OpenNodes.h"
#include "cuts/TourCut.h"
#include "tsp/CostMatrix.h"

class OsiClpSolverInterface;

namespace coordinator {

// The most cities directed branch and cut takes: a column for every leg, n(n-1) of them, 29,000
// at 171 cities (TSPLIB's largest asymmetric instances), which Clp re-solves in milliseconds.
constexpr int kMostDirectedCutCities = 200;

struct DirectedCutSettings {
    int rootRounds = 400;      // separation rounds at the root, at most
    int nodeRounds = 12;       // and at each subproblem
    int cutsPerRound = 150;    // the most violated first
    int strongCandidates = 8;  // legs tried for branching, the most fractional first
    // From 100 cities on: more candidates make a smaller tree there, worth the dearer branching
    // (a 100-city street town 4.4 s against 10 s; at 48 cities ry48p took 0.38 s against 0.28 s).
    int strongCandidatesLarge = 16;
    int strongIterations = 60;  // dual simplex steps per side tried
    int rowsBeforePurge = 600;  // cuts kept before the slack ones are dropped
    double relativeTolerance = 1e-10;
    // Blossoms, on the legs read without direction, once no subtour cut is left: they lift the
    // root a little (ftv64's gap 1.74 % to 1.56 %), but their separation took longer than the
    // subproblems they saved (ftv47 0.66 s against 0.32 s, ftv70 0.52 s against 0.19 s, a
    // 100-city street town 20 s against 10 s).
    bool blossoms = false;
};

// Proves a tour of a matrix that is not symmetric optimal by branch and cut over its legs: the
// linear relaxation of the out- and in-degree equations (the assignment problem) with subtour
// cuts, found as those of the symmetric problem on the legs taken either way (a directed tour
// read without its direction is a tour), and optionally blossoms, re-solved by the dual simplex
// method (Clp) as cuts are added, and split on a leg (left out, taken) where it stays fractional.
// Every bound it states is computed from the relaxation's multipliers over every leg with the legs'
// own bounds, so it holds whatever the accuracy of the solver. Steps are one relaxation each, so
// the run loop can interleave it with other work.
class DirectedBranchAndCut {
public:
    explicit DirectedBranchAndCut(CostMatrix m, const DirectedCutSettings& settings = {});
    ~DirectedBranchAndCut();
    DirectedBranchAndCut(const DirectedBranchAndCut&) = delete;
    DirectedBranchAndCut& operator=(const DirectedBranchAndCut&) = delete;

    // A tour from outside, in its direction of travel; returns whether it became the incumbent.
    bool OfferTour(const Cycle& cycle);
    // One relaxation solved and its cuts or its branching done; false once finished.
    bool Step();
    bool RunFor(double seconds);

    bool Finished() const { return phase_ == Phase::Done; }
    bool Proven() const { return proven_; }
    // Never above the cost of any tour; the optimum once proven.
    double LowerBound() const;
    const Cycle& Incumbent() const { return incumbent_; }
    double IncumbentCost() const { return incumbentCost_; }
    // Tours it found that beat every tour known at the time, oldest first; the list is emptied.
    std::vector<Cycle> TakeFoundTours();
    // The bound of the assignment problem (the first relaxation) and of the root's last.
    double AssignmentBound() const { return assignmentBound_; }
    double RootBound() const { return rootBound_; }
    double Seconds() const { return seconds_; }
    long Nodes() const { return nodes_; }
    long Relaxations() const { return relaxations_; }
    std::size_t CutsMade() const { return cuts_.size(); }

private:
    static constexpr double kBoundMargin = 1e-10;  // relative rounding margin of a proven bound
    enum class Phase { Root, Nodes, Done };
    struct Fix {
        int column;
        bool one;
    };
    struct Node {
        double bound;     // proven for the subproblem
        double estimate;  // what the relaxation will probably give: the order of the queue
        int depth;
        long sequence;
        std::vector<Fix> fixes;
    };

    int Column(int from, int to) const;
    double PruneLevel() const;
    bool Closes(double bound) const { return bound >= PruneLevel(); }
    void LoadNode(const Node& node);
    double ProvenBound(const double* y, std::vector<double>* reducedCosts = nullptr) const;
    bool CloseInfeasible();
    // The relaxation's point by the legs above 0, each way, and read without direction.
    std::vector<SupportEdge> Legs() const;
    std::vector<SupportEdge> Undirected(const std::vector<SupportEdge>& legs) const;
    bool AddCuts(const std::vector<SupportEdge>& legs);
    bool OfferIfTour(const std::vector<SupportEdge>& legs);
    void FinishRoot(std::vector<double> reducedCosts);
    void FixByReducedCost();
    void Branch(const std::vector<SupportEdge>& legs, double bound);
    void PurgeSlackCuts();
    void FinishNode();
    void Conclude(bool proven);

    CostMatrix m_;
    int n_;
    DirectedCutSettings settings_;
    std::unique_ptr<OsiClpSolverInterface> lp_;
    std::vector<std::pair<int, int>> legs_;                     // column -> (from, to)
    std::vector<TourCut> cuts_;                                 // every cut ever made
    std::vector<int> rowCut_;                                   // row 2n + k -> index into cuts_
    std::vector<std::vector<std::pair<int, int>>> rowEntries_;  // row 2n + k: (column, coefficient)
    std::vector<double> globalLow_, globalUp_;
    Phase phase_ = Phase::Root;
    bool proven_ = false;
    Cycle incumbent_;
    double incumbentCost_ = std::numeric_limits<double>::infinity();
    std::vector<Cycle> found_;
    double assignmentBound_ = -std::numeric_limits<double>::infinity();
    double rootBound_ = -std::numeric_limits<double>::infinity();
    double rootFixBound_ = 0;          // the bound the root's reduced costs go with
    std::vector<double> rootReduced_;  // the root's reduced costs, for fixing legs
    OpenNodes<Node> open_;
    bool active_ = false;  // current_ is loaded into the relaxation
    Node current_{};
    int rounds_ = 0;
    std::vector<double> history_;  // the bounds of the current node's rounds
    long sequence_ = 0;
    long nodes_ = 0;
    long relaxations_ = 0;
    double seconds_ = 0;
};

}  // namespace coordinator
