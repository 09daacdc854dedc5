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

// The most cities branch and cut takes. Its relaxation is sparse (some 5 columns a city), its
// bounds O(n^2) a relaxation: given the optimum it proves kroA100 in 0.16 processor seconds,
// ch150 in 0.64, d198 and kroA200 in 2.2 and 2.0, pr136 in 11, each in a few MB. Past 200 it was
// tried on a280 (1.1 s); the limit stays where the run's budgets and the certificate's checks were
// measured. Above it the 1-tree proof works alone.
constexpr int kMostCutCities = 200;

struct CutSettings {
    int rootRounds = 400;         // separation rounds at the root, at most
    int nodeRounds = 12;          // and at each subproblem
    int cutsPerRound = 150;       // the most violated first
    int strongCandidates = 8;     // edges tried for branching, the most fractional first
    int strongIterations = 60;    // dual simplex steps per side tried
    int rowsBeforePurge = 600;    // cuts kept before the slack ones are dropped
    int nearest = 8;              // each city's cheapest edges, columns from the start
    int columnsPerPricing = 400;  // edges priced in at once, the most negative first
    double relativeTolerance = 1e-10;
    // Keep every closed leaf (Leaves()) and the branch tree (Tree()), for checking the proof:
    // they grow with the tree.
    bool keepLeaves = false;
};

// A leaf of the branch tree, and why nothing below it beats the incumbent: the subproblem's edge
// bounds, and the multipliers of the degree equations and of the cuts whose sum bounds every point
// of the subproblem's relaxation from below (at least the prune level).
struct ClosedLeaf {
    std::vector<std::pair<int, int>> fixedToZero, fixedToOne;  // edges (i < j)
    std::vector<double> degreeDuals;                           // one per city
    std::vector<std::pair<int, double>> cutDuals;              // (index into Cuts(), multiplier)
    double bound;
    // The root's own multipliers, by which its one edge is fixed the other way in every
    // subproblem closed after it: the rest of the tree lies on that side.
    bool rootFix = false;
};

// A node of the branch tree: split on an edge into the subproblems with it left out (zero) and
// used (one), or closed by a leaf. The root is node 0; children come after their parent.
struct BranchNode {
    std::pair<int, int> split{-1, -1};  // (i < j), or -1 while not split
    long zero = -1, one = -1;           // the children's indices
    long leaf = -1;                     // index into Leaves(), or -1
};

// Proves a tour of a symmetric matrix optimal by branch and cut: the linear relaxation of the
// degree equations with subtour cuts and blossoms, re-solved by the dual simplex method (Clp) as
// cuts are added, and split on an edge (both ways) where it stays fractional. The relaxation holds
// columns only for the cheap edges and the tours' edges; any other edge whose reduced cost turns
// negative is priced in before the relaxation's point is believed. Every bound it states is
// computed from the relaxation's multipliers over all edges with their own bounds, so it holds
// whatever the accuracy of the solver and whichever edges have columns. Steps are one relaxation
// each, so the run loop can interleave it with other work.
class BranchAndCut {
public:
    explicit BranchAndCut(CostMatrix m, const CutSettings& settings = {});
    ~BranchAndCut();
    BranchAndCut(const BranchAndCut&) = delete;
    BranchAndCut& operator=(const BranchAndCut&) = delete;

    // A tour from outside; returns whether it became the incumbent.
    bool OfferTour(const Cycle& cycle);
    // One relaxation solved and its cuts or its branching done; false once finished.
    bool Step();
    bool RunFor(double seconds);

    bool Finished() const { return phase_ == Phase::Done; }
    bool Proven() const { return proven_; }
    double LowerBound() const;
    const Cycle& Incumbent() const { return incumbent_; }
    double IncumbentCost() const { return incumbentCost_; }
    std::vector<Cycle> TakeFoundTours();
    double RootBound() const { return rootBound_; }
    double Seconds() const { return seconds_; }
    long Nodes() const { return nodes_; }
    long Relaxations() const { return relaxations_; }
    const std::vector<TourCut>& Cuts() const { return cuts_; }
    // Edges with a column in the relaxation.
    long Columns() const { return static_cast<long>(edges_.size()); }
    // The point of the relaxation last solved, by its edges above 0.
    std::vector<SupportEdge> Support() const;
    // The leaves closed so far, with the edges fixed at every subproblem by the root's reduced
    // costs as leaves of their own; kept only with CutSettings::keepLeaves.
    const std::vector<ClosedLeaf>& Leaves() const { return leaves_; }
    // The branch tree, by node sequence; kept only with CutSettings::keepLeaves. Once proven,
    // every node is split or closed by a leaf (the root-fix leaves hang in no node).
    const std::vector<BranchNode>& Tree() const { return tree_; }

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
        long sequence;  // its index in the tree
        std::vector<Fix> fixes;
        // With keepLeaves, the multipliers that proved `bound` (this node's or an ancestor's):
        // the leaf that closes the node when that bound comes to close it.
        std::shared_ptr<const ClosedLeaf> proof;
    };

    // The index of edge (i, j) among all n(n-1)/2, row by row over the upper triangle.
    std::size_t EdgeIndex(int i, int j) const;
    std::pair<int, int> EdgeCities(std::size_t e) const { return edgeCities_[e]; }
    // Columns for those of the edges that have none, at their global bounds.
    void AddColumns(const std::vector<std::size_t>& edges);
    // Columns for the edges whose reduced cost is below 0 (the most negative first); how many.
    int PriceIn(const std::vector<double>& reducedCosts, bool all = false);
    double PruneLevel() const;
    bool Closes(double bound) const { return bound >= PruneLevel(); }
    void LoadNode(const Node& node);
    // The bound the multipliers y give over the current edge bounds; fills the leaf's duals.
    // With reducedCosts, also the reduced cost of each edge (by EdgeIndex): the bound, with that
    // edge's bounds changed, moves by it.
    double ProvenBound(const double* y, ClosedLeaf* leaf,
                       std::vector<double>* reducedCosts = nullptr) const;
    // Closes an empty subproblem by the solver's ray; else, with `priced`, the edges that could
    // fill it got columns.
    bool CloseInfeasible(bool& priced);
    std::vector<int> SmallerSide(const std::vector<int>& set) const;
    bool AddCuts(const std::vector<SupportEdge>& support);
    std::vector<std::vector<int>> TightSets() const;
    bool OfferIfTour(const std::vector<SupportEdge>& support);
    void CloseLeaf(ClosedLeaf leaf);
    void RecordLeaf(const Node& node, ClosedLeaf leaf);
    void FinishRoot(const ClosedLeaf& rootLeaf, std::vector<double> reducedCosts);
    void FixByReducedCost();
    void Branch(const std::vector<SupportEdge>& support, double bound);
    void PurgeSlackCuts();
    void FinishNode();
    void Conclude(bool proven);

    CostMatrix m_;
    int n_;
    CutSettings settings_;
    std::unique_ptr<OsiClpSolverInterface> lp_;
    std::vector<std::pair<int, int>> edges_;       // column -> (i, j), i < j
    std::vector<std::size_t> columnEdge_;          // column -> EdgeIndex
    std::vector<int> edgeColumn_;                  // EdgeIndex -> column, or -1
    std::vector<std::pair<int, int>> edgeCities_;  // EdgeIndex -> (i, j), i < j
    std::vector<TourCut> cuts_;                    // every cut ever made
    std::vector<int> rowCut_;                      // row n + k -> index into cuts_
    // Row n + k: its cut's sets, each the smaller side (the same edges leave it), sorted.
    std::vector<std::vector<std::vector<int>>> rowSets_;
    std::vector<double> globalLow_, globalUp_;  // by EdgeIndex
    Phase phase_ = Phase::Root;
    bool proven_ = false;
    Cycle incumbent_;
    double incumbentCost_ = std::numeric_limits<double>::infinity();
    std::vector<Cycle> found_;
    double rootBound_ = -std::numeric_limits<double>::infinity();
    std::vector<double> rootReduced_;  // the root's reduced costs by EdgeIndex, for fixing edges
    ClosedLeaf rootLeaf_;
    std::vector<ClosedLeaf> leaves_;
    std::vector<BranchNode> tree_;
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
