// The relaxation of directed branch and cut: the rows its cuts add and its slack ones leave, and
// the bounds its multipliers prove.

#include <CoinPackedVector.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <cmath>
#include <limits>

#include "cuts/DirectedBranchAndCut.h"
#include "cuts/Separation.h"

namespace coordinator {

namespace {

constexpr double kMinViolation = 1e-4;  // cuts violated by less do not move the relaxation

}  // namespace

// For any multipliers y (free on the degree equations, not negative on the cuts, which are all
// of the form >=), every point of the relaxation within the legs' bounds costs at least
// y.b + sum over legs of min(d low, d up), d = c - y A being the reduced cost.
double DirectedBranchAndCut::ProvenBound(const double* y, std::vector<double>* reducedCosts) const {
    const int rows = lp_->getNumRows();
    std::vector<long double> reduced(legs_.size());
    for (std::size_t c = 0; c < legs_.size(); ++c) reduced[c] = m_(legs_[c].first, legs_[c].second);
    // magnitude: of every term that any sum below adds, the weights and products that make up
    // the reduced costs included.
    long double bound = 0, magnitude = 0;
    for (int r = 0; r < rows; ++r) {
        double multiplier = y[r];
        if (r >= 2 * n_) multiplier = std::max(0.0, multiplier);
        if (multiplier == 0) continue;
        const double rhs =
            r < 2 * n_
                ? 1.0
                : cuts_[static_cast<std::size_t>(rowCut_[static_cast<std::size_t>(r - 2 * n_)])]
                      .rhs;
        bound += static_cast<long double>(multiplier) * rhs;
        magnitude += std::fabs(static_cast<long double>(multiplier) * rhs);
        if (r < 2 * n_) {
            // Leaving city r, or entering city r - n.
            const int city = r < n_ ? r : r - n_;
            for (int v = 0; v < n_; ++v) {
                if (v == city) continue;
                const int column = r < n_ ? Column(city, v) : Column(v, city);
                reduced[static_cast<std::size_t>(column)] -= multiplier;
            }
            magnitude += (n_ - 1) * std::fabs(static_cast<long double>(multiplier));
        } else {
            for (const auto& [column, coefficient] :
                 rowEntries_[static_cast<std::size_t>(r - 2 * n_)]) {
                const long double term = static_cast<long double>(multiplier) * coefficient;
                reduced[static_cast<std::size_t>(column)] -= term;
                magnitude += std::fabs(term);
            }
        }
    }
    const double* low = lp_->getColLower();
    const double* up = lp_->getColUpper();
    for (std::size_t c = 0; c < legs_.size(); ++c) {
        const long double d = reduced[c];
        bound += d > 0 ? d * low[c] : d * up[c];
        magnitude +=
            std::fabs(d) + std::fabs(static_cast<long double>(m_(legs_[c].first, legs_[c].second)));
    }
    // No sum above has more than rows + columns + 2 terms, and each errs by at most that many
    // units of the long double's roundoff on the magnitudes it adds (the factor 1.01 covers the
    // second order); the error of a reduced cost passes once into the bound. The last step to a
    // double is rounded down.
    const long double terms = 2.0L * rows + static_cast<long double>(legs_.size()) + 4;
    const long double exactAtLeast =
        bound - 1.01L * terms * std::numeric_limits<long double>::epsilon() * magnitude;
    double proven = static_cast<double>(exactAtLeast);
    if (static_cast<long double>(proven) > exactAtLeast)
        proven = std::nextafter(proven, -std::numeric_limits<double>::infinity());
    if (reducedCosts) reducedCosts->assign(reduced.begin(), reduced.end());
    return proven;
}

// The relaxation of the subproblem is empty: a ray of the dual, scaled until its bound passes
// the incumbent, closes it like any leaf.
bool DirectedBranchAndCut::CloseInfeasible() {
    std::vector<double*> rays = lp_->getDualRays(1, false);
    bool closed = false;
    if (!rays.empty() && rays[0]) {
        const int rows = lp_->getNumRows();
        for (const double sign : {1.0, -1.0}) {
            std::vector<double> y(static_cast<std::size_t>(rows));
            for (double scale = 1; scale < 1e12 && !closed; scale *= 16) {
                for (int r = 0; r < rows; ++r)
                    y[static_cast<std::size_t>(r)] = sign * scale * rays[0][r];
                const double bound = ProvenBound(y.data());
                closed = Closes(bound) && std::isfinite(bound);
            }
            if (closed) break;
        }
    }
    for (double* ray : rays) delete[] ray;
    return closed;
}

// Cuts of the tours read without direction, over the legs taken either way: a subtour cut
// x(delta(S)) >= 2 says, with the degree equations, that S is left at least once. A pair of
// cities that trade places (a leg each way, together above 1) is cut first and alone: the
// separation of the symmetric problem expects no edge above 1.
bool DirectedBranchAndCut::AddCuts(const std::vector<SupportEdge>& legs) {
    std::vector<SupportEdge> support = Undirected(legs);
    std::vector<TourCut> found;
    for (const SupportEdge& e : support)
        if (e.x > 1 + kMinViolation / 2) found.push_back(SubtourCut({e.i, e.j}));
    if (found.empty()) {
        for (SupportEdge& e : support) e.x = std::min(1.0, e.x);
        found = SubtourCuts(n_, support, kMinViolation);
    }
    if (found.empty()) {
        if (settings_.blossoms) found = BlossomCuts(n_, support, kMinViolation);
    }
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
        std::vector<std::pair<int, int>> entries;
        for (std::size_t c = 0; c < legs_.size(); ++c) {
            const int coefficient = cut.Coefficient(legs_[c].first, legs_[c].second, in);
            if (coefficient == 0) continue;
            row.insert(static_cast<int>(c), coefficient);
            entries.emplace_back(static_cast<int>(c), coefficient);
        }
        lp_->addRow(row, cut.rhs, COIN_DBL_MAX);
        rowEntries_.push_back(std::move(entries));
        rowCut_.push_back(static_cast<int>(cuts_.size()));
        cuts_.push_back(std::move(cut));
    }
    return true;
}

void DirectedBranchAndCut::PurgeSlackCuts() {
    const int rows = lp_->getNumRows();
    if (rows - 2 * n_ < settings_.rowsBeforePurge) return;
    const double* activity = lp_->getRowActivity();
    const double* lower = lp_->getRowLower();
    std::vector<int> drop;
    std::vector<int> kept;
    std::vector<std::vector<std::pair<int, int>>> keptEntries;
    for (int r = 2 * n_; r < rows; ++r) {
        const auto k = static_cast<std::size_t>(r - 2 * n_);
        if (activity[r] > lower[r] + 1e-3) {
            drop.push_back(r);
        } else {
            kept.push_back(rowCut_[k]);
            keptEntries.push_back(std::move(rowEntries_[k]));
        }
    }
    if (drop.empty()) return;
    lp_->deleteRows(static_cast<int>(drop.size()), drop.data());
    rowCut_ = std::move(kept);
    rowEntries_ = std::move(keptEntries);
}

}  // namespace coordinator
