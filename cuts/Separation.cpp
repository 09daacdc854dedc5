#include "cuts/Separation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "cuts/CutTree.h"

namespace coordinator {

namespace {

// One cut per set of sets: the same cut found twice is added once.
class CutCollector {
public:
    CutCollector(int n, const std::vector<SupportEdge>& support, double minViolation)
        : n_(n), support_(support), minViolation_(minViolation) {}

    void Add(TourCut cut) {
        if (cut.Violation(support_, n_) <= minViolation_) return;
        if (seen_.insert(cut.sets).second) cuts_.push_back(std::move(cut));
    }
    std::vector<TourCut> Take() { return std::move(cuts_); }

private:
    int n_;
    const std::vector<SupportEdge>& support_;
    double minViolation_;
    std::set<std::vector<std::vector<int>>> seen_;
    std::vector<TourCut> cuts_;
};

// The smaller side of a cut of the cities: the same cut, fewer entries in its row.
std::vector<int> SmallerSide(int n, std::vector<int> side) {
    if (2 * static_cast<int>(side.size()) <= n) return side;
    std::vector<char> in(static_cast<std::size_t>(n));
    for (const int v : side) in[static_cast<std::size_t>(v)] = 1;
    std::vector<int> other;
    for (int v = 0; v < n; ++v)
        if (!in[static_cast<std::size_t>(v)]) other.push_back(v);
    return other;
}

// Padberg and Rao: each support edge (i, j) becomes i - k - j with capacities x and 1 - x; k and
// j are marked odd. A cut with an odd count of marked nodes on a side is a handle with an odd set
// of teeth (the edges cut on their 1 - x half), and its capacity is the blossom's slack: below 1
// it is violated. The least such cut is a cut of the Gomory-Hu tree. Returns the handles (nodes
// 0..nodes-1) of the tree's odd cuts of capacity below `below`.
std::vector<std::vector<int>> OddCutHandles(int nodes, const std::vector<SupportEdge>& support,
                                            double below) {
    CapacityGraph graph{nodes + static_cast<int>(support.size()), {}};
    std::vector<char> odd(static_cast<std::size_t>(graph.nodes));
    for (std::size_t k = 0; k < support.size(); ++k) {
        const SupportEdge& e = support[k];
        const int middle = nodes + static_cast<int>(k);
        graph.edges.push_back({e.i, middle, e.x});
        graph.edges.push_back({middle, e.j, 1 - e.x});
        odd[static_cast<std::size_t>(middle)] ^= 1;
        odd[static_cast<std::size_t>(e.j)] ^= 1;
    }
    const CutTree tree(graph);
    std::vector<std::vector<int>> handles;
    for (int v = 1; v < graph.nodes; ++v) {
        if (tree.Value(v) >= below) continue;
        int marked = 0;
        std::vector<int> handle;
        for (const int u : tree.Side(v)) {
            marked += odd[static_cast<std::size_t>(u)];
            if (u < nodes) handle.push_back(u);
        }
        if (marked % 2 == 1) handles.push_back(std::move(handle));
    }
    return handles;
}

// The best blossom with this handle: each support edge crossing it is a tooth where 1 - x is
// below x, and an even count is mended by the cheapest change. Teeth of the blossom are its edges.
void AddBestBlossom(int n, const std::vector<SupportEdge>& support, std::vector<int> handle,
                    CutCollector& collector) {
    if (handle.size() < 2 || static_cast<int>(handle.size()) > n - 2) return;
    std::vector<char> in(static_cast<std::size_t>(n));
    for (const int v : handle) in[static_cast<std::size_t>(v)] = 1;
    std::vector<const SupportEdge*> teeth;
    const SupportEdge* cheapestChange = nullptr;
    for (const SupportEdge& e : support) {
        if (in[static_cast<std::size_t>(e.i)] == in[static_cast<std::size_t>(e.j)]) continue;
        if (e.x > 0.5) teeth.push_back(&e);
        if (!cheapestChange || std::fabs(2 * e.x - 1) < std::fabs(2 * cheapestChange->x - 1))
            cheapestChange = &e;
    }
    if (teeth.size() % 2 == 0) {
        if (!cheapestChange) return;
        const auto at = std::find(teeth.begin(), teeth.end(), cheapestChange);
        if (at == teeth.end())
            teeth.push_back(cheapestChange);
        else
            teeth.erase(at);
    }
    if (teeth.size() < 3) return;  // one tooth: a sum of two subtour cuts
    std::vector<std::vector<int>> sets;
    for (const SupportEdge* e : teeth) sets.push_back({e->i, e->j});
    collector.Add(CombCut(std::move(handle), std::move(sets)));
}

// Combs over the graph with every path of edges at 1 shrunk to one node: a blossom of the shrunk
// graph is a comb of the cities whose teeth are pairs of paths. Handles come from the same two
// sources as blossoms; the teeth are chosen anew for each handle, the most helpful first, pairwise
// disjoint and odd in number.
// Returns the groups merged once more: those joined by edges of 1 in all.
std::vector<std::vector<int>> AddShrunkCombs(int n, const std::vector<SupportEdge>& support,
                                             const std::vector<std::vector<int>>& paths,
                                             CutCollector& collector) {
    const int shrunkNodes = static_cast<int>(paths.size());
    std::vector<int> node(static_cast<std::size_t>(n));
    for (int p = 0; p < shrunkNodes; ++p)
        for (const int v : paths[static_cast<std::size_t>(p)])
            node[static_cast<std::size_t>(v)] = p;
    std::map<std::pair<int, int>, double> joined;
    for (const SupportEdge& e : support) {
        int a = node[static_cast<std::size_t>(e.i)], b = node[static_cast<std::size_t>(e.j)];
        if (a == b) continue;
        if (a > b) std::swap(a, b);
        joined[{a, b}] += e.x;
    }
    std::vector<SupportEdge> shrunk;
    for (const auto& [ab, x] : joined) shrunk.push_back({ab.first, ab.second, std::min(1.0, x)});

    std::vector<std::vector<int>> handles;
    for (auto& c : Components(shrunkNodes, shrunk, 1e-6, 1 - 1e-6))
        if (c.size() >= 2) handles.push_back(std::move(c));
    for (auto& handle : OddCutHandles(shrunkNodes, shrunk, 1 - 1e-6))
        if (handle.size() >= 2) handles.push_back(std::move(handle));

    for (const auto& shrunkHandle : handles) {
        std::vector<char> inHandle(static_cast<std::size_t>(shrunkNodes));
        for (const int p : shrunkHandle) inHandle[static_cast<std::size_t>(p)] = 1;
        // Each shrunk edge crossing the handle is a tooth of its two paths; it helps by
        // 2 x - 1, x being all the edges between them.
        std::vector<std::pair<double, std::pair<int, int>>> teeth;
        for (const SupportEdge& e : shrunk)
            if (inHandle[static_cast<std::size_t>(e.i)] != inHandle[static_cast<std::size_t>(e.j)])
                teeth.push_back({2 * joined[{e.i, e.j}] - 1, {e.i, e.j}});
        std::sort(teeth.begin(), teeth.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<char> used(static_cast<std::size_t>(shrunkNodes));
        std::vector<std::pair<int, int>> chosen;
        for (const auto& [help, ab] : teeth) {
            if (used[static_cast<std::size_t>(ab.first)] ||
                used[static_cast<std::size_t>(ab.second)])
                continue;
            if (help <= 0 && chosen.size() % 2 == 1) break;
            used[static_cast<std::size_t>(ab.first)] = used[static_cast<std::size_t>(ab.second)] =
                1;
            chosen.push_back(ab);
            if (help <= 0) break;  // the least harmful one, to make the count odd
        }
        if (!chosen.empty() && chosen.size() % 2 == 0) chosen.pop_back();
        if (chosen.size() < 3) continue;
        std::vector<int> handle;
        for (const int p : shrunkHandle)
            for (const int v : paths[static_cast<std::size_t>(p)]) handle.push_back(v);
        std::vector<std::vector<int>> sets;
        for (const auto& [a, b] : chosen) {
            std::vector<int> tooth = paths[static_cast<std::size_t>(a)];
            for (const int v : paths[static_cast<std::size_t>(b)]) tooth.push_back(v);
            sets.push_back(std::move(tooth));
        }
        collector.Add(CombCut(std::move(handle), std::move(sets)));
    }
    std::vector<std::vector<int>> merged;
    for (const auto& group : Components(shrunkNodes, shrunk, 1 - 1e-6)) {
        merged.emplace_back();
        for (const int p : group)
            for (const int v : paths[static_cast<std::size_t>(p)]) merged.back().push_back(v);
    }
    return merged;
}

// Shrinks the paths of edges at 1, then again whatever groups edges of 1 in all join, looking for
// combs at each level while four groups or more are left.
void AddCombs(int n, const std::vector<SupportEdge>& support, CutCollector& collector) {
    std::vector<std::vector<int>> groups = Components(n, support, 1 - 1e-6);
    std::size_t before = static_cast<std::size_t>(n);
    while (groups.size() >= 4 && groups.size() < before) {
        before = groups.size();
        groups = AddShrunkCombs(n, support, groups, collector);
    }
}

}  // namespace

std::vector<std::vector<int>> Components(int n, const std::vector<SupportEdge>& support,
                                         double atLeast, double below) {
    std::vector<int> root(static_cast<std::size_t>(n));
    std::iota(root.begin(), root.end(), 0);
    const auto find = [&root](int v) {
        while (root[static_cast<std::size_t>(v)] != v)
            v = root[static_cast<std::size_t>(v)] =
                root[static_cast<std::size_t>(root[static_cast<std::size_t>(v)])];
        return v;
    };
    for (const SupportEdge& e : support)
        if (e.x >= atLeast && e.x < below) root[static_cast<std::size_t>(find(e.i))] = find(e.j);
    std::vector<std::vector<int>> byRoot(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v) byRoot[static_cast<std::size_t>(find(v))].push_back(v);
    std::vector<std::vector<int>> components;
    for (auto& c : byRoot)
        if (!c.empty()) components.push_back(std::move(c));
    return components;
}

std::vector<TourCut> SubtourCuts(int n, const std::vector<SupportEdge>& support,
                                 double minViolation) {
    CutCollector collector(n, support, minViolation);
    const auto components = Components(n, support, 0);
    if (components.size() > 1) {
        for (const auto& c : components) collector.Add(SubtourCut(SmallerSide(n, c)));
        return collector.Take();
    }
    CapacityGraph graph{n, {}};
    for (const SupportEdge& e : support) graph.edges.push_back({e.i, e.j, e.x});
    const CutTree tree(graph);
    for (int v = 1; v < n; ++v)
        if (tree.Value(v) < 2 - minViolation)
            collector.Add(SubtourCut(SmallerSide(n, tree.Side(v))));
    return collector.Take();
}

std::vector<TourCut> TightCombCuts(int n, const std::vector<SupportEdge>& support,
                                   const std::vector<std::vector<int>>& tightSets,
                                   double minViolation) {
    CutCollector collector(n, support, minViolation);
    const auto membership = [n](const std::vector<int>& set) {
        std::vector<char> in(static_cast<std::size_t>(n));
        for (const int v : set) in[static_cast<std::size_t>(v)] = 1;
        return in;
    };
    const auto crossing = [&support](const std::vector<char>& in) {
        double x = 0;
        for (const SupportEdge& e : support)
            if (in[static_cast<std::size_t>(e.i)] != in[static_cast<std::size_t>(e.j)]) x += e.x;
        return x;
    };
    struct Tooth {
        std::vector<int> set;
        std::vector<char> in;
        double help;  // 3 less the point's crossing of it
    };
    std::vector<Tooth> teeth;
    const auto addTooth = [&](std::vector<int> set) {
        if (set.size() < 2 || static_cast<int>(set.size()) > n - 2) return;
        std::sort(set.begin(), set.end());
        auto in = membership(set);
        const double help = 3 - crossing(in);
        if (help > 0) teeth.push_back(Tooth{std::move(set), std::move(in), help});
    };
    for (const auto& set : tightSets) addTooth(set);
    for (const auto& path : Components(n, support, 1 - 1e-6)) addTooth(path);
    for (const SupportEdge& e : support)
        if (e.x > 0.5) addTooth({e.i, e.j});
    std::sort(teeth.begin(), teeth.end(), [](const Tooth& a, const Tooth& b) {
        if (a.help != b.help) return a.help > b.help;
        return a.set.size() < b.set.size();
    });

    std::vector<std::vector<int>> handles = tightSets;
    for (auto& c : Components(n, support, 1e-6, 1 - 1e-6))
        if (c.size() >= 2) handles.push_back(std::move(c));
    CapacityGraph graph{n, {}};
    for (const SupportEdge& e : support) graph.edges.push_back({e.i, e.j, e.x});
    const CutTree tree(graph);
    for (int v = 1; v < n; ++v) handles.push_back(tree.Side(v));

    for (const auto& handle : handles) {
        if (handle.size() < 2 || static_cast<int>(handle.size()) > n - 2) continue;
        const auto inHandle = membership(handle);
        const double handleCrossing = crossing(inHandle);
        std::vector<char> used(static_cast<std::size_t>(n));
        std::vector<const Tooth*> chosen;
        double help = 0;
        for (const Tooth& tooth : teeth) {
            bool inside = false, outside = false, clash = false;
            for (const int v : tooth.set) {
                (inHandle[static_cast<std::size_t>(v)] ? inside : outside) = true;
                clash = clash || used[static_cast<std::size_t>(v)];
            }
            if (!inside || !outside || clash) continue;
            for (const int v : tooth.set) used[static_cast<std::size_t>(v)] = 1;
            chosen.push_back(&tooth);
            help += tooth.help;
        }
        // An even count loses its least helpful tooth.
        if (!chosen.empty() && chosen.size() % 2 == 0) {
            help -= chosen.back()->help;
            chosen.pop_back();
        }
        if (chosen.size() < 3 || 1 - handleCrossing + help <= minViolation) continue;
        std::vector<std::vector<int>> sets;
        for (const Tooth* tooth : chosen) sets.push_back(tooth->set);
        collector.Add(CombCut(handle, std::move(sets)));
    }
    return collector.Take();
}

std::vector<TourCut> BlossomCuts(int n, const std::vector<SupportEdge>& support,
                                 double minViolation) {
    CutCollector collector(n, support, minViolation);
    for (auto& c : Components(n, support, 1e-6, 1 - 1e-6))
        if (c.size() >= 3) AddBestBlossom(n, support, SmallerSide(n, std::move(c)), collector);

    for (auto& handle : OddCutHandles(n, support, 1 - minViolation))
        AddBestBlossom(n, support, SmallerSide(n, std::move(handle)), collector);
    AddCombs(n, support, collector);
    return collector.Take();
}

}  // namespace coordinator
