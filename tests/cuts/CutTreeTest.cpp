#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "cuts/CutTree.h"

using namespace coordinator;

namespace {

struct Case {
    int nodes;
    std::uint64_t seed;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.nodes << " nodes, seed " << c.seed; }

// Each pair is joined with probability 2/3, by a capacity of 0, a whole number or a fraction; now
// and then by a second, parallel edge. Sparse draws leave the graph disconnected: cuts of 0.
CapacityGraph RandomGraph(const Case& c) {
    std::mt19937_64 engine(c.seed);
    CapacityGraph graph{c.nodes, {}};
    const auto capacity = [&engine]() -> double {
        switch (engine() % 4) {
            case 0:
                return 0;
            case 1:
                return static_cast<double>(1 + engine() % 3);
            default:
                return static_cast<double>(engine() % 1000) / 997.0;
        }
    };
    for (int a = 0; a < c.nodes; ++a)
        for (int b = a + 1; b < c.nodes; ++b) {
            if (engine() % 3 == 0) continue;
            graph.edges.push_back({a, b, capacity()});
            if (engine() % 8 == 0) graph.edges.push_back({b, a, capacity()});
        }
    return graph;
}

// Every side holding s and not t, capacities summed edge by edge.
double BruteForceMinimumCut(const CapacityGraph& graph, int s, int t) {
    double best = std::numeric_limits<double>::infinity();
    std::vector<char> in(static_cast<std::size_t>(graph.nodes));
    for (unsigned set = 0; set < (1u << graph.nodes); ++set) {
        if (!(set >> s & 1u) || (set >> t & 1u)) continue;
        for (int v = 0; v < graph.nodes; ++v) in[static_cast<std::size_t>(v)] = set >> v & 1u;
        best = std::min(best, CutCapacity(graph, in));
    }
    return best;
}

// The least value on the tree path between s and t, found by climbing from both to their
// nearest common ancestor.
double LeastOnTreePath(const CutTree& tree, int s, int t) {
    std::vector<int> aboveS;
    for (int v = s; v >= 0; v = tree.Parent(v)) aboveS.push_back(v);
    double least = std::numeric_limits<double>::infinity();
    int meet = t;
    while (std::find(aboveS.begin(), aboveS.end(), meet) == aboveS.end()) {
        least = std::min(least, tree.Value(meet));
        meet = tree.Parent(meet);
    }
    for (int v = s; v != meet; v = tree.Parent(v)) least = std::min(least, tree.Value(v));
    return least;
}

class CutTreeTable : public ::testing::TestWithParam<Case> {};

TEST_P(CutTreeTable, PathMinimaAreTheMinimumCuts) {
    const CapacityGraph graph = RandomGraph(GetParam());
    const CutTree tree(graph);
    ASSERT_EQ(tree.Nodes(), graph.nodes);
    EXPECT_EQ(tree.Parent(0), -1);
    for (int s = 0; s < graph.nodes; ++s)
        for (int t = s + 1; t < graph.nodes; ++t)
            EXPECT_NEAR(LeastOnTreePath(tree, s, t), BruteForceMinimumCut(graph, s, t), 1e-9)
                << "between " << s << " and " << t;
}

TEST_P(CutTreeTable, EachTreeEdgeCutsItsSideAtItsValue) {
    const CapacityGraph graph = RandomGraph(GetParam());
    const CutTree tree(graph);
    for (int v = 1; v < graph.nodes; ++v) {
        const std::vector<int> side = tree.Side(v);
        std::vector<char> in(static_cast<std::size_t>(graph.nodes));
        for (const int u : side) in[static_cast<std::size_t>(u)] = 1;
        EXPECT_TRUE(in[static_cast<std::size_t>(v)]) << "node " << v;
        EXPECT_FALSE(in[static_cast<std::size_t>(tree.Parent(v))]) << "node " << v;
        EXPECT_TRUE(std::is_sorted(side.begin(), side.end()));
        EXPECT_NEAR(CutCapacity(graph, in), tree.Value(v), 1e-9) << "node " << v;
        // The side is a minimum cut between v and its parent, not merely some cut.
        EXPECT_NEAR(tree.Value(v), BruteForceMinimumCut(graph, v, tree.Parent(v)), 1e-9)
            << "node " << v;
    }
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (int nodes = 2; nodes <= 8; ++nodes)
        for (std::uint64_t seed = 1; seed <= 6; ++seed) cases.push_back({nodes, seed * 31 + nodes});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RandomGraphs, CutTreeTable, ::testing::ValuesIn(Cases()));

// Hand-worked: a path 0 - 1 - 2 - 3 of capacities 3, 1, 2, and graphs with no edges at all.
TEST(CutTreeTest, APathIsItsOwnTreeAndGraphsWithoutEdgesCutAtZero) {
    const CapacityGraph path{4, {{0, 1, 3}, {1, 2, 1}, {2, 3, 2}}};
    const CutTree tree(path);
    EXPECT_EQ(LeastOnTreePath(tree, 0, 3), 1);
    EXPECT_EQ(LeastOnTreePath(tree, 0, 1), 3);
    EXPECT_EQ(LeastOnTreePath(tree, 2, 3), 2);

    const CapacityGraph empty{3, {}};
    const CutTree none(empty);
    for (int v = 1; v < 3; ++v) EXPECT_EQ(none.Value(v), 0);
    EXPECT_EQ(CutTree(CapacityGraph{1, {}}).Parent(0), -1);
    EXPECT_EQ(CutTree(CapacityGraph{0, {}}).Nodes(), 0);
}

}  // namespace
