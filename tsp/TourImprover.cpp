#include "tsp/TourImprover.h"

#include <algorithm>
#include <ctime>
#include <numeric>
#include <utility>

#include "tsp/HeldKarp.h"
#include "tsp/ThreadClock.h"

namespace coordinator {

namespace {

constexpr std::size_t kOfferedCapacity = 8;

}  // namespace

TourImprover::TourImprover(CostMatrix m, const ImproverSettings& settings,
                           const std::vector<double>* alphas)
    : m_(std::move(m)),
      settings_(settings),
      search_(MakeTourSearch(m_, CandidateLists(m_, settings.candidates, alphas))),
      rng_(settings.seed) {}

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

// The exact cost decides: a tour is the new current one when no dearer, the new best when cheaper.
void TourImprover::Consider(const Cycle& tour) {
    const double cost = CycleCost(m_, tour);
    if (cost < bestCost_) {
        best_ = tour;
        bestCost_ = cost;
        improvements_.push_back(tour);
        sinceBetter_ = 0;
    }
    if (cost <= currentCost_ || currentCost_ == std::numeric_limits<double>::infinity()) {
        current_ = tour;
        currentCost_ = cost;
    }
}

void TourImprover::Descend() {
    ++descents_;
    if (!offered_.empty()) {
        const Cycle seed = offered_.front();
        offered_.erase(offered_.begin());
        search_->Load(seed);
        search_->Optimise();
        const Cycle tour = search_->Tour();
        const double cost = CycleCost(m_, tour);
        // A seed replaces the current tour when it descends at least as low.
        if (cost <= currentCost_ || current_.empty()) {
            currentCost_ = std::numeric_limits<double>::infinity();
        }
        Consider(tour);
        return;
    }
    if (current_.empty()) {
        Offer(NearestNeighbourCycle(m_));
        return;
    }
    int kicks = 1;
    if (++sinceBetter_ > settings_.patience) {
        // Stuck in the best's basin: jump further, from the best, and walk on from there
        // whatever it costs.
        sinceBetter_ = 0;
        current_ = best_;
        currentCost_ = std::numeric_limits<double>::infinity();
        kicks = settings_.bigKick;
    }
    search_->Load(current_, false);
    for (int k = 0; k < kicks; ++k) search_->DoubleBridge(rng_);
    search_->Optimise();
    Consider(search_->Tour());
}

}  // namespace coordinator
