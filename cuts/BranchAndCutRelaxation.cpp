// The relaxation of branch and cut: the rows its cuts add and its slack ones leave, and the bounds
// its multipliers prove.

#include <CoinPackedVector.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <cmath>
#include <limits>

#include "cuts/BranchAndCut.h"
#include "cuts/Separation.h"

namespace coordinator {

namespace {

constexpr double kMinViolation = 1e-4;  // cuts violated by less do not move the relaxation

}  // namespace

// The relaxation of the subproblem is empty: a ray of the dual, scaled until its bound passes
// the incumbent, closes it like any leaf.
bool BranchAndCut::CloseInfeasible(bool& priced) {
    priced = false;
    std::vector<double*> rays = lp_->getDualRays(1, false);
    bool closed = false;
    if (!rays.empty() && rays[0]) {
        const int rows = lp_->getNumRows();
        for (const double sign : {1.0, -1.0}) {
            std::vector<double> y(static_cast<std::size_t>(rows));
            for (double scale = 1; scale < 1e12 && !closed; scale *= 16) {
                for (int r = 0; r < rows; ++r)
                    y[static_cast<std::size_t>(r)] = sign * scale * rays[0][r];
                ClosedLeaf leaf;
                if (Closes(ProvenBound(y.data(), &leaf)) && std::isfinite(leaf.bound)) {
                    CloseLeaf(std::move(leaf));
                    closed = true;
                }
            }
            if (closed) break;
        }
    }
    if (!closed && !rays.empty() && rays[0]) {
        // The ray may prove only the relaxation's columns empty: the edges it prices below 0
        // (either way round) are those that could make the subproblem feasible.
        const int rows = lp_->getNumRows();
        std::vector<double> y(static_cast<std::size_t>(rows)), reduced;
        for (const double sign : {1.0, -1.0}) {
            for (int r = 0; r < rows; ++r) y[static_cast<std::size_t>(r)] = sign * 1e9 * rays[0][r];
            ProvenBound(y.data(), nullptr, &reduced);
            priced = PriceIn(reduced, true) > 0 || priced;
        }
    }
    for (double* ray : rays) delete[] ray;
    return closed;
}

// The set or the rest of the cities, whichever is smaller, sorted: the same edges leave both.
std::vector<int> BranchAndCut::SmallerSide(const std::vector<int>& set) const {
    std::vector<int> side = set;
    if (2 * side.size() > static_cast<std::size_t>(n_)) {
        std::vector<char> in(static_cast<std::size_t>(n_));
        for (const int v : set) in[static_cast<std::size_t>(v)] = 1;
        side.clear();
        for (int v = 0; v < n_; ++v)
            if (!in[static_cast<std::size_t>(v)]) side.push_back(v);
    }
    std::sort(side.begin(), side.end());
    return side;
}

bool BranchAndCut::AddCuts(const std::vector<SupportEdge>& support) {
    std::vector<TourCut> found = SubtourCuts(n_, support, kMinViolation);
    if (found.empty()) found = BlossomCuts(n_, support, kMinViolation);
    if (found.empty()) found = TightCombCuts(n_, support, TightSets(), kMinViolation);
    if (found.empty()) return false;
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t k = 0; k < found.size(); ++k)
        order.emplace_back(-found[k].Violation(support, n_), k);
    std::sort(order.begin(), order.end());
    if (static_cast<int>(order.size()) > settings_.cutsPerRound)
        order.resize(static_cast<std::size_t>(settings_.cutsPerRound));
    for (const auto& [violation, k] : order) {
        (void)violation;
        TourCut& cut = found[k];
        const auto in = cut.Membership(n_);
        CoinPackedVector row;
        for (std::size_t c = 0; c < edges_.size(); ++c) {
            const int coefficient = cut.Coefficient(edges_[c].first, edges_[c].second, in);
            if (coefficient != 0) row.insert(static_cast<int>(c), coefficient);
        }
        lp_->addRow(row, cut.rhs, COIN_DBL_MAX);
        std::vector<std::vector<int>> sets;
        for (const std::vector<int>& set : cut.sets) sets.push_back(SmallerSide(set));
        rowSets_.push_back(std::move(sets));
        rowCut_.push_back(static_cast<int>(cuts_.size()));
        cuts_.push_back(std::move(cut));
    }
    return true;
}

// The sets of the subtour cuts in the relaxation that the point crosses exactly twice.
std::vector<std::vector<int>> BranchAndCut::TightSets() const {
    const double* activity = lp_->getRowActivity();
    std::vector<std::vector<int>> sets;
    for (int r = n_; r < lp_->getNumRows(); ++r) {
        const TourCut& cut =
            cuts_[static_cast<std::size_t>(rowCut_[static_cast<std::size_t>(r - n_)])];
        if (cut.sets.size() == 1 && activity[r] < cut.rhs + 1e-6) sets.push_back(cut.sets[0]);
    }
    return sets;
}

void BranchAndCut::PurgeSlackCuts() {
    const int rows = lp_->getNumRows();
    if (rows - n_ < settings_.rowsBeforePurge) return;
    const double* activity = lp_->getRowActivity();
    const double* lower = lp_->getRowLower();
    std::vector<int> drop;
    std::vector<int> kept;
    std::vector<std::vector<std::vector<int>>> keptSets;
    for (int r = n_; r < rows; ++r) {
        const auto k = static_cast<std::size_t>(r - n_);
        if (activity[r] > lower[r] + 1e-3) {
            drop.push_back(r);
        } else {
            kept.push_back(rowCut_[k]);
            keptSets.push_back(std::move(rowSets_[k]));
        }
    }
    if (drop.empty()) return;
    lp_->deleteRows(static_cast<int>(drop.size()), drop.data());
    rowCut_ = std::move(kept);
    rowSets_ = std::move(keptSets);
}

}  // namespace coordinator
