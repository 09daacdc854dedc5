#pragma once

#include <queue>
#include <set>
#include <utility>
#include <vector>

namespace coordinator {

// The subproblems a branch and cut has yet to bound, the most promising first: the lowest
// estimate, then the deepest, then the oldest. Their proven bounds are kept in order beside them,
// since the lowest of those bounds the whole tree. Node has `bound`, `estimate`, `depth` and
// `sequence`.
template <class Node>
class OpenNodes {
public:
    bool Empty() const { return queue_.empty(); }
    const Node& Top() const { return queue_.top(); }
    void Push(Node node) {
        bounds_.insert(node.bound);
        queue_.push(std::move(node));
    }
    Node Pop() {
        Node node = queue_.top();
        queue_.pop();
        bounds_.erase(bounds_.find(node.bound));
        return node;
    }
    void Clear() {
        queue_ = {};
        bounds_.clear();
    }
    // The lowest proven bound of an open node, or `none` when no node is open.
    double LowestBound(double none) const { return bounds_.empty() ? none : *bounds_.begin(); }

private:
    struct Later {
        bool operator()(const Node& a, const Node& b) const {
            if (a.estimate != b.estimate) return a.estimate > b.estimate;
            if (a.depth != b.depth) return a.depth < b.depth;
            return a.sequence > b.sequence;
        }
    };
    std::priority_queue<Node, std::vector<Node>, Later> queue_;
    std::multiset<double> bounds_;
};

}  // namespace coordinator
