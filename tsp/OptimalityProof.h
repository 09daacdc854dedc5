#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <queue>
#include <vector>

#include "tsp/CostMatrix.h"
#include "tsp/HeldKarp.h"
#include "tsp/OneTree.h"
#include "tsp/TwinMatrix.h"

namespace coordinator {

struct ProofSettings {
    AscentSettings root{1500, 2.0, 1e-4, 25};
    AscentSettings node{30, 1.0, 0.1, 3};  // short: a subproblem that stays open is split anyway
    // On twin matrices longer steps, with more patience, close with far fewer subproblems
    // (measured on ry48p and ftv47).
    AscentSettings twinNode{30, 3.0, 0.1, 5};
    // On weights that are not all whole, a bound within this share of the best tour's cost above
    // CostMatrix::Floor() counts as reaching it: no tour is cheaper than the one proven by more
    // than that share. On whole weights the proof is exact.
    double relativeTolerance = 1e-10;
};

// Proves a tour optimal by branch and bound over Held-Karp 1-tree bounds (subproblems fix edges in
// or out, three ways at a city of the 1-tree with more than two edges; each subproblem restarts
// the ascent from its parent's penalties). It runs in slices: Step does a bounded piece of work
// and keeps every piece of state in the object, so the run loop can interleave it with messages.
// The best tour known may be handed in at any time; tours the proof itself finds that beat it are
// handed out. A matrix that is not symmetric is bounded and branched on as its TwinMatrix; tours,
// costs and bounds go in and out as those of the matrix given.
class OptimalityProof {
public:
    explicit OptimalityProof(CostMatrix m, const ProofSettings& settings = {});
    ~OptimalityProof();
    OptimalityProof(const OptimalityProof&) = delete;
    OptimalityProof& operator=(const OptimalityProof&) = delete;

    // A tour from outside; its cost is computed here. Returns whether it became the incumbent.
    bool OfferTour(const Cycle& cycle);
    // At most `units` 1-trees (each O(n^2)); false once finished (proven, or nothing more to do).
    bool Step(int units);
    // Steps until `seconds` of this thread's processor time are used or the work is finished.
    bool RunFor(double seconds);

    bool Finished() const { return phase_ == Phase::Done; }
    // The root's ascent is over: RootBound() is final.
    bool PastRoot() const { return phase_ != Phase::Root; }
    bool Proven() const { return proven_; }
    // Never above the cost of any tour (minus infinity before the first Step); the optimum once
    // proven.
    double LowerBound() const;
    // The cheapest tour known (offered or found) and its cost: the optimum once proven.
    const Cycle& Incumbent() const { return incumbent_; }
    double IncumbentCost() const { return incumbentCost_; }
    // Tours the proof found that were cheaper than every tour known at the time, oldest first;
    // the list is emptied.
    std::vector<Cycle> TakeFoundTours();
    double RootBound() const { return rootBound_ + Offset(); }
    double Seconds() const { return seconds_; }
    long Nodes() const { return nodes_; }

private:
    enum class Phase { Root, Nodes, Done };
    struct Decision {
        std::int16_t i, j;
        EdgeState state;
    };
    struct Node {
        double bound;
        int depth;
        long sequence;
        std::vector<Decision> decisions;
        std::vector<double> pi;
    };
    struct Later {
        bool operator()(const Node& a, const Node& b) const;
    };

    Cycle FirstTour() const;
    double Offset() const { return twins_ ? twins_->Offset() : 0; }
    // The tour the bounds work on for a tour of the matrix given, and back (empty when the tour
    // of the twins is none of the matrix given).
    Cycle Working(const Cycle& cycle) const { return twins_ ? twins_->ToTwins(cycle) : cycle; }
    Cycle Given(const Cycle& cycle) const { return twins_ ? twins_->ToDirected(cycle) : cycle; }
    double PruneLevel() const;
    bool Closes(double bound) const { return bound >= PruneLevel(); }
    bool ClosesAsTour(const OneTree& tree) const;
    void FinishRoot();
    void EliminateEdges();
    bool StartNextNode();
    void FinishNode();
    void Branch(const Node& node, const SubgradientAscent& ascent);
    // A tour of its own (of the matrix given, or a 1-tree that is a tour of m_): handed out when
    // it became the incumbent.
    void OfferFound(const Cycle& cycle);
    void OfferTree(const OneTree& tree);
    void Conclude();

    CostMatrix given_;
    std::optional<TwinMatrix> twins_;  // when given_ is not symmetric
    CostMatrix m_;                     // what the bounds are taken over: given_ or its twins
    ProofSettings settings_;
    Phase phase_ = Phase::Root;
    bool proven_ = false;
    // The incumbent as a tour of given_, and as the tour of m_ the bounds prune against.
    Cycle incumbent_, working_;
    double incumbentCost_ = std::numeric_limits<double>::infinity();
    double workingCost_ = std::numeric_limits<double>::infinity();
    std::vector<Cycle> found_;
    double rootBound_ = -std::numeric_limits<double>::infinity();
    double rootValueLow_ = 0;      // the root's Lagrangian value less its rounding margin
    double rootEdgeRounding_ = 0;  // the rounding allowed on an alpha value of the root
    std::vector<double> rootPi_, rootAlpha_;
    EdgeConstraints base_;  // edges no tour cheaper than the incumbent can use
    std::priority_queue<Node, std::vector<Node>, Later> open_;
    std::unique_ptr<SubgradientAscent> ascent_;  // the subproblem being bounded
    std::unique_ptr<EdgeConstraints> constraints_;
    Node current_;
    long sequence_ = 0;
    long nodes_ = 0;
    double seconds_ = 0;
};

}  // namespace coordinator
