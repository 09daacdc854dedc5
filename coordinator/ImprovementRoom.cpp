/*
 * Divides one thread's time between a proof of optimality and a tour improver, in short slices.
 * The constructor computes a first lower bound and creates whichever of the two the settings
 * allow. Tours offered from outside feed them, a call of Slice runs at most one of them, and what
 * it finds collects in made_ until TakeTours empties it. Nothing here locks, so calls must not
 * overlap.
 */
#include "coordinator/ImprovementRoom.h"

#include <algorithm>
#include <chrono>

#include "coordinator/InstalledMatrix.h"
#include "tsp/HeldKarp.h"
#include "tsp/ThreadClock.h"

namespace coordinator {

ImprovementRoom::ImprovementRoom(std::shared_ptr<const CostMatrix> m,
                                 const ImprovementSettings& settings)
    : m_(std::move(m)), settings_(settings) {
    RootBound root = BoundAtTheRoot(*m_);
    heldKarp_ = root.bound;
    if (settings_.proveSeconds > 0) proof_ = std::make_unique<CombinedProof>(*m_);
    if (settings_.improve) {
        // The improver is given the address of alphas_, so the values are moved in before it is
        // built; the member is declared ahead of improver_ and so is destroyed after it.
        alphas_ = std::move(root.alphas);
        improver_ = std::make_unique<TourImprover>(*m_, ImproverSettings{}, &alphas_);
    }
}

double ImprovementRoom::LowerBound() const {
    if (!proof_) return heldKarp_;
    if (proof_->Proven()) return proof_->IncumbentCost();
    return std::max(heldKarp_, proof_->LowerBound());
}

std::optional<double> ImprovementRoom::Optimum() const {
    if (!Proven()) return std::nullopt;
    return proof_->IncumbentCost();
}

bool ImprovementRoom::Proving() const {
    return proof_ && !proof_->Finished() && proof_->Seconds() < settings_.proveSeconds;
}

void ImprovementRoom::OfferSearchTour(const wxArrayInt& order) {
    if (!improver_ || !offered_.insert(TourHash(order)).second) return;
    improver_->Offer(CycleFromOrder(order));
    seeded_ = true;
}

void ImprovementRoom::OfferBest(const wxArrayInt& order) {
    if (proof_ && !proof_->Finished()) proof_->OfferTour(CycleFromOrder(order));
}

bool ImprovementRoom::HasWork() const { return !Proven() && (Proving() || ImproverHasWork()); }

double ImprovementRoom::Slice(bool proofOnly) {
    const auto begin = std::chrono::steady_clock::now();
    // Above mostTurnCities the proof gets the slice while its processor time is within its share.
    // With a share of 0.125 and 7 s spent by the improver, it may run at 1 s (1 <= 0.125 * 8) but
    // not at 2 s (2 > 1.125). At the start both are 0, so it goes first.
    const bool proofTurn =
        m_->Size() <= settings_.mostTurnCities
            ? proofTurn_
            : proofSpent_ <= settings_.proofShareAtScale * (proofSpent_ + improverSpent_);
    const double processor = ThreadSeconds();
    // The turn is a preference: an unseeded improver leaves its slices to the proof, and a proof
    // out of budget leaves its own to the improver.
    const bool proofNow = Proving() && (proofOnly || proofTurn || !ImproverHasWork());
    if (proofNow) {
        proof_->RunFor(kSliceSeconds);
        std::vector<Cycle> found = proof_->TakeFoundTours();
        // Without improvement the proof only measures the workers' search: its tours stay out.
        if (settings_.improve) {
            for (const Cycle& cycle : found) {
                MadeTour made;
                made.tour.order = OrderFromCycle(cycle);
                made.tour.cost = TourCost(made.tour.order);
                made.origin = Origin::Proof;
                made_.push_back(std::move(made));
            }
        }
    } else if (ImproverHasWork()) {
        improver_->RunFor(kSliceSeconds);
        for (const Cycle& cycle : improver_->TakeImprovements()) {
            MadeTour made;
            made.tour.order = OrderFromCycle(cycle);
            made.tour.cost = TourCost(made.tour.order);
            made_.push_back(std::move(made));
        }
    }
    proofTurn_ = !proofTurn_;
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    spent_ += spent;
    (proofNow ? proofSpent_ : improverSpent_) += ThreadSeconds() - processor;
    return spent;
}

std::vector<MadeTour> ImprovementRoom::TakeTours() {
    std::vector<MadeTour> taken;
    taken.swap(made_);
    return taken;
}

}  // namespace coordinator
