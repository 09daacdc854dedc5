/*
 * Bounds the cost of tours from below by giving cities penalties that push the minimum 1-tree
 * towards a tour. BoundAtTheRoot calls HeldKarpBound, which runs a SubgradientAscent; each round
 * computes a 1-tree under the current penalties, certifies its value and moves the penalties. The
 * best penalties then give the alpha values that rank edges. A matrix that is not symmetric goes
 * through its twin matrix and the results are translated back.
 */
#include "tsp/HeldKarp.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tsp/TwinMatrix.h"

namespace coordinator {

double RoundedDown(double x) { return std::nextafter(x, -std::numeric_limits<double>::infinity()); }

double CertifiedBound(const CostMatrix& m, const OneTree& tree) {
    // The step down covers the rounding of this subtraction itself. Without the allowance, an
    // exact 100 computed as 100.0000001 would be rounded up to 101 below.
    const double bound = RoundedDown(tree.value - tree.rounding);
    return m.Integral() ? std::ceil(bound) : bound;
}

SubgradientAscent::SubgradientAscent(const CostMatrix& m, const EdgeConstraints* constraints,
                                     std::vector<double> pi, double cutoff, double target,
                                     const AscentSettings& settings)
    : m_(m),
      constraints_(constraints),
      settings_(settings),
      cutoff_(cutoff),
      target_(target),
      pi_(std::move(pi)),
      lastG_(m.Size(), 0.0),
      step_(settings.initialStep) {
    if (pi_.empty()) pi_.assign(m.Size(), 0.0);
    bestPi_ = pi_;
}

SubgradientAscent::Status SubgradientAscent::Advance(int iterations) {
    const int n = m_.Size();
    // Once the status is no longer Running, further calls do nothing but return it.
    for (int k = 0; k < iterations && status_ == Status::Running; ++k) {
        ComputeOneTree(m_, pi_, constraints_, tree_);
        ++iterations_;
        if (!tree_.feasible) {
            status_ = Status::Infeasible;
            break;
        }
        const double bound = CertifiedBound(m_, tree_);
        // Progress is judged on the raw value: on whole numbers 99.2 and 99.6 both certify as 100,
        // and the gain would be missed.
        if (tree_.value > bestValue_) {
            bestValue_ = tree_.value;
            bestPi_ = pi_;
            bestTree_ = tree_;
            sinceBetter_ = 0;
        } else if (++sinceBetter_ >= settings_.patience) {
            // With the default settings the factor falls from 2 below 0.001 after eleven halvings.
            step_ /= 2;
            sinceBetter_ = 0;
        }
        if (bound > bestBound_) bestBound_ = bound;
        // Must come before the step: when every degree is 2, norm is 0 and the division below
        // would fail. The tree is kept even if its value is no record, because callers read the
        // tour from BestTree.
        if (tree_.IsTour()) {
            bestPi_ = pi_;
            bestTree_ = tree_;
            status_ = Status::Tour;
            break;
        }
        if (bestBound_ >= cutoff_) {
            status_ = Status::AboveCutoff;
            break;
        }
        if (step_ < settings_.finalStep || iterations_ >= settings_.maxIterations) {
            status_ = Status::Converged;
            break;
        }
        double norm = 0;
        for (int v = 0; v < n; ++v) {
            // A city with three edges gives 1 and a leaf gives -1, so penalties rise where there
            // are too many edges and fall where there are too few.
            const double g = tree_.degree[v] - 2;
            norm += g * g;
        }
        // Polyak's step towards the target, with a little of the last direction kept: it damps
        // the zig-zag between cities that take and give up an edge in turn.
        // The least step is measured on what tours cost above the least any tour can cost, so
        // that a constant added to every weight changes no step.
        const double gap =
            std::max(target_ - tree_.value, 1e-6 * std::fabs(target_ - m_.Floor()) + 1e-9);
        // The value can pass target_; the least gap keeps the step positive even then. With a
        // factor of 2, a gap of 100 and a norm of 4, t is 50.
        const double t = step_ * gap / norm;
        for (int v = 0; v < n; ++v) {
            // lastG_ keeps the plain direction, not the mixture, so only one earlier round counts.
            // A city going from degree 1 to 3 moves by 0.7 - 0.3 = 0.4 times t.
            const double g = 0.7 * (tree_.degree[v] - 2) + 0.3 * lastG_[v];
            lastG_[v] = tree_.degree[v] - 2;
            pi_[v] += t * g;
        }
    }
    return status_;
}

void SubgradientAscent::Retarget(double cutoff, double target) {
    cutoff_ = cutoff;
    target_ = target;
    // A lower cutoff may already be reached by the bound in hand. A finished ascent keeps its
    // status and is not started again.
    if (status_ == Status::Running && bestBound_ >= cutoff_) status_ = Status::AboveCutoff;
}

// The tree must be computed under the same pi that Alphas gets.
std::vector<double> AlphaValues(const CostMatrix& m, const std::vector<double>& pi) {
    OneTree tree;
    ComputeOneTree(m, pi, nullptr, tree);
    return Alphas(m, pi, tree);
}

int StartLineIterations(int n, double work) {
    // Computed in double, so n * n cannot overflow an int. With 2e8, 1,000 cities get 200 rounds,
    // and 400 cities would get 1,250 but are held to 1,000.
    const double iterations = work / (static_cast<double>(n) * n);
    return static_cast<int>(std::clamp(iterations, 20.0, 1000.0));
}

RootBound BoundAtTheRoot(const CostMatrix& m, double work) {
    AscentSettings settings;
    if (m.Symmetric()) {
        settings.maxIterations =
            std::min(settings.maxIterations, StartLineIterations(m.Size(), work));
        const HeldKarpResult root =
            HeldKarpBound(m, std::numeric_limits<double>::infinity(), settings);
        return {root.bound, AlphaValues(m, root.pi), root.iterations};
    }
    const TwinMatrix twins(m);
    const CostMatrix& working = twins.Twins();
    settings.maxIterations =
        std::min(settings.maxIterations, StartLineIterations(working.Size(), work));
    const HeldKarpResult root =
        HeldKarpBound(working, std::numeric_limits<double>::infinity(), settings);
    // Offset brings the bound back to the costs of m, and OfLegs turns the alphas of the larger
    // working matrix into those of m's legs.
    return {root.bound + twins.Offset(), twins.OfLegs(AlphaValues(working, root.pi)),
            root.iterations};
}

Cycle NearestNeighbourCycle(const CostMatrix& m) {
    const int n = m.Size();
    std::vector<char> visited(n, 0);
    Cycle cycle{0};
    visited[0] = 1;
    for (int k = 1; k < n; ++k) {
        const int from = cycle.back();
        int best = -1;
        // City 0 is visited already, and on a tie the lowest number wins. With k below n some city
        // is still unvisited, so best is never -1 afterwards.
        for (int v = 1; v < n; ++v)
            if (!visited[v] && (best < 0 || m(from, v) < m(from, best))) best = v;
        visited[best] = 1;
        cycle.push_back(best);
    }
    return cycle;
}

HeldKarpResult HeldKarpBound(const CostMatrix& m, double upperBound,
                             const AscentSettings& settings) {
    // The step length needs a finite target, or the first step would make the penalties infinite.
    if (!std::isfinite(upperBound)) upperBound = CycleCost(m, NearestNeighbourCycle(m));
    // With an infinite cutoff a finite bound never stops the ascent; it ends at a tour, by
    // convergence or at the iteration limit.
    SubgradientAscent ascent(m, nullptr, {}, std::numeric_limits<double>::infinity(), upperBound,
                             settings);
    ascent.Advance(settings.maxIterations);
    HeldKarpResult result;
    result.bound = ascent.Bound();
    result.pi = ascent.BestPi();
    result.tour = ascent.GetStatus() == SubgradientAscent::Status::Tour;
    if (result.tour) result.cycle = ascent.BestTree().AsCycle();
    result.iterations = ascent.Iterations();
    return result;
}

}  // namespace coordinator
