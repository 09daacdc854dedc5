#include "tsp/OptimalityProof.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include "tsp/LocalSearch.h"
#include "tsp/ThreadClock.h"
#include "tsp/TourImprover.h"

namespace coordinator {

namespace {

// Kicks for a first tour of an asymmetric matrix: some 20 ms, and on ftv47 the optimum.
constexpr int kFirstTourDescents = 1000;

}  // namespace

// Nearest neighbour, then 2-opt and Or-opt: the subproblems' steps aim at the incumbent, and one
// far above the optimum makes them overshoot. On a matrix that is not symmetric one descent stops
// far higher (ftv47: 9 % above the optimum), so the improver kicks it on for a while.
Cycle OptimalityProof::FirstTour() const {
    if (twins_) {
        TourImprover improver(given_);
        improver.Offer(NearestNeighbourCycle(given_));
        improver.Step(kFirstTourDescents);
        return improver.Best();
    }
    LocalSearch search(given_, CandidateLists(given_, 8));
    search.Load(NearestNeighbourCycle(given_));
    search.Optimise();
    return search.Tour();
}

bool OptimalityProof::Later::operator()(const Node& a, const Node& b) const {
    if (a.bound != b.bound) return a.bound > b.bound;
    if (a.depth != b.depth) return a.depth < b.depth;  // among equals, dive
    return a.sequence < b.sequence;
}

namespace {

std::optional<TwinMatrix> TwinsUnlessSymmetric(const CostMatrix& m) {
    if (m.Symmetric()) return std::nullopt;
    return TwinMatrix(m);
}

}  // namespace

OptimalityProof::OptimalityProof(CostMatrix m, const ProofSettings& settings)
    : given_(std::move(m)),
      twins_(TwinsUnlessSymmetric(given_)),
      m_(twins_ ? twins_->Twins() : given_),
      settings_(settings),
      base_(m_.Size()) {}

OptimalityProof::~OptimalityProof() = default;

// On whole weights a bound must reach the incumbent itself. Otherwise it comes within the
// tolerance of what the incumbent costs above the least any tour can cost: a constant added to
// every weight, or the bonds of twins, change nothing.
double OptimalityProof::PruneLevel() const {
    if (m_.Integral()) return workingCost_;
    return workingCost_ - settings_.relativeTolerance * std::fabs(workingCost_ - m_.Floor());
}

bool OptimalityProof::OfferTour(const Cycle& cycle) {
    const Cycle started = StartAtDepot(cycle);
    if (!IsCycle(started, given_.Size())) return false;
    const Cycle working = Working(started);
    const double cost = CycleCost(m_, working);
    if (!(cost < workingCost_)) return false;
    working_ = working;
    workingCost_ = cost;
    incumbent_ = started;
    incumbentCost_ = CycleCost(given_, started);
    if (phase_ == Phase::Nodes) EliminateEdges();
    if (ascent_ && phase_ != Phase::Done) ascent_->Retarget(PruneLevel(), workingCost_);
    return true;
}

void OptimalityProof::OfferFound(const Cycle& cycle) {
    if (OfferTour(cycle)) found_.push_back(incumbent_);
}

void OptimalityProof::OfferTree(const OneTree& tree) {
    const Cycle given = Given(tree.AsCycle());
    if (!given.empty()) OfferFound(given);
}

std::vector<Cycle> OptimalityProof::TakeFoundTours() {
    std::vector<Cycle> found;
    found.swap(found_);
    return found;
}

double OptimalityProof::LowerBound() const {
    if (proven_) return incumbentCost_;
    double lower = rootBound_;
    if (phase_ == Phase::Root && ascent_) lower = ascent_->Bound();
    if (phase_ == Phase::Nodes) {
        double open = workingCost_;
        if (!open_.empty()) open = std::min(open, open_.top().bound);
        if (ascent_) open = std::min(open, current_.bound);
        lower = std::max(lower, open);
    }
    return std::min(lower + Offset(), incumbentCost_);
}

bool OptimalityProof::RunFor(double seconds) {
    // Eight 1-trees between looks at the clock at 48 cities (of the matrix given, whether or not
    // it is bounded as twins), fewer as they grow (each is n^2 work), one past 96 cities: at 1,002
    // cities eight would make a slice of 30 ms.
    const double n = given_.Size();
    const int units = static_cast<int>(std::clamp(8 * 48.0 * 48.0 / (n * n), 1.0, 8.0));
    const double start = ThreadSeconds();
    while (!Finished() && ThreadSeconds() - start < seconds) Step(units);
    return !Finished();
}

bool OptimalityProof::Step(int units) {
    if (phase_ == Phase::Done) return false;
    const double start = ThreadSeconds();
    while (units > 0 && phase_ != Phase::Done) {
        if (!ascent_) {
            if (phase_ == Phase::Root) {
                if (incumbent_.empty()) OfferFound(FirstTour());
                ascent_ = std::make_unique<SubgradientAscent>(
                    m_, nullptr, std::vector<double>{}, PruneLevel(), workingCost_, settings_.root);
            } else if (!StartNextNode()) {
                break;
            }
        }
        const int before = ascent_->Iterations();
        const SubgradientAscent::Status status = ascent_->Advance(std::min(units, 8));
        units -= std::max(1, ascent_->Iterations() - before);
        if (status == SubgradientAscent::Status::Running) continue;
        if (phase_ == Phase::Root) {
            FinishRoot();
        } else {
            units -= m_.Size() / 8;  // branching probes a few 1-trees
            FinishNode();
        }
    }
    seconds_ += ThreadSeconds() - start;
    return phase_ != Phase::Done;
}

void OptimalityProof::FinishRoot() {
    const std::unique_ptr<SubgradientAscent> ascent = std::move(ascent_);
    rootBound_ = ascent->Bound();
    rootPi_ = ascent->BestPi();
    const SubgradientAscent::Status status = ascent->GetStatus();
    if (status == SubgradientAscent::Status::Tour) {
        OfferTree(ascent->BestTree());
        if (ClosesAsTour(ascent->BestTree())) {
            Conclude();
            return;
        }
    }
    if (status == SubgradientAscent::Status::AboveCutoff) {
        Conclude();
        return;
    }
    const OneTree& tree = ascent->BestTree();
    rootAlpha_ = Alphas(m_, rootPi_, tree);
    rootValueLow_ = RoundedDown(tree.value - tree.rounding);
    rootEdgeRounding_ = tree.edgeRounding;
    phase_ = Phase::Nodes;
    EliminateEdges();
    if (phase_ == Phase::Done) return;
    open_.push(Node{rootBound_, 0, sequence_++, {}, rootPi_});
}

// An edge whose alpha lifts the root's bound to the incumbent is in no cheaper tour: every
// subproblem may leave it out.
void OptimalityProof::EliminateEdges() {
    const int n = m_.Size();
    for (int i = 0; i < n && base_.Feasible(); ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (base_.State(i, j) != EdgeState::Free) continue;
            // The cheapest 1-tree that holds the edge costs the root's plus its alpha.
            double bound =
                RoundedDown(RoundedDown(rootValueLow_ + rootAlpha_[i * n + j]) - rootEdgeRounding_);
            if (m_.Integral()) bound = std::ceil(bound);
            if (Closes(bound) && !base_.Exclude(i, j)) break;
        }
    }
    if (!base_.Feasible()) Conclude();
}

bool OptimalityProof::StartNextNode() {
    while (!open_.empty()) {
        current_ = open_.top();
        open_.pop();
        if (Closes(current_.bound)) continue;
        constraints_ = std::make_unique<EdgeConstraints>(base_);
        for (const Decision& d : current_.decisions) {
            if (d.state == EdgeState::Forced)
                constraints_->Force(d.i, d.j);
            else
                constraints_->Exclude(d.i, d.j);
            if (!constraints_->Feasible()) break;
        }
        if (!constraints_->Feasible()) continue;
        ascent_ = std::make_unique<SubgradientAscent>(m_, constraints_.get(), current_.pi,
                                                      PruneLevel(), workingCost_,
                                                      twins_ ? settings_.twinNode : settings_.node);
        return true;
    }
    Conclude();
    return false;
}

void OptimalityProof::FinishNode() {
    ++nodes_;
    const std::unique_ptr<SubgradientAscent> ascent = std::move(ascent_);
    switch (ascent->GetStatus()) {
        case SubgradientAscent::Status::Tour:
            OfferTree(ascent->BestTree());
            if (!ClosesAsTour(ascent->BestTree())) Branch(current_, *ascent);
            break;
        case SubgradientAscent::Status::Converged:
            Branch(current_, *ascent);
            break;
        default:  // above the incumbent, or no tour at all
            break;
    }
    if (open_.empty()) Conclude();
}

// Three ways at a city v of more than two tree edges, over two of its free tree edges e1, e2:
// without e1; with e1 but without e2; with both (v's other edges then go). With one edge at v
// already forced, two ways: without e1, with e1.
//
// A 1-tree that is a tour may come here too, when the rounding of its bound kept it from closing
// the subproblem: the split then runs at a city of two tree edges, at least one of them free.
void OptimalityProof::Branch(const Node& node, const SubgradientAscent& ascent) {
    const OneTree& tree = ascent.BestTree();
    const int n = m_.Size();
    std::vector<char> hasFree(n, 0);
    for (const auto& [a, b] : tree.Edges())
        if (constraints_->State(a, b) == EdgeState::Free) hasFree[a] = hasFree[b] = 1;
    int v = -1;
    for (int u = 1; u < n; ++u)
        if (hasFree[u] && (v < 0 || tree.degree[u] > tree.degree[v])) v = u;
    // Every tree edge forced: the subproblem holds that one tour, offered already.
    if (v < 0) return;
    std::vector<int> free;
    for (const auto& [a, b] : tree.Edges()) {
        if (a != v && b != v) continue;
        const int other = a == v ? b : a;
        if (constraints_->State(v, other) == EdgeState::Free) free.push_back(other);
    }
    // Leave out first the edge whose loss lifts the 1-tree most: that child closes soonest.
    std::vector<std::pair<double, int>> lift;
    OneTree probe;
    for (const int u : free) {
        EdgeConstraints without(*constraints_);
        double bound = std::numeric_limits<double>::infinity();
        if (without.Exclude(v, u)) {
            ComputeOneTree(m_, ascent.BestPi(), &without, probe);
            if (probe.feasible) bound = CertifiedBound(m_, probe);
        }
        lift.emplace_back(bound, u);
    }
    std::sort(lift.begin(), lift.end(), [](const auto& x, const auto& y) {
        return x.first > y.first || (x.first == y.first && x.second < y.second);
    });
    const double bound = std::max(node.bound, ascent.Bound());
    const auto push = [&](std::vector<Decision> decisions, double childBound) {
        if (Closes(childBound)) return;
        open_.push(
            Node{childBound, node.depth + 1, sequence_++, std::move(decisions), ascent.BestPi()});
    };
    const auto with = [&](std::initializer_list<Decision> added) {
        std::vector<Decision> decisions = node.decisions;
        decisions.insert(decisions.end(), added);
        return decisions;
    };
    const auto edge = [v](int u, EdgeState state) {
        return Decision{static_cast<std::int16_t>(v), static_cast<std::int16_t>(u), state};
    };
    const int e1 = lift[0].second;
    push(with({edge(e1, EdgeState::Excluded)}), std::max(bound, lift[0].first));
    bool forcedAtV = false;
    for (int u = 0; u < n; ++u)
        if (u != v && constraints_->State(v, u) == EdgeState::Forced) forcedAtV = true;
    if (forcedAtV || lift.size() < 2) {
        push(with({edge(e1, EdgeState::Forced)}), bound);
        return;
    }
    const int e2 = lift[1].second;
    push(with({edge(e1, EdgeState::Forced), edge(e2, EdgeState::Excluded)}), bound);
    push(with({edge(e1, EdgeState::Forced), edge(e2, EdgeState::Forced)}), bound);
}

// A 1-tree that is a tour bounds its subproblem by its own cost, less what rounding may have
// hidden: only a bound that still reaches the incumbent closes the subproblem.
bool OptimalityProof::ClosesAsTour(const OneTree& tree) const {
    return Closes(CertifiedBound(m_, tree));
}

void OptimalityProof::Conclude() {
    phase_ = Phase::Done;
    proven_ = true;
    ascent_.reset();
    constraints_.reset();
    while (!open_.empty()) open_.pop();
}

}  // namespace coordinator
