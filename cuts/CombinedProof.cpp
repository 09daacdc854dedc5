/*
 * Hands the processor in slices to one of up to three proofs of the same matrix, and reports the
 * best of what they know. Each slice runs one proof, takes the tours it found and offers them to
 * the other before the caller can collect them. Since the proofs bound the same problem, the
 * result is read from whichever is ahead. At most one of the two cutting proofs exists: one needs
 * a symmetric matrix, the other a matrix that is not.
 */
#include "cuts/CombinedProof.h"

#include <algorithm>
#include <utility>

namespace coordinator {

// m_ is declared before tree_, so it is copied before the matrix is moved away; swapping the
// members would copy an emptied matrix.
CombinedProof::CombinedProof(CostMatrix m, double treeAloneSeconds, int mostCutCities)
    : m_(m),
      tree_(std::move(m)),
      treeAloneSeconds_(treeAloneSeconds),
      mostCutCities_(mostCutCities) {
    if (!m_.Symmetric() && m_.Size() <= kMostDirectedCutCities)
        directed_ = std::make_unique<DirectedBranchAndCut>(m_);
}

bool CombinedProof::OfferTour(const Cycle& cycle) {
    const bool better = tree_.OfferTour(cycle);
    if (cutting_) cutting_->OfferTour(cycle);
    if (directed_) directed_->OfferTour(cycle);
    return better;
}

// One proof is enough; without one, the run ends only when each existing solver has stopped.
bool CombinedProof::Finished() const {
    if (Proven()) return true;
    return tree_.Finished() && (!cutting_ || cutting_->Finished()) &&
           (!directed_ || directed_->Finished());
}

double CombinedProof::LowerBound() const {
    if (Proven()) return IncumbentCost();
    double lower = tree_.LowerBound();
    if (cutting_) lower = std::max(lower, cutting_->LowerBound());
    if (directed_) lower = std::max(lower, directed_->LowerBound());
    return std::min(lower, IncumbentCost());
}

double CombinedProof::IncumbentCost() const {
    if (directed_ && directed_->IncumbentCost() < tree_.IncumbentCost())
        return directed_->IncumbentCost();
    if (cutting_ && cutting_->IncumbentCost() < tree_.IncumbentCost())
        return cutting_->IncumbentCost();
    return tree_.IncumbentCost();
}

// Makes the same tests in the same order as IncumbentCost, so cost and cycle come from one solver;
// on a tie the tree's is used.
const Cycle& CombinedProof::Incumbent() const {
    if (directed_ && directed_->IncumbentCost() < tree_.IncumbentCost())
        return directed_->Incumbent();
    if (cutting_ && cutting_->IncumbentCost() < tree_.IncumbentCost()) return cutting_->Incumbent();
    return tree_.Incumbent();
}

std::vector<Cycle> CombinedProof::TakeFoundTours() {
    std::vector<Cycle> found;
    found.swap(found_);
    return found;
}

void CombinedProof::PassOn(std::vector<Cycle> found, OptimalityProof* toTree,
                           BranchAndCut* toCutting, DirectedBranchAndCut* toDirected) {
    for (Cycle& cycle : found) {
        if (toTree) toTree->OfferTour(cycle);
        if (toCutting) toCutting->OfferTour(cycle);
        if (toDirected) toDirected->OfferTour(cycle);
        // The move comes last because the offers above still read the cycle.
        found_.push_back(std::move(cycle));
    }
}

// The twin 1-tree proof takes turns only while it is at its root or within its time alone;
// should branch and cut give up, the 1-tree proof goes on alone.
void CombinedProof::RunDirected(double seconds) {
    // With both open and the tree still eligible, turns 0 and 2 go to the directed proof, 1 and 3
    // to the tree.
    const bool treeTurn =
        !tree_.Finished() &&
        (directed_->Finished() || !tree_.PastRoot() || tree_.Seconds() < treeAloneSeconds_) &&
        (turn_ % 2 != 0 || directed_->Finished());
    if (treeTurn) {
        tree_.RunFor(seconds);
        PassOn(tree_.TakeFoundTours(), nullptr, nullptr, directed_.get());
    } else if (!directed_->Finished()) {
        directed_->RunFor(seconds);
        PassOn(directed_->TakeFoundTours(), &tree_, nullptr);
    }
    turn_ = (turn_ + 1) % 4;
}

bool CombinedProof::RunFor(double seconds) {
    if (Finished()) return false;
    if (directed_) {
        RunDirected(seconds);
        return !Finished();
    }
    const bool treeOpen = !tree_.Finished();
    const bool cuttingOpen = cutting_ && !cutting_->Finished();
    // With 101 cities turns 1, 2 and 3 cut; with 100 only 1 and 3.
    const bool cuttingTurn = m_.Size() > kEvenTurnsCities ? turn_ % 4 != 0 : turn_ % 2 != 0;
    if (cuttingOpen && (cuttingTurn || !treeOpen)) {
        cutting_->RunFor(seconds);
        PassOn(cutting_->TakeFoundTours(), &tree_, nullptr);
    } else if (treeOpen) {
        tree_.RunFor(seconds);
        PassOn(tree_.TakeFoundTours(), nullptr, cutting_.get());
        // Checked only after a tree slice. A tree that stopped without a proof can still be
        // followed by branch and cut, which starts from the tree's incumbent.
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
