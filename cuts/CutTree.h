#pragma once

#include <vector>

namespace coordinator {

// An undirected graph with capacities on its edges, for minimum cuts.
struct CapacityGraph {
    struct Edge {
        int a, b;
        double capacity;
    };
    int nodes = 0;
    std::vector<Edge> edges;
};

// A Gomory-Hu cut tree (Gusfield's construction, nodes - 1 maximum flows): for each tree edge
// (v, parent[v]) the side of v in the tree is a minimum cut between v and parent[v] in the graph,
// of capacity value[v]. Node 0 is the root (parent -1).
class CutTree {
public:
    explicit CutTree(const CapacityGraph& graph);

    int Nodes() const { return static_cast<int>(parent_.size()); }
    int Parent(int v) const { return parent_[static_cast<std::size_t>(v)]; }
    double Value(int v) const { return value_[static_cast<std::size_t>(v)]; }
    // The nodes on v's side of its tree edge (v itself included), v != 0.
    std::vector<int> Side(int v) const;

private:
    std::vector<int> parent_;
    std::vector<double> value_;
};

// The capacity of the cut around `side` (inSide[v] marks its nodes).
double CutCapacity(const CapacityGraph& graph, const std::vector<char>& inSide);

}  // namespace coordinator
