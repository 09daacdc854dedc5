#include "cuts/CombinedProof.h"

#include <algorithm>
#include <utility>

namespace coordinator {

CombinedProof::CombinedProof(CostMatrix m, double treeAloneSeconds, int mostCutCities)
    : m_(m),
      tree_(std::move(m)),
      treeAloneSeconds_(treeAloneSeconds),
      mostCutCities_(mostCutCities) {}

bool CombinedProof::OfferTour(const Cycle& cycle) {
    const bool better = tree_.OfferTour(cycle);
    if (cutting_) cutting_->OfferTour(cycle);
    return better;
}

bool CombinedProof::Finished() const {
    if (Proven()) return true;
    return tree_.Finished() && (!cutting_ || cutting_->Finished());
}

double CombinedProof::LowerBound() const {
    if (Proven()) return IncumbentCost();
    double lower = tree_.LowerBound();
    if (cutting_) lower = std::max(lower, cutting_->LowerBound());
    return std::min(lower, IncumbentCost());
}

double CombinedProof::IncumbentCost() const {
    if (cutting_ && cutting_->IncumbentCost() < tree_.IncumbentCost())
        return cutting_->IncumbentCost();
    return tree_.IncumbentCost();
}

const Cycle& CombinedProof::Incumbent() const {
    if (cutting_ && cutting_->IncumbentCost() < tree_.IncumbentCost()) return cutting_->Incumbent();
    return tree_.Incumbent();
}

std::vector<Cycle> CombinedProof::TakeFoundTours() {
    std::vector<Cycle> found;
    found.swap(found_);
    return found;
}

void CombinedProof::PassOn(std::vector<Cycle> found, OptimalityProof* toTree,
                           BranchAndCut* toCutting) {
    for (Cycle& cycle : found) {
        if (toTree) toTree->OfferTour(cycle);
        if (toCutting) toCutting->OfferTour(cycle);
        found_.push_back(std::move(cycle));
    }
}

bool CombinedProof::RunFor(double seconds) {
    if (Finished()) return false;
    const bool treeOpen = !tree_.Finished();
    const bool cuttingOpen = cutting_ && !cutting_->Finished();
    const bool cuttingTurn = m_.Size() > kEvenTurnsCities ? turn_ % 4 != 0 : turn_ % 2 != 0;
    if (cuttingOpen && (cuttingTurn || !treeOpen)) {
        cutting_->RunFor(seconds);
        PassOn(cutting_->TakeFoundTours(), &tree_, nullptr);
    } else if (treeOpen) {
        tree_.RunFor(seconds);
        PassOn(tree_.TakeFoundTours(), nullptr, cutting_.get());
        if (!cutting_ && tree_.PastRoot() && tree_.Seconds() >= treeAloneSeconds_ &&
            !tree_.Proven() && m_.Symmetric() && m_.Size() <= mostCutCities_) {
            cutting_ = std::make_unique<BranchAndCut>(m_);
            cutting_->OfferTour(tree_.Incumbent());
        }
    }
    turn_ = (turn_ + 1) % 4;
    return !Finished();
}

}  // namespace coordinator
