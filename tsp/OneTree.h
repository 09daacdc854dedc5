#pragma once

#include <cstdint>
#include <vector>

#include "tsp/CostMatrix.h"

namespace coordinator {

enum class EdgeState : std::uint8_t { Free, Forced, Excluded };

// The edges a subproblem of the proof must use or must not use, kept closed under the rules every
// tour obeys: two edges at each city, and no cycle shorter than all cities. Forcing or excluding
// an edge draws every consequence at once; a contradiction leaves the constraints infeasible.
class EdgeConstraints {
public:
    explicit EdgeConstraints(int n);

    int Size() const { return n_; }
    EdgeState State(int i, int j) const { return s_[static_cast<std::size_t>(i * n_ + j)]; }
    bool Feasible() const { return feasible_; }
    int ForcedCount() const { return forcedCount_; }

    // Both return Feasible() afterwards. Setting an edge already in that state does nothing.
    bool Force(int i, int j);
    bool Exclude(int i, int j);

private:
    struct Change {
        int i, j;
        EdgeState state;
    };
    bool Apply(Change change);
    void Set(int i, int j, EdgeState state);
    void Check(int v);
    void CheckSubtour(int i, int j);

    int n_;
    std::vector<EdgeState> s_;
    std::vector<int> forced_;   // forced edges at each city
    std::vector<int> allowed_;  // edges not excluded at each city
    std::vector<int> mate_;     // the forced neighbours of each city, two slots a city, -1 empty
    std::vector<Change> pending_;
    int forcedCount_ = 0;
    bool feasible_ = true;
};

// A minimum 1-tree under the penalties pi: a spanning tree of cities 1..n-1 plus the two cheapest
// edges at city 0, the weight of edge (i, j) being m(i, j) + pi[i] + pi[j].
struct OneTree {
    std::vector<int> parent;  // tree neighbour towards the root, for cities 1..n-1; -1 at the root
    std::vector<int> order;   // cities 1..n-1 in the order they joined the tree
    int depotA = -1, depotB = -1;  // the two neighbours of city 0
    std::vector<int> degree;
    // The Lagrangian value: the weights of the edges plus sum pi[i] * (degree[i] - 2), and the sum
    // of the magnitudes of its terms.
    double value = 0;
    double magnitude = 0;
    // How far value may lie above the exact minimum over 1-trees under pi: the rounding of its
    // sum, and the 1-tree chosen on rounded edge weights being a little dearer than the cheapest.
    double rounding = 0;
    // How far one edge's weight under pi, as computed, may lie from the exact one (twice over:
    // the difference of two such weights, as in an alpha value, is off by at most this).
    double edgeRounding = 0;
    bool feasible = true;  // false when the constraints leave no 1-tree

    bool IsTour() const;
    // The tour the 1-tree is, when IsTour(): starts at 0.
    Cycle AsCycle() const;
    // The edges as (i, j) pairs.
    std::vector<std::pair<int, int>> Edges() const;
};

// The minimum 1-tree among those that hold every forced edge and no excluded one (constraints may
// be null: none). Prim's method over the full matrix, O(n^2).
void ComputeOneTree(const CostMatrix& m, const std::vector<double>& pi,
                    const EdgeConstraints* constraints, OneTree& tree);

// For each edge, how much the minimum 1-tree under pi would grow if it had to hold that edge
// (0 for the edges of tree). Over an n x n array, row by row.
std::vector<double> Alphas(const CostMatrix& m, const std::vector<double>& pi, const OneTree& tree);

}  // namespace coordinator
