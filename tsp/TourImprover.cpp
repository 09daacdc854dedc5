#include "tsp/TourImprover.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numeric>
#include <utility>

#include "tsp/HeldKarp.h"
#include "tsp/ThreadClock.h"

namespace coordinator {

namespace {

constexpr std::size_t kOfferedCapacity = 8;
// An offered tour dearer than the current one by more than this share of its cost is not
// descended: at 1,000 cities a worker's early tours lie several times above the improver's, a
// descent from one costs as much as hundreds of kicks, and it ends percents above the current tour.
constexpr double kFarAbove = 0.05;

}  // namespace

TourImprover::TourImprover(CostMatrix m, const ImproverSettings& settings,
                           const std::vector<double>* alphas)
    : m_(std::move(m)),
      settings_(settings),
      search_(MakeTourSearch(m_, CandidateLists(m_, settings.candidates, alphas))),
      rng_(settings.seed),
      eps_(1e-9 * std::max(1.0, m_.Largest())) {}

void TourImprover::Offer(const Cycle& cycle) {
    const Cycle started = StartAtDepot(cycle);
    if (!IsCycle(started, m_.Size())) return;
    if (std::find(offered_.begin(), offered_.end(), started) != offered_.end()) return;
    const double cost = CycleCost(m_, started);
    const auto at = std::find_if(offered_.begin(), offered_.end(),
                                 [&](const Cycle& o) { return CycleCost(m_, o) > cost; });
    offered_.insert(at, started);
    if (offered_.size() > kOfferedCapacity) offered_.pop_back();
}

std::vector<Cycle> TourImprover::TakeImprovements() {
    std::vector<Cycle> taken;
    taken.swap(improvements_);
    return taken;
}

void TourImprover::RunFor(double seconds) {
    const double start = ThreadSeconds();
    while (ThreadSeconds() - start < seconds) Step(4);
}

void TourImprover::Step(int units) {
    const double start = ThreadSeconds();
    for (int k = 0; k < units; ++k) Descend();
    seconds_ += ThreadSeconds() - start;
}

void TourImprover::TakeBest() {
    best_ = search_->Tour();
    bestCost_ = CycleCost(m_, best_);
    improvements_.push_back(best_);
    sinceBetter_ = 0;
}

// The search always holds the current tour. The exact cost decides whether a descended seed
// replaces it and whether a tour is the new best; after a kick, the change the moves summed
// decides whether the kicked tour is kept: no dearer, it is, else the kick and the descent are
// taken back.
void TourImprover::Descend() {
    ++descents_;
    if (hasCurrent_ && !offered_.empty() &&
        CycleCost(m_, offered_.front()) > currentCost_ + kFarAbove * std::fabs(currentCost_))
        offered_.clear();  // cheapest first: all are as far
    if (!offered_.empty()) {
        const Cycle seed = offered_.front();
        offered_.erase(offered_.begin());
        const Cycle held = hasCurrent_ ? search_->Tour() : Cycle{};
        search_->Load(seed);
        search_->Optimise();
        const double cost = search_->Cost();
        // A seed replaces the current tour when it descends at least as low.
        if (!hasCurrent_ || cost <= currentCost_) {
            hasCurrent_ = true;
            currentCost_ = cost;
            if (cost < bestCost_) TakeBest();
        } else {
            search_->Load(held, false);
        }
        return;
    }
    if (!hasCurrent_) {
        Offer(NearestNeighbourCycle(m_));
        return;
    }
    int kicks = 1;
    bool walk = false;
    if (++sinceBetter_ > settings_.patience) {
        // Stuck in the best's basin: jump further, from the best, and walk on from there
        // whatever it costs.
        sinceBetter_ = 0;
        search_->Load(best_, false);
        kicks = settings_.bigKick;
        walk = true;
    }
    search_->Checkpoint();
    for (int k = 0; k < kicks; ++k) search_->DoubleBridge(rng_);
    search_->Optimise();
    const double change = search_->Change();
    if (walk || change < -eps_) {
        currentCost_ = search_->Cost();
        if (currentCost_ < bestCost_) TakeBest();
    } else if (change > eps_) {
        search_->Rollback();
    }
}

}  // namespace coordinator
