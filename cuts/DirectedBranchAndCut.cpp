#include "cuts/DirectedBranchAndCut.h"

#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <cmath>

#include "tsp/ThreadClock.h"

namespace coordinator {

namespace {

constexpr double kIntegral = 1e-7;  // a value this near 0 or 1 counts as whole
constexpr double kTailOff = 1e-5;   // relative gain of a round below which cutting stops

}  // namespace

DirectedBranchAndCut::DirectedBranchAndCut(CostMatrix m, const DirectedCutSettings& settings)
    : m_(std::move(m)), n_(m_.Size()), settings_(settings) {
    // Rows 0..n-1: each city is left once; rows n..2n-1: each city is entered once.
    CoinPackedMatrix matrix(true, 0, 0);
    matrix.setDimensions(2 * n_, 0);
    std::vector<double> cost;
    for (int i = 0; i < n_; ++i)
        for (int j = 0; j < n_; ++j) {
            if (i == j) continue;
            legs_.emplace_back(i, j);
            const int rows[2] = {i, n_ + j};
            const double ones[2] = {1, 1};
            matrix.appendCol(2, rows, ones);
            cost.push_back(m_(i, j));
        }
    const std::size_t columns = legs_.size();
    globalLow_.assign(columns, 0);
    globalUp_.assign(columns, 1);
    const std::vector<double> one(static_cast<std::size_t>(2 * n_), 1);
    lp_ = std::make_unique<OsiClpSolverInterface>();
    lp_->messageHandler()->setLogLevel(0);
    lp_->loadProblem(matrix, globalLow_.data(), globalUp_.data(), cost.data(), one.data(),
                     one.data());
    lp_->setIntParam(OsiMaxNumIterationHotStart, settings_.strongIterations);
    // The matrix is all small whole numbers: scaling it only costs time at each solve.
    lp_->setHintParam(OsiDoScale, false, OsiHintDo);
}

DirectedBranchAndCut::~DirectedBranchAndCut() = default;

// Columns run row by row, each row without its diagonal.
int DirectedBranchAndCut::Column(int from, int to) const {
    return from * (n_ - 1) + (to < from ? to : to - 1);
}

double DirectedBranchAndCut::PruneLevel() const {
    if (m_.Integral()) return incumbentCost_ - 1 + 1e-6;  // a cheaper tour costs 1 less at least
    return incumbentCost_ - settings_.relativeTolerance * std::fabs(incumbentCost_ - m_.Floor());
}

bool DirectedBranchAndCut::OfferTour(const Cycle& cycle) {
    const Cycle started = StartAtDepot(cycle);
    if (!IsCycle(started, n_)) return false;
    const double cost = CycleCost(m_, started);
    if (!(cost < incumbentCost_)) return false;
    incumbent_ = started;
    incumbentCost_ = cost;
    if (phase_ == Phase::Nodes) FixByReducedCost();
    return true;
}

std::vector<Cycle> DirectedBranchAndCut::TakeFoundTours() {
    std::vector<Cycle> found;
    found.swap(found_);
    return found;
}

double DirectedBranchAndCut::LowerBound() const {
    if (proven_) return incumbentCost_;
    double lower = rootBound_;
    if (phase_ == Phase::Nodes) {
        double open = incumbentCost_;
        open = std::min(open, open_.LowestBound(open));
        if (active_) open = std::min(open, current_.bound);
        lower = std::max(lower, open);
    }
    // Tours of whole weights cost whole numbers.
    if (m_.Integral()) lower = std::ceil(lower);
    return std::min(lower, incumbentCost_);
}

bool DirectedBranchAndCut::RunFor(double seconds) {
    const double start = ThreadSeconds();
    while (!Finished() && ThreadSeconds() - start < seconds) Step();
    return !Finished();
}

void DirectedBranchAndCut::LoadNode(const Node& node) {
    std::vector<double> low = globalLow_, up = globalUp_;
    for (const Fix& f : node.fixes) {
        if (f.one)
            low[static_cast<std::size_t>(f.column)] = 1;
        else
            up[static_cast<std::size_t>(f.column)] = 0;
    }
    // Only the bounds that change: each change costs the solver some bookkeeping.
    const double* lpLow = lp_->getColLower();
    const double* lpUp = lp_->getColUpper();
    std::vector<int> changed;
    std::vector<double> pairs;
    for (int c = 0; c < static_cast<int>(legs_.size()); ++c) {
        const auto k = static_cast<std::size_t>(c);
        if (lpLow[c] == low[k] && lpUp[c] == up[k]) continue;
        changed.push_back(c);
        pairs.push_back(low[k]);
        pairs.push_back(up[k]);
    }
    if (!changed.empty())
        lp_->setColSetBounds(changed.data(), changed.data() + changed.size(), pairs.data());
    current_ = node;
    active_ = true;
    rounds_ = 0;
    history_.clear();
}

std::vector<SupportEdge> DirectedBranchAndCut::Legs() const {
    const double* x = lp_->getColSolution();
    std::vector<SupportEdge> legs;
    for (std::size_t c = 0; c < legs_.size(); ++c)
        if (x[c] > 1e-9) legs.push_back({legs_[c].first, legs_[c].second, std::min(1.0, x[c])});
    return legs;
}

std::vector<SupportEdge> DirectedBranchAndCut::Undirected(
    const std::vector<SupportEdge>& legs) const {
    std::vector<double> both(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), 0);
    for (const SupportEdge& e : legs)
        both[static_cast<std::size_t>(std::min(e.i, e.j) * n_ + std::max(e.i, e.j))] += e.x;
    std::vector<SupportEdge> edges;
    for (int i = 0; i < n_; ++i)
        for (int j = i + 1; j < n_; ++j) {
            const double x = both[static_cast<std::size_t>(i * n_ + j)];
            if (x > 1e-9) edges.push_back({i, j, x});
        }
    return edges;
}

bool DirectedBranchAndCut::Step() {
    if (phase_ == Phase::Done) return false;
    const double start = ThreadSeconds();
    if (!active_) {
        if (phase_ == Phase::Root) {
            LoadNode(Node{-std::numeric_limits<double>::infinity(), 0, 0, sequence_++, {}});
        } else {
            // Closed by the bound it inherited, now that the incumbent is cheaper.
            while (!open_.Empty() && Closes(open_.Top().bound)) open_.Pop();
            if (open_.Empty()) {
                Conclude(true);
                seconds_ += ThreadSeconds() - start;
                return false;
            }
            LoadNode(open_.Pop());
        }
    }
    ++relaxations_;
    if (relaxations_ == 1)
        lp_->initialSolve();
    else
        lp_->resolve();
    if (lp_->isProvenPrimalInfeasible()) {
        // Dropping a subproblem the solver calls empty without a ray that proves it would make
        // the proof rest on the solver's tolerances: branch and cut gives up instead.
        if (!CloseInfeasible()) Conclude(false);
        FinishNode();
    } else {
        std::vector<double> reducedCosts;  // at the root: its last ones fix legs for good
        const double bound =
            ProvenBound(lp_->getRowPrice(), phase_ == Phase::Root ? &reducedCosts : nullptr);
        if (relaxations_ == 1) assignmentBound_ = bound;
        current_.bound = std::max(current_.bound, bound);
        if (phase_ == Phase::Root) rootBound_ = std::max(rootBound_, bound);
        const std::vector<SupportEdge> legs = Legs();
        if (Closes(current_.bound)) {
            FinishNode();
        } else {
            const int limit = phase_ == Phase::Root ? settings_.rootRounds : settings_.nodeRounds;
            // Cutting goes on while the bound still rises over the last few rounds.
            const int window = phase_ == Phase::Root ? 8 : 3;
            history_.push_back(bound);
            const bool gaining =
                static_cast<int>(history_.size()) <= window ||
                bound > history_[history_.size() - 1 - static_cast<std::size_t>(window)] +
                            kTailOff * std::fabs(bound);
            const bool whole = std::all_of(legs.begin(), legs.end(), [](const SupportEdge& e) {
                return e.x >= 1 - kIntegral;
            });
            if (rounds_ < limit && gaining && AddCuts(legs)) {
                ++rounds_;
            } else if (whole && OfferIfTour(legs)) {
                // The subproblem's best is this tour, now the incumbent or dearer: its bound
                // closes it, unless the solver's multipliers are too coarse to say so.
                if (Closes(current_.bound))
                    FinishNode();
                else
                    Conclude(false);
            } else if (whole && AddCuts(legs)) {
                // Separate cycles: nothing to branch on, and their subtour cuts always go in,
                // whatever the limits on cutting.
                ++rounds_;
            } else if (whole) {
                // Separate cycles that no cut was found for: only a fault of the solver's point
                // comes here, and nothing may be concluded from it.
                Conclude(false);
            } else {
                if (phase_ == Phase::Root) FinishRoot(std::move(reducedCosts));
                if (phase_ != Phase::Done) Branch(legs, current_.bound);
                FinishNode();
            }
        }
    }
    seconds_ += ThreadSeconds() - start;
    return phase_ != Phase::Done;
}

// A whole point that no subtour cut removes is a tour: each city's one leg out leads on.
bool DirectedBranchAndCut::OfferIfTour(const std::vector<SupportEdge>& legs) {
    std::vector<int> next(static_cast<std::size_t>(n_), -1);
    for (const SupportEdge& e : legs) {
        if (e.x < 1 - kIntegral || next[static_cast<std::size_t>(e.i)] >= 0) return false;
        next[static_cast<std::size_t>(e.i)] = e.j;
    }
    Cycle cycle{0};
    for (int v = next[0]; v > 0 && static_cast<int>(cycle.size()) < n_;
         v = next[static_cast<std::size_t>(v)])
        cycle.push_back(v);
    if (static_cast<int>(cycle.size()) != n_ || next[static_cast<std::size_t>(cycle.back())] != 0)
        return false;
    if (OfferTour(cycle)) found_.push_back(incumbent_);
    return true;
}

void DirectedBranchAndCut::FinishRoot(std::vector<double> reducedCosts) {
    // The reduced costs go with the last relaxation's own bound, which may be below the best
    // round's: fixing rests on that one.
    rootFixBound_ = history_.back();
    rootReduced_ = std::move(reducedCosts);
    phase_ = Phase::Nodes;
    FixByReducedCost();
}

// A leg whose reduced cost at the root lifts the root's bound to the incumbent when it is taken
// (or left out) is left out (or taken) in every subproblem.
void DirectedBranchAndCut::FixByReducedCost() {
    if (rootReduced_.empty()) return;
    const double margin = kBoundMargin * (std::fabs(rootFixBound_) + 1) * 16;
    for (std::size_t c = 0; c < legs_.size(); ++c) {
        const double d = rootReduced_[c];
        if (d > 0 && globalUp_[c] > 0 && globalLow_[c] == 0 && Closes(rootFixBound_ + d - margin)) {
            globalUp_[c] = 0;
            lp_->setColUpper(static_cast<int>(c), 0);
        } else if (d < 0 && globalLow_[c] < 1 && globalUp_[c] == 1 &&
                   Closes(rootFixBound_ - d - margin)) {
            globalLow_[c] = 1;
            lp_->setColLower(static_cast<int>(c), 1);
        }
    }
}

void DirectedBranchAndCut::Branch(const std::vector<SupportEdge>& legs, double bound) {
    std::vector<std::pair<double, int>> fractional;
    for (const SupportEdge& e : legs)
        if (e.x < 1 - kIntegral) fractional.emplace_back(std::fabs(e.x - 0.5), Column(e.i, e.j));
    if (fractional.empty()) return;
    std::sort(fractional.begin(), fractional.end());
    const int candidates = n_ >= 100 ? settings_.strongCandidatesLarge : settings_.strongCandidates;
    if (static_cast<int>(fractional.size()) > candidates)
        fractional.resize(static_cast<std::size_t>(candidates));
    const double objective = lp_->getObjValue();
    int best = fractional[0].second;
    double bestScore = -1, bestDown = objective, bestUp = objective;
    lp_->markHotStart();
    for (const auto& [distance, column] : fractional) {
        (void)distance;
        const double low = lp_->getColLower()[column], up = lp_->getColUpper()[column];
        const auto child = [&]() {
            lp_->solveFromHotStart();
            if (lp_->isProvenPrimalInfeasible() || lp_->isDualObjectiveLimitReached())
                return std::numeric_limits<double>::infinity();
            return std::max(objective, lp_->getObjValue());
        };
        lp_->setColUpper(column, 0);
        const double down = child();
        lp_->setColUpper(column, up);
        lp_->setColLower(column, 1);
        const double upValue = child();
        lp_->setColLower(column, low);
        const double score = std::max(std::min(down, 1e30) - objective, 1e-6) *
                             std::max(std::min(upValue, 1e30) - objective, 1e-6);
        if (score > bestScore) {
            bestScore = score;
            best = column;
            bestDown = down;
            bestUp = upValue;
        }
    }
    lp_->unmarkHotStart();
    for (const bool one : {false, true}) {
        Node child{bound, one ? bestUp : bestDown, current_.depth + 1, sequence_++, current_.fixes};
        child.fixes.push_back(Fix{best, one});
        if (!std::isfinite(child.estimate)) child.estimate = std::numeric_limits<double>::max();
        open_.Push(std::move(child));
    }
}

void DirectedBranchAndCut::FinishNode() {
    if (phase_ == Phase::Done) return;
    ++nodes_;
    active_ = false;
    if (phase_ == Phase::Root) {
        // Closed at the root without branching.
        Conclude(true);
        return;
    }
    if (nodes_ % 50 == 1) PurgeSlackCuts();  // the root's cuts first
    if (open_.Empty()) Conclude(true);
}

void DirectedBranchAndCut::Conclude(bool proven) {
    phase_ = Phase::Done;
    proven_ = proven;
    active_ = false;
    open_.Clear();
}

}  // namespace coordinator
