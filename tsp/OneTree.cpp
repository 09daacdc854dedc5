#include "tsp/OneTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace coordinator {

EdgeConstraints::EdgeConstraints(int n)
    : n_(n),
      s_(static_cast<std::size_t>(n * n), EdgeState::Free),
      forced_(n, 0),
      allowed_(n, n - 1),
      mate_(static_cast<std::size_t>(2 * n), -1) {}

bool EdgeConstraints::Force(int i, int j) { return Apply({i, j, EdgeState::Forced}); }

bool EdgeConstraints::Exclude(int i, int j) { return Apply({i, j, EdgeState::Excluded}); }

bool EdgeConstraints::Apply(Change change) {
    pending_.assign(1, change);
    while (feasible_ && !pending_.empty()) {
        const Change c = pending_.back();
        pending_.pop_back();
        const EdgeState now = State(c.i, c.j);
        if (now == c.state) continue;
        if (now != EdgeState::Free || c.i == c.j) {
            feasible_ = false;
            break;
        }
        Set(c.i, c.j, c.state);
        if (c.state == EdgeState::Forced) CheckSubtour(c.i, c.j);
        Check(c.i);
        Check(c.j);
    }
    pending_.clear();
    return feasible_;
}

void EdgeConstraints::Set(int i, int j, EdgeState state) {
    s_[static_cast<std::size_t>(i * n_ + j)] = state;
    s_[static_cast<std::size_t>(j * n_ + i)] = state;
    if (state == EdgeState::Excluded) {
        --allowed_[i];
        --allowed_[j];
        return;
    }
    ++forcedCount_;
    for (const auto& [a, b] : {std::pair{i, j}, std::pair{j, i}}) {
        if (forced_[a] < 2) mate_[2 * a + forced_[a]] = b;
        ++forced_[a];
    }
}

// A city with two forced edges can have no other; a city with two edges left must use both.
void EdgeConstraints::Check(int v) {
    if (forced_[v] > 2 || allowed_[v] < 2) {
        feasible_ = false;
        return;
    }
    if (forced_[v] == 2 && allowed_[v] > 2) {
        for (int u = 0; u < n_; ++u)
            if (u != v && State(v, u) == EdgeState::Free)
                pending_.push_back({v, u, EdgeState::Excluded});
    } else if (allowed_[v] == 2 && forced_[v] < 2) {
        for (int u = 0; u < n_; ++u)
            if (u != v && State(v, u) == EdgeState::Free)
                pending_.push_back({v, u, EdgeState::Forced});
    }
}

// The forced edges form paths. The new edge (i, j) joined two of them into one: if that closed a
// cycle it must hold every city; otherwise the edge joining the path's ends would close a cycle
// too short, unless the path already holds every city.
void EdgeConstraints::CheckSubtour(int i, int j) {
    if (forced_[i] > 2 || forced_[j] > 2) return;  // Check reports it
    int length = 1;
    const auto walk = [&](int from, int previous) {
        while (true) {
            int next = mate_[2 * from] == previous ? mate_[2 * from + 1] : mate_[2 * from];
            if (forced_[from] < 2) return from;
            if (next == i || next == j) return -1;  // back round to the new edge: a cycle
            ++length;
            previous = from;
            from = next;
            if (length > n_) return -1;
        }
    };
    const int endJ = walk(j, i);
    if (endJ < 0) {
        if (length + 1 < n_) feasible_ = false;
        return;
    }
    const int endI = walk(i, j);
    ++length;  // cities on the path: edges + 1
    if (endI < 0) return;
    if (length == 2) return;  // the new edge alone: its ends are joined already
    if (length < n_)
        pending_.push_back({endI, endJ, EdgeState::Excluded});
    else
        pending_.push_back({endI, endJ, EdgeState::Forced});
}

bool OneTree::IsTour() const {
    if (!feasible) return false;
    return std::all_of(degree.begin(), degree.end(), [](int d) { return d == 2; });
}

std::vector<std::pair<int, int>> OneTree::Edges() const {
    std::vector<std::pair<int, int>> edges{{0, depotA}, {0, depotB}};
    for (std::size_t v = 1; v < parent.size(); ++v)
        if (parent[v] >= 0) edges.emplace_back(parent[v], static_cast<int>(v));
    return edges;
}

Cycle OneTree::AsCycle() const {
    const int n = static_cast<int>(degree.size());
    std::vector<int> adjacent(static_cast<std::size_t>(2 * n), -1);
    const auto link = [&](int a, int b) {
        adjacent[2 * a + (adjacent[2 * a] < 0 ? 0 : 1)] = b;
        adjacent[2 * b + (adjacent[2 * b] < 0 ? 0 : 1)] = a;
    };
    for (const auto& [a, b] : Edges()) link(a, b);
    Cycle cycle{0};
    int previous = 0, city = adjacent[0];
    while (city != 0 && static_cast<int>(cycle.size()) < n) {
        cycle.push_back(city);
        const int next =
            adjacent[2 * city] == previous ? adjacent[2 * city + 1] : adjacent[2 * city];
        previous = city;
        city = next;
    }
    return cycle;
}

void ComputeOneTree(const CostMatrix& m, const std::vector<double>& pi,
                    const EdgeConstraints* constraints, OneTree& tree) {
    const int n = m.Size();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Prim's keys compare by class first, forced before free before excluded, then by weight: the
    // forced edges all join (they form paths), excluded ones only when nothing else connects.
    const auto klass = [constraints](int a, int b) {
        return constraints == nullptr ? 1
                                      : 1 - (constraints->State(a, b) == EdgeState::Forced) +
                                            (constraints->State(a, b) == EdgeState::Excluded);
    };
    thread_local std::vector<double> key;
    thread_local std::vector<int> keyClass;
    thread_local std::vector<int> rest;  // cities not yet in the tree
    key.assign(n, kInf);
    keyClass.assign(n, constraints == nullptr ? 1 : 3);
    rest.clear();
    for (int v = 2; v < n; ++v) rest.push_back(v);
    tree.parent.assign(n, -1);
    tree.order.clear();
    tree.degree.assign(n, 0);
    tree.feasible = true;
    int u = 1;
    tree.order.push_back(1);
    while (!rest.empty()) {
        const double pu = pi[u];
        const double* row = m.Row(u);
        const int count = static_cast<int>(rest.size());
        int bestAt = 0;
        if (constraints == nullptr) {
            for (int r = 0; r < count; ++r) {
                const int v = rest[r];
                const double c = row[v] + pu + pi[v];
                if (c < key[v]) {
                    key[v] = c;
                    tree.parent[v] = u;
                }
                if (key[v] < key[rest[bestAt]]) bestAt = r;
            }
        } else {
            for (int r = 0; r < count; ++r) {
                const int v = rest[r];
                const double c = row[v] + pu + pi[v];
                const int k = klass(u, v);
                if (k < keyClass[v] || (k == keyClass[v] && c < key[v])) {
                    key[v] = c;
                    keyClass[v] = k;
                    tree.parent[v] = u;
                }
                const int b = rest[bestAt];
                if (keyClass[v] < keyClass[b] || (keyClass[v] == keyClass[b] && key[v] < key[b]))
                    bestAt = r;
            }
        }
        u = rest[bestAt];
        rest[bestAt] = rest.back();
        rest.pop_back();
        tree.order.push_back(u);
        if (keyClass[u] == 2) tree.feasible = false;
    }
    // The two edges at city 0.
    int a = -1, b = -1;
    const auto better = [&](int x, int y) {
        if (y < 0) return true;
        const int kx = klass(0, x), ky = klass(0, y);
        return kx < ky || (kx == ky && m(0, x) + pi[x] < m(0, y) + pi[y]);
    };
    for (int v = 1; v < n; ++v) {
        if (better(v, a)) {
            b = a;
            a = v;
        } else if (better(v, b)) {
            b = v;
        }
    }
    if (klass(0, a) == 2 || klass(0, b) == 2) tree.feasible = false;
    tree.depotA = a;
    tree.depotB = b;
    // The weights and the penalty terms are summed apart: on whole weights (Integral) the first
    // sum is exact, and only the second, of small terms, rounds.
    double weights = 0, weightsSize = 0, penalties = 0, penaltiesSize = 0;
    int forcedUsed = 0;
    for (const auto& [x, y] : tree.Edges()) {
        ++tree.degree[x];
        ++tree.degree[y];
        weights += m(x, y);
        weightsSize += std::fabs(m(x, y));
        if (klass(x, y) == 0) ++forcedUsed;
    }
    if (constraints != nullptr && forcedUsed != constraints->ForcedCount()) tree.feasible = false;
    double largestPi = 0;
    for (int v = 0; v < n; ++v) {
        const double term = pi[v] * (tree.degree[v] - 2);
        penalties += term;
        penaltiesSize += std::fabs(term);
        largestPi = std::max(largestPi, std::fabs(pi[v]));
    }
    tree.value = weights + penalties;
    tree.magnitude = weightsSize + penaltiesSize;
    // kUnit (u) is the unit roundoff. A sum of k terms, each maybe a rounded product, errs by at
    // most (k + 1) u times the sum of their magnitudes (to first order; the factor 1.01 covers the
    // rest), and the last addition by u times the value. An edge weight under pi,
    // w + pi[a] + pi[b], errs by at most 2 u (W + 2 P), W the largest weight and P the largest
    // penalty; Prim's method on such weights joins at each of its n - 1 steps an edge at most
    // twice that dearer than the cheapest across the same cut, and exchanging edges one step at
    // a time bounds the whole tree's excess by n times that.
    constexpr double kUnit = 0x1p-53;
    const double edge = m.Largest() + 2 * largestPi;
    const double sums = (m.Integral() ? 0 : (n + 1) * kUnit * weightsSize) +
                        (n + 1) * kUnit * penaltiesSize + kUnit * std::fabs(tree.value);
    tree.edgeRounding = 1.01 * 6 * kUnit * edge;
    tree.rounding = 1.01 * (sums + 4 * n * kUnit * edge);
}

std::vector<double> Alphas(const CostMatrix& m, const std::vector<double>& pi,
                           const OneTree& tree) {
    const int n = m.Size();
    const auto c = [&](int i, int j) { return m(i, j) + pi[i] + pi[j]; };
    std::vector<double> alpha(static_cast<std::size_t>(n * n), 0.0);
    // beta[i][j]: the dearest edge on the tree path between i and j. Taking the cities in the
    // order they joined, the path from a city to any earlier one runs through its parent.
    std::vector<double> beta(static_cast<std::size_t>(n * n),
                             -std::numeric_limits<double>::infinity());
    for (std::size_t k = 1; k < tree.order.size(); ++k) {
        const int i = tree.order[k], p = tree.parent[i];
        const double edge = c(i, p);
        for (std::size_t l = 0; l < k; ++l) {
            const int j = tree.order[l];
            const double b = j == p ? edge : std::max(edge, beta[p * n + j]);
            beta[i * n + j] = beta[j * n + i] = b;
        }
    }
    const double dearerDepotEdge = std::max(c(0, tree.depotA), c(0, tree.depotB));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i == j) continue;
            double a;
            if (i == 0 || j == 0) {
                const int v = i + j;
                a = v == tree.depotA || v == tree.depotB ? 0 : c(i, j) - dearerDepotEdge;
            } else {
                a = tree.parent[i] == j || tree.parent[j] == i ? 0 : c(i, j) - beta[i * n + j];
            }
            alpha[i * n + j] = std::max(0.0, a);
        }
    }
    return alpha;
}

}  // namespace coordinator
