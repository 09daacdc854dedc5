/*
 * Builds a tree of minimum cuts by running one maximum flow for each node but the first, against
 * that node's current parent. A single flow network serves them all, its flows cleared at the
 * start of each run. The source side that a run marks decides which nodes are hung below the new
 * one, so the order of the steps inside the loop matters.
 */
#include "cuts/CutTree.h"

#include <algorithm>
#include <limits>
#include <queue>

namespace coordinator {

namespace {

// Dinic's maximum flow on the undirected graph: each edge is a pair of arcs of its capacity.
class MaximumFlow {
public:
    // Arcs leaving a node form a linked list through next, ending at -1. Both arcs of an edge are
    // added in succession, giving index pairs 0 and 1, 2 and 3, which Residual and Push rely on.
    explicit MaximumFlow(const CapacityGraph& graph)
        : head_(static_cast<std::size_t>(graph.nodes), -1),
          level_(head_.size()),
          next_arc_(head_.size()) {
        for (const auto& e : graph.edges) {
            AddArc(e.a, e.b, e.capacity);
            AddArc(e.b, e.a, e.capacity);
        }
    }

    // The value of a maximum s-t flow; inSourceSide then marks the nodes reachable from s in the
    // residual graph, a minimum cut's source side.
    double Run(int s, int t, std::vector<char>& inSourceSide) {
        // s and t must differ: Push would return its infinite limit at once, and the loop below
        // would not end.
        for (std::size_t a = 0; a < arcs_.size(); ++a) arcs_[a].flow = 0;
        double flow = 0;
        while (Levels(s, t)) {
            std::copy(head_.begin(), head_.end(), next_arc_.begin());
            for (double pushed; (pushed = Push(s, t, kInfinity)) > kEpsilon;) flow += pushed;
        }
        inSourceSide.assign(head_.size(), 0);
        // The last, failed search left its levels behind: nodes with a level are those still
        // reachable from s.
        for (std::size_t v = 0; v < head_.size(); ++v) inSourceSide[v] = level_[v] >= 0;
        return flow;
    }

private:
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Residuals this small count as zero, so rounding remnants do not open new paths.
    static constexpr double kEpsilon = 1e-12;
    struct Arc {
        int to, next;
        double capacity, flow;
    };

    void AddArc(int from, int to, double capacity) {
        arcs_.push_back(Arc{to, head_[static_cast<std::size_t>(from)], capacity, 0});
        head_[static_cast<std::size_t>(from)] = static_cast<int>(arcs_.size()) - 1;
    }
    double Residual(int a) const {
        // With capacity 1 and flow 0.4 on this arc, 0.6 is left here and 1.4 on the reverse arc.
        const Arc& arc = arcs_[static_cast<std::size_t>(a)];
        // The two arcs of an edge are neighbours: a ^ 1 is the reverse one.
        return arc.capacity - arc.flow + arcs_[static_cast<std::size_t>(a ^ 1)].flow;
    }
    bool Levels(int s, int t) {
        std::fill(level_.begin(), level_.end(), -1);
        std::queue<int> queue;
        level_[static_cast<std::size_t>(s)] = 0;
        queue.push(s);
        while (!queue.empty()) {
            const int v = queue.front();
            queue.pop();
            for (int a = head_[static_cast<std::size_t>(v)]; a >= 0;
                 a = arcs_[static_cast<std::size_t>(a)].next) {
                const int to = arcs_[static_cast<std::size_t>(a)].to;
                if (level_[static_cast<std::size_t>(to)] < 0 && Residual(a) > kEpsilon) {
                    level_[static_cast<std::size_t>(to)] = level_[static_cast<std::size_t>(v)] + 1;
                    queue.push(to);
                }
            }
        }
        return level_[static_cast<std::size_t>(t)] >= 0;
    }
    double Push(int v, int t, double limit) {
        if (v == t) return limit;
        // The reference advances next_arc_ itself, so an arc found useless is not tried again
        // until the next search resets the list. An arc that carried flow stays current, as it may
        // have room left.
        for (int& a = next_arc_[static_cast<std::size_t>(v)]; a >= 0;
             a = arcs_[static_cast<std::size_t>(a)].next) {
            const int to = arcs_[static_cast<std::size_t>(a)].to;
            const double residual = Residual(a);
            // Going up exactly one level at each step keeps the recursion free of cycles.
            if (residual <= kEpsilon ||
                level_[static_cast<std::size_t>(to)] != level_[static_cast<std::size_t>(v)] + 1)
                continue;
            const double pushed = Push(to, t, std::min(limit, residual));
            if (pushed <= kEpsilon) continue;
            // Cancel flow on the reverse arc first, so both arcs never carry flow at once.
            Arc& reverse = arcs_[static_cast<std::size_t>(a ^ 1)];
            // Pushing 0.5 against a reverse flow of 0.3 cancels the 0.3 and adds 0.2 here.
            const double cancelled = std::min(pushed, reverse.flow);
            reverse.flow -= cancelled;
            arcs_[static_cast<std::size_t>(a)].flow += pushed - cancelled;
            return pushed;
        }
        return 0;
    }

    std::vector<Arc> arcs_;
    std::vector<int> head_, level_, next_arc_;
};

}  // namespace

// Starts as a star with each other node below node 0, then refines it.
CutTree::CutTree(const CapacityGraph& graph)
    : parent_(static_cast<std::size_t>(graph.nodes), 0),
      value_(static_cast<std::size_t>(graph.nodes), 0) {
    if (graph.nodes == 0) return;
    parent_[0] = -1;
    // Node 0 never gets a parent: only a t with a parent can be swapped below s.
    MaximumFlow flow(graph);
    std::vector<char> side;
    for (int s = 1; s < graph.nodes; ++s) {
        // t is smaller than s, because nodes are rehung only below ones already processed.
        const int t = parent_[static_cast<std::size_t>(s)];
        const double f = flow.Run(s, t, side);
        value_[static_cast<std::size_t>(s)] = f;
        // Children of t on s's side move below s, earlier nodes included. With edges 0-2 of
        // capacity 3 and 1-2 of capacity 1, s = 2 cuts {1, 2} from 0, so node 1 moves from 0 to 2
        // and keeps its value 1.
        for (int i = 0; i < graph.nodes; ++i)
            if (i != s && side[static_cast<std::size_t>(i)] &&
                parent_[static_cast<std::size_t>(i)] == t)
                parent_[static_cast<std::size_t>(i)] = s;
        const int above = parent_[static_cast<std::size_t>(t)];
        // If t's own parent fell on s's side, s takes t's place in the tree and t hangs below it.
        // The values follow the edges: s inherits t's old value, and t gets the new flow.
        if (above >= 0 && side[static_cast<std::size_t>(above)]) {
            parent_[static_cast<std::size_t>(s)] = above;
            parent_[static_cast<std::size_t>(t)] = s;
            value_[static_cast<std::size_t>(s)] = value_[static_cast<std::size_t>(t)];
            value_[static_cast<std::size_t>(t)] = f;
        }
    }
}

// Climbs from each node towards the root and keeps those that pass v. Each call can take time
// quadratic in the nodes on a deep tree.
std::vector<int> CutTree::Side(int v) const {
    std::vector<int> side;
    for (int u = 0; u < Nodes(); ++u) {
        int w = u;
        while (w >= 0 && w != v) w = parent_[static_cast<std::size_t>(w)];
        if (w == v) side.push_back(u);
    }
    return side;
}

double CutCapacity(const CapacityGraph& graph, const std::vector<char>& inSide) {
    double capacity = 0;
    // Marks are compared with each other, not with 0, so marked nodes must all hold the same
    // value. An edge with both ends on one side adds nothing.
    for (const auto& e : graph.edges)
        if (inSide[static_cast<std::size_t>(e.a)] != inSide[static_cast<std::size_t>(e.b)])
            capacity += e.capacity;
    return capacity;
}

}  // namespace coordinator
