/*
 * Drives a branch-and-cut proof over a linear relaxation that starts from the degree equations and
 * grows by columns and cuts. Step is the engine: it loads a subproblem when none is active, solves
 * the relaxation once, then closes the node, prices in edges, adds cuts or branches; a node that
 * needs another solve stays active for the next call. phase_ goes from Root through Nodes to Done,
 * or straight to Done. Closing by bound compares a proven bound with a level set by the incumbent,
 * so a cheaper tour changes what closes. With keepLeaves, node sequence numbers index tree_, whose
 * entries index leaves_.
 */
#include "cuts/BranchAndCut.h"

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

// n_ is read from m_ after the move, so m_ must stay declared before n_.
BranchAndCut::BranchAndCut(CostMatrix m, const CutSettings& settings)
    : m_(std::move(m)), n_(m_.Size()), settings_(settings) {
    const std::size_t all = static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_ - 1) / 2;
    globalLow_.assign(all, 0);
    globalUp_.assign(all, 1);
    edgeColumn_.assign(all, -1);
    edgeCities_.reserve(all);
    for (int i = 0; i < n_; ++i)
        for (int j = i + 1; j < n_; ++j) edgeCities_.emplace_back(i, j);
    // Starts with n_ rows and no columns: AddColumns refers to rows by city number, so the degree
    // rows must exist before the first edge goes in.
    CoinPackedMatrix matrix(true, 0, 0);
    matrix.setDimensions(n_, 0);
    // Used as both the lower and the upper row bound, which makes each city's row an equation:
    // exactly two tour edges meet there.
    const std::vector<double> two(static_cast<std::size_t>(n_), 2);
    lp_ = std::make_unique<OsiClpSolverInterface>();
    lp_->messageHandler()->setLogLevel(0);
    lp_->loadProblem(matrix, nullptr, nullptr, nullptr, two.data(), two.data());
    lp_->setIntParam(OsiMaxNumIterationHotStart, settings_.strongIterations);
    // The matrix is all small whole numbers: scaling it only costs time at each solve.
    lp_->setHintParam(OsiDoScale, false, OsiHintDo);
    // Each city's cheapest edges: an optimal tour takes nearly all its edges among them.
    std::vector<std::size_t> cheap;
    std::vector<int> others;
    for (int i = 0; i < n_; ++i) {
        others.clear();
        for (int j = 0; j < n_; ++j)
            if (j != i) others.push_back(j);
        const auto k =
            std::min<std::size_t>(static_cast<std::size_t>(settings_.nearest), others.size());
        // Equal costs are ordered by city number, so the choice of columns does not depend on how
        // the sort treats ties.
        std::partial_sort(
            others.begin(), others.begin() + static_cast<std::ptrdiff_t>(k), others.end(),
            [&](int a, int b) { return m_(i, a) != m_(i, b) ? m_(i, a) < m_(i, b) : a < b; });
        // An edge cheap for both its ends is listed twice; AddColumns skips it the second time
        // because it has a column by then.
        for (std::size_t t = 0; t < k; ++t) cheap.push_back(EdgeIndex(i, others[t]));
    }
    AddColumns(cheap);
}

// Defined here, where OsiClpSolverInterface is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
BranchAndCut::~BranchAndCut() = default;

// Takes the cities in either order, but they must differ: equal ones would make b - a - 1 wrap
// around.
std::size_t BranchAndCut::EdgeIndex(int i, int j) const {
    if (i > j) std::swap(i, j);
    const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j),
               n = static_cast<std::size_t>(n_);
    // With 5 cities, row 0 holds indices 0 to 3, and edge (1, 3) gives 1 * 5 - 1 + (3 - 1 - 1) =
    // 5, just after (1, 2) at 4.
    return a * n - a * (a + 1) / 2 + (b - a - 1);
}

double BranchAndCut::PruneLevel() const {
    // With an incumbent of 100 the level is 99.000001: a tour of whole cost that is at least this
    // much costs 100 or more. Before the first tour the level is infinite, so no finite bound
    // closes a node.
    if (m_.Integral()) return incumbentCost_ - 1 + 1e-6;  // a cheaper tour costs 1 less at least
    return incumbentCost_ - settings_.relativeTolerance * std::fabs(incumbentCost_ - m_.Floor());
}

bool BranchAndCut::OfferTour(const Cycle& cycle) {
    const Cycle started = StartAtDepot(cycle);
    if (!IsCycle(started, n_)) return false;
    const double cost = CycleCost(m_, started);
    // Ties are refused, and so is a cost that is not a number, since the comparison is negated.
    if (!(cost < incumbentCost_)) return false;
    incumbent_ = started;
    incumbentCost_ = cost;
    std::vector<std::size_t> legs;
    for (std::size_t k = 0; k < started.size(); ++k)
        legs.push_back(EdgeIndex(started[k], started[(k + 1) % started.size()]));
    // Gives the tour's edges columns, so that the relaxation can represent the incumbent.
    AddColumns(legs);
    // The lower prune level may let the root's reduced costs fix more edges. Before the root is
    // finished there are none stored; FinishRoot makes the first pass itself.
    if (phase_ == Phase::Nodes) FixByReducedCost();
    return true;
}

std::vector<Cycle> BranchAndCut::TakeFoundTours() {
    std::vector<Cycle> found;
    found.swap(found_);
    return found;
}

// While nodes are open, the weakest bound among them and the active one counts, but not less than
// the root's. After giving up without a proof the queue is empty and the root's bound is what
// remains.
double BranchAndCut::LowerBound() const {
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

// The time is checked only between steps, so the last relaxation may run past the budget. Returns
// true while work is left.
bool BranchAndCut::RunFor(double seconds) {
    const double start = ThreadSeconds();
    while (!Finished() && ThreadSeconds() - start < seconds) Step();
    return !Finished();
}

// Builds the full bounds from the global ones plus the node's fixes, not from the node loaded
// before, so nodes can be taken in any order and pick up edges fixed globally since they were
// queued.
void BranchAndCut::LoadNode(const Node& node) {
    std::vector<double> low(edges_.size()), up(edges_.size());
    for (std::size_t c = 0; c < edges_.size(); ++c) {
        low[c] = globalLow_[columnEdge_[c]];
        up[c] = globalUp_[columnEdge_[c]];
    }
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
    for (int c = 0; c < static_cast<int>(edges_.size()); ++c) {
        const auto k = static_cast<std::size_t>(c);
        if (lpLow[c] == low[k] && lpUp[c] == up[k]) continue;
        changed.push_back(c);
        // The solver expects two values for each changed column, the lower bound first.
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

std::vector<SupportEdge> BranchAndCut::Support() const {
    const double* x = lp_->getColSolution();
    std::vector<SupportEdge> support;
    for (std::size_t c = 0; c < edges_.size(); ++c)
        if (x[c] > 1e-9)
            support.push_back({edges_[c].first, edges_[c].second, std::min(1.0, x[c])});
    return support;
}

bool BranchAndCut::Step() {
    if (phase_ == Phase::Done) return false;
    const double start = ThreadSeconds();
    if (!active_) {
        if (phase_ == Phase::Root) {
            LoadNode(Node{-std::numeric_limits<double>::infinity(), 0, 0, sequence_++, {}, {}});
            // Gives the root its entry 0 in the tree; Branch adds the entries of later nodes.
            if (settings_.keepLeaves) tree_.resize(static_cast<std::size_t>(sequence_));
        } else {
            // Closed by the bound it inherited, now that the incumbent is cheaper.
            while (!open_.Empty() && Closes(open_.Top().bound)) {
                const Node node = open_.Pop();
                // The proof travels with the inherited bound, so the node gets a leaf without
                // being solved. It is null when leaves are not kept.
                if (node.proof) RecordLeaf(node, *node.proof);
            }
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
        bool priced = false;
        // Three outcomes: a ray closes the node; edges were priced in, and the node stays active
        // to be solved again; or neither, and the whole proof is given up.
        if (CloseInfeasible(priced)) {
            FinishNode();
        } else if (!priced) {
            Conclude(false);
            FinishNode();
        }
    } else {
        ClosedLeaf leaf;
        std::vector<double> reducedCosts;  // at the root: its last ones fix edges for good
        const double bound = ProvenBound(lp_->getRowPrice(), &leaf, &reducedCosts);
        // Keeps the multipliers that belong to the best bound. If the node inherited 100 and this
        // solve proves only 99.5, the bound stays 100 and so does the older proof.
        if (settings_.keepLeaves && (bound >= current_.bound || !current_.proof))
            current_.proof = std::make_shared<const ClosedLeaf>(leaf);
        current_.bound = std::max(current_.bound, bound);
        if (phase_ == Phase::Root) rootBound_ = std::max(rootBound_, bound);
        // Copied out before pricing, purging or cutting changes the relaxation.
        const std::vector<SupportEdge> support = Support();
        if (Closes(current_.bound)) {
            CloseLeaf(settings_.keepLeaves ? *current_.proof : std::move(leaf));
            FinishNode();
        } else if (PriceIn(reducedCosts) > 0) {
            // The relaxation lacked edges that would make it cheaper: its point and its bound
            // stand for the subproblem only once every edge prices out.
        } else {
            const int limit = phase_ == Phase::Root ? settings_.rootRounds : settings_.nodeRounds;
            // Cutting goes on while the bound still rises over the last few rounds.
            const int window = phase_ == Phase::Root ? 8 : 3;
            history_.push_back(bound);
            // At the root the ninth bound is the first compared, with the one 8 rounds earlier:
            // near 10000 it must have risen by more than 0.1 for cutting to go on.
            const bool gaining =
                static_cast<int>(history_.size()) <= window ||
                bound > history_[history_.size() - 1 - static_cast<std::size_t>(window)] +
                            kTailOff * std::fabs(bound);
            const bool whole =
                std::all_of(support.begin(), support.end(),
                            [](const SupportEdge& e) { return e.x >= 1 - kIntegral; });
            // The cuts the point no longer touches go every few rounds: each row left in costs
            // every solve to come.
            if (rounds_ % 10 == 9) PurgeSlackCuts();
            if (rounds_ < limit && gaining && AddCuts(support)) {
                ++rounds_;
            } else if (whole && OfferIfTour(support)) {
                // The relaxation's best point is itself a tour, so there is nothing left to split
                // in this subproblem.
                CloseLeaf(settings_.keepLeaves ? *current_.proof : std::move(leaf));
                FinishNode();
            } else if (whole && AddCuts(support)) {
                // Separate loops: nothing to branch on, and their subtour cuts always go in,
                // whatever the limits on cutting.
                ++rounds_;
            } else {
                // Must come before FinishNode, which in the Root phase would take the root as
                // closed and conclude the proof. It gets this solve's leaf, not current_.proof,
                // because the reduced costs belong to this solve's bound.
                if (phase_ == Phase::Root) FinishRoot(leaf, std::move(reducedCosts));
                if (phase_ != Phase::Done) Branch(support, current_.bound);
                FinishNode();
            }
        }
    }
    seconds_ += ThreadSeconds() - start;
    return phase_ != Phase::Done;
}

void BranchAndCut::CloseLeaf(ClosedLeaf leaf) {
    if (!settings_.keepLeaves) return;
    const double* low = lp_->getColLower();
    const double* up = lp_->getColUpper();
    for (std::size_t c = 0; c < edges_.size(); ++c) {
        // Only bounds that differ from the global ones are listed; edges fixed globally have
        // root-fix leaves of their own.
        if (up[c] == 0 && globalUp_[columnEdge_[c]] != 0) leaf.fixedToZero.push_back(edges_[c]);
        if (low[c] == 1 && globalLow_[columnEdge_[c]] != 1) leaf.fixedToOne.push_back(edges_[c]);
    }
    tree_[static_cast<std::size_t>(current_.sequence)].leaf = static_cast<long>(leaves_.size());
    leaves_.push_back(std::move(leaf));
}

// A node closed without being solved again: its edge bounds are its branching fixes.
void BranchAndCut::RecordLeaf(const Node& node, ClosedLeaf leaf) {
    if (!settings_.keepLeaves) return;
    // The stored proof was copied before any edge lists were filled in, so the node's fixes are
    // added to empty lists.
    for (const Fix& f : node.fixes)
        (f.one ? leaf.fixedToOne : leaf.fixedToZero)
            .push_back(edges_[static_cast<std::size_t>(f.column)]);
    tree_[static_cast<std::size_t>(node.sequence)].leaf = static_cast<long>(leaves_.size());
    leaves_.push_back(std::move(leaf));
}

// A whole point that no subtour cut removes is a tour.
bool BranchAndCut::OfferIfTour(const std::vector<SupportEdge>& support) {
    std::vector<std::vector<int>> next(static_cast<std::size_t>(n_));
    for (const SupportEdge& e : support) {
        if (e.x < 1 - kIntegral) return false;
        next[static_cast<std::size_t>(e.i)].push_back(e.j);
        next[static_cast<std::size_t>(e.j)].push_back(e.i);
    }
    Cycle cycle{0};
    for (int previous = -1, v = 0; static_cast<int>(cycle.size()) < n_;) {
        const auto& at = next[static_cast<std::size_t>(v)];
        if (at.size() != 2) return false;
        const int step = at[0] != previous ? at[0] : at[1];
        // Back at city 0 too early: with the loops 0-1-2 and 3-4-5 the walk returns after three of
        // the six cities.
        if (step == 0) return false;
        previous = v;
        v = step;
        cycle.push_back(v);
    }
    // A tour that does not beat the incumbent is not queued, yet the result is still true, since
    // the point is a tour and the node can be closed.
    if (OfferTour(cycle)) found_.push_back(incumbent_);
    return true;
}

void BranchAndCut::FinishRoot(const ClosedLeaf& rootLeaf, std::vector<double> reducedCosts) {
    // Both are stored before the fixing pass that reads them, and are kept because each later
    // incumbent repeats that pass.
    rootLeaf_ = rootLeaf;
    rootReduced_ = std::move(reducedCosts);
    phase_ = Phase::Nodes;
    FixByReducedCost();
}

void BranchAndCut::Branch(const std::vector<SupportEdge>& support, double bound) {
    std::vector<std::pair<double, int>> fractional;
    for (const SupportEdge& e : support)
        if (e.x < 1 - kIntegral)
            fractional.emplace_back(std::fabs(e.x - 0.5), edgeColumn_[EdgeIndex(e.i, e.j)]);
    if (fractional.empty()) return;
    std::sort(fractional.begin(), fractional.end());
    if (static_cast<int>(fractional.size()) > settings_.strongCandidates)
        fractional.resize(static_cast<std::size_t>(settings_.strongCandidates));
    const double objective = lp_->getObjValue();
    int best = fractional[0].second;
    double bestScore = -1, bestDown = objective, bestUp = objective;
    // Each trial below starts again from this solved state and is cut off after strongIterations,
    // which makes it cheap but only an estimate.
    lp_->markHotStart();
    for (const auto& [distance, column] : fractional) {
        (void)distance;
        const double low = lp_->getColLower()[column], up = lp_->getColUpper()[column];
        const auto child = [&]() {
            lp_->solveFromHotStart();
            if (lp_->isProvenPrimalInfeasible() || lp_->isDualObjectiveLimitReached())
                return std::numeric_limits<double>::infinity();
            // Fixing an edge cannot make the relaxation cheaper, so a lower value is raised to the
            // parent's.
            return std::max(objective, lp_->getObjValue());
        };
        lp_->setColUpper(column, 0);
        const double down = child();
        lp_->setColUpper(column, up);
        lp_->setColLower(column, 1);
        const double upValue = child();
        lp_->setColLower(column, low);
        // The product favours edges that raise both sides: rises of 4 and 9 score 36, while 1 and
        // 20 score 20. The floor keeps a side that does not move from wiping out the other, and
        // the cap keeps an empty side finite.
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
    if (settings_.keepLeaves) {
        BranchNode& split = tree_[static_cast<std::size_t>(current_.sequence)];
        split.split = edges_[static_cast<std::size_t>(best)];
        // These numbers must match the order of the loop below, the zero side first. With
        // sequence_ at 7 the children are 7 and 8 and the tree grows to 9 entries. The resize
        // comes last because it may move the entry that split refers to.
        split.zero = sequence_;
        split.one = sequence_ + 1;
        tree_.resize(static_cast<std::size_t>(sequence_ + 2));
    }
    for (const bool one : {false, true}) {
        // The child inherits the parent's proven bound and its proof; the trial values serve only
        // as estimates, as they prove nothing.
        Node child{bound,       one ? bestUp : bestDown, current_.depth + 1,
                   sequence_++, current_.fixes,          current_.proof};
        child.fixes.push_back(Fix{best, one});
        // A side that looked empty in its trial is still queued, so that its emptiness is proven
        // when it is solved.
        if (!std::isfinite(child.estimate)) child.estimate = std::numeric_limits<double>::max();
        open_.Push(std::move(child));
    }
}

void BranchAndCut::FinishNode() {
    // Without this, giving up through Conclude(false) would be overwritten by the Conclude(true)
    // below.
    if (phase_ == Phase::Done) return;
    ++nodes_;
    active_ = false;
    if (phase_ == Phase::Root) {
        // Closed at the root without branching.
        Conclude(true);
        return;
    }
    PurgeSlackCuts();
    if (open_.Empty()) Conclude(true);
}

void BranchAndCut::Conclude(bool proven) {
    phase_ = Phase::Done;
    proven_ = proven;
    active_ = false;
    open_.Clear();
}

}  // namespace coordinator
