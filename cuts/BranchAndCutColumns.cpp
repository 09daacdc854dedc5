// The columns of branch and cut's relaxation: the edges it holds, those priced in as their reduced
// costs turn negative, those fixed for good by the root's, and the bounds its multipliers prove
// over every edge.

#include <CoinPackedVector.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <cmath>
#include <limits>

#include "cuts/BranchAndCut.h"

namespace coordinator {

namespace {

// An edge outside the relaxation whose reduced cost is below this is priced in: above it, the
// solver's own tolerances make it noise.
constexpr double kPriceTolerance = 1e-6;

// How many of the sets (sorted) the edge (i, j) leaves: its coefficient in their cut.
int Crossings(const std::vector<std::vector<int>>& sets, int i, int j) {
    int crossings = 0;
    for (const std::vector<int>& set : sets)
        crossings += std::binary_search(set.begin(), set.end(), i) !=
                     std::binary_search(set.begin(), set.end(), j);
    return crossings;
}

}  // namespace

void BranchAndCut::AddColumns(const std::vector<std::size_t>& edges) {
    std::vector<CoinPackedVector> columns;
    std::vector<double> low, up, cost;
    for (const std::size_t e : edges) {
        if (edgeColumn_[e] >= 0) continue;
        const auto [i, j] = edgeCities_[e];
        CoinPackedVector column;
        column.insert(i, 1);
        column.insert(j, 1);
        for (std::size_t k = 0; k < rowSets_.size(); ++k)
            if (const int a = Crossings(rowSets_[k], i, j))
                column.insert(n_ + static_cast<int>(k), a);
        edgeColumn_[e] = static_cast<int>(edges_.size());
        edges_.emplace_back(i, j);
        columnEdge_.push_back(e);
        columns.push_back(std::move(column));
        low.push_back(globalLow_[e]);
        up.push_back(globalUp_[e]);
        cost.push_back(m_(i, j));
    }
    if (columns.empty()) return;
    std::vector<const CoinPackedVectorBase*> pointers;
    for (const CoinPackedVector& column : columns) pointers.push_back(&column);
    lp_->addCols(static_cast<int>(columns.size()), pointers.data(), low.data(), up.data(),
                 cost.data());
}

int BranchAndCut::PriceIn(const std::vector<double>& reducedCosts, bool all) {
    std::vector<std::pair<double, std::size_t>> entering;
    for (std::size_t e = 0; e < reducedCosts.size(); ++e)
        if (edgeColumn_[e] < 0 && globalUp_[e] > 0 && reducedCosts[e] < -kPriceTolerance)
            entering.emplace_back(reducedCosts[e], e);
    const auto most = static_cast<std::size_t>(settings_.columnsPerPricing);
    if (!all && entering.size() > most) {
        std::partial_sort(entering.begin(), entering.begin() + static_cast<std::ptrdiff_t>(most),
                          entering.end());
        entering.resize(most);
    }
    std::vector<std::size_t> edges;
    for (const auto& [d, e] : entering) edges.push_back(e);
    AddColumns(edges);
    return static_cast<int>(edges.size());
}

// An edge whose reduced cost at the root lifts the root's bound to the incumbent when the edge
// is used (or left out) is left out (or used) in every subproblem.
void BranchAndCut::FixByReducedCost() {
    if (rootReduced_.empty()) return;
    const double margin = kBoundMargin * (std::fabs(rootLeaf_.bound) + 1) * 16;
    std::vector<std::size_t> toOne;
    for (std::size_t e = 0; e < rootReduced_.size(); ++e) {
        const double d = rootReduced_[e];
        const int column = edgeColumn_[e];
        const auto [i, j] = EdgeCities(e);
        if (d > 0 && globalUp_[e] > 0 && Closes(rootLeaf_.bound + d - margin)) {
            globalUp_[e] = 0;
            if (column >= 0) lp_->setColUpper(column, 0);
            ClosedLeaf leaf = rootLeaf_;
            leaf.fixedToOne = {{i, j}};
            leaf.bound = rootLeaf_.bound + d - margin;
            leaf.rootFix = true;
            if (settings_.keepLeaves) leaves_.push_back(std::move(leaf));
        } else if (d < 0 && globalLow_[e] < 1 && Closes(rootLeaf_.bound - d - margin)) {
            globalLow_[e] = 1;
            if (column >= 0)
                lp_->setColLower(column, 1);
            else
                toOne.push_back(e);
            ClosedLeaf leaf = rootLeaf_;
            leaf.fixedToZero = {{i, j}};
            leaf.bound = rootLeaf_.bound - d - margin;
            leaf.rootFix = true;
            if (settings_.keepLeaves) leaves_.push_back(std::move(leaf));
        }
    }
    AddColumns(toOne);  // at their global bounds, used
}

// For any multipliers y (free on the degree equations, not negative on the cuts, which are all
// of the form >=), every point of the relaxation within the edge bounds costs at least
// y.b + sum over edges of min(d low, d up), d = c - y A being the reduced cost. The sum runs over
// every edge, a column or not, so the bound holds for the subproblem whatever columns the
// relaxation has: an edge without one is at its global bounds.
double BranchAndCut::ProvenBound(const double* y, ClosedLeaf* leaf,
                                 std::vector<double>* reducedCosts) const {
    const int rows = lp_->getNumRows();
    const std::size_t all = edgeCities_.size();
    // A set's multiplier counts once for each end of an edge in it, and twice less for an edge
    // with both ends in it: per city, the degree multiplier and those of the sets holding it;
    // per edge, those of the sets holding both ends.
    std::vector<long double> ends(static_cast<std::size_t>(n_)), endsSize(ends.size());
    std::vector<long double> inside(all);
    // magnitude: of every term that any sum below adds, the weights and products that make up
    // the reduced costs included.
    long double bound = 0, magnitude = 0;
    if (leaf) {
        leaf->degreeDuals.assign(static_cast<std::size_t>(n_), 0);
        leaf->cutDuals.clear();
    }
    for (int r = 0; r < rows; ++r) {
        double multiplier = y[r];
        if (r >= n_) multiplier = std::max(0.0, multiplier);
        if (multiplier == 0) continue;
        const auto k = static_cast<std::size_t>(r - n_);
        const double rhs = r < n_ ? 2.0 : cuts_[static_cast<std::size_t>(rowCut_[k])].rhs;
        if (leaf) {
            if (r < n_)
                leaf->degreeDuals[static_cast<std::size_t>(r)] = multiplier;
            else
                leaf->cutDuals.emplace_back(rowCut_[k], multiplier);
        }
        const long double y_r = multiplier;
        bound += y_r * rhs;
        magnitude += std::fabs(y_r * rhs);
        if (r < n_) {
            ends[static_cast<std::size_t>(r)] += y_r;
            endsSize[static_cast<std::size_t>(r)] += std::fabs(y_r);
            continue;
        }
        for (const std::vector<int>& set : rowSets_[k]) {
            for (std::size_t a = 0; a < set.size(); ++a) {
                ends[static_cast<std::size_t>(set[a])] += y_r;
                endsSize[static_cast<std::size_t>(set[a])] += y_r;
                for (std::size_t b = a + 1; b < set.size(); ++b)
                    inside[EdgeIndex(set[a], set[b])] += y_r;
            }
        }
    }
    const double* low = lp_->getColLower();
    const double* up = lp_->getColUpper();
    if (reducedCosts) reducedCosts->resize(all);
    for (std::size_t e = 0; e < all; ++e) {
        const auto [i, j] = edgeCities_[e];
        const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
        const long double weight = m_(i, j);
        const long double d = weight - ends[a] - ends[b] + 2 * inside[e];
        const int column = edgeColumn_[e];
        const double lo = column >= 0 ? low[column] : globalLow_[e];
        const double hi = column >= 0 ? up[column] : globalUp_[e];
        bound += d > 0 ? d * lo : d * hi;
        magnitude += std::fabs(weight) + endsSize[a] + endsSize[b] + 2 * inside[e] + std::fabs(d);
        if (reducedCosts) (*reducedCosts)[e] = static_cast<double>(d);
    }
    // No sum above has more than rows + edges + 4 terms, and each errs by at most that many
    // units of the long double's roundoff on the magnitudes it adds (the factor 1.01 covers the
    // second order); the error of a reduced cost passes once into the bound. The last step to a
    // double is rounded down.
    const long double terms = 2.0L * rows + static_cast<long double>(all) + 4;
    const long double exactAtLeast =
        bound - 1.01L * terms * std::numeric_limits<long double>::epsilon() * magnitude;
    double proven = static_cast<double>(exactAtLeast);
    if (static_cast<long double>(proven) > exactAtLeast)
        proven = std::nextafter(proven, -std::numeric_limits<double>::infinity());
    if (leaf) leaf->bound = proven;
    return proven;
}

}  // namespace coordinator
