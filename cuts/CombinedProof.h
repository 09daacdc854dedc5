#pragma once

#include <memory>
#include <vector>

#include "cuts/BranchAndCut.h"
#include "cuts/DirectedBranchAndCut.h"
#include "tsp/CostMatrix.h"
#include "tsp/OptimalityProof.h"

namespace coordinator {

// The proof of optimality the run uses: the 1-tree branch and bound first, which closes most
// instances at or near its root in milliseconds; once it is past its root without closing after
// some 50 ms, branch and cut on the linear relaxation beside it, in turns (three of four for
// branch and cut past kEvenTurnsCities cities), on a symmetric matrix
// of at most kMostCutCities cities (its cuts lift the bound where the 1-tree bound is weak).
// Whichever closes first proves; the bound is the higher of the two. Tours either finds go to the
// other. On a matrix that is not symmetric, of at most kMostDirectedCutCities cities, directed
// branch and cut runs from the start instead, beside the 1-tree proof of the twins while that
// is at its root or within its time alone (it brings the first tour, and closes the easiest
// instances at once); then alone, the twin 1-tree bound being far the weaker there.
class CombinedProof {
public:
    // Processor seconds the 1-tree proof runs alone, by default: most instances close within them
    // (at or just past its root), and setting up branch and cut would only delay them.
    static constexpr double kTreeAloneSeconds = 0.05;

    // Past this many cities the 1-tree proof rarely closes where branch and cut does not, and
    // branch and cut takes three turns of every four; up to it, every other turn.
    static constexpr int kEvenTurnsCities = 100;

    // Branch and cut joins only on a matrix of at most mostCutCities cities.
    explicit CombinedProof(CostMatrix m, double treeAloneSeconds = kTreeAloneSeconds,
                           int mostCutCities = kMostCutCities);

    bool OfferTour(const Cycle& cycle);
    // Runs for about `seconds` of this thread's processor time; false once finished.
    bool RunFor(double seconds);

    bool Finished() const;
    bool Proven() const {
        return tree_.Proven() || (cutting_ && cutting_->Proven()) ||
               (directed_ && directed_->Proven());
    }
    double LowerBound() const;
    double IncumbentCost() const;
    const Cycle& Incumbent() const;
    // Tours the proofs found that beat every tour known at the time, oldest first.
    std::vector<Cycle> TakeFoundTours();
    double Seconds() const {
        return tree_.Seconds() + (cutting_ ? cutting_->Seconds() : 0) +
               (directed_ ? directed_->Seconds() : 0);
    }
    // Subproblems of both.
    long Nodes() const {
        return tree_.Nodes() + (cutting_ ? cutting_->Nodes() : 0) +
               (directed_ ? directed_->Nodes() : 0);
    }
    bool Cutting() const { return cutting_ != nullptr; }
    const BranchAndCut* Cuts() const { return cutting_.get(); }
    const DirectedBranchAndCut* DirectedCuts() const { return directed_.get(); }

private:
    void PassOn(std::vector<Cycle> found, OptimalityProof* toTree, BranchAndCut* toCutting,
                DirectedBranchAndCut* toDirected = nullptr);
    void RunDirected(double seconds);

    CostMatrix m_;
    OptimalityProof tree_;
    std::unique_ptr<BranchAndCut> cutting_;
    std::unique_ptr<DirectedBranchAndCut> directed_;  // from the start, on a matrix not symmetric
    double treeAloneSeconds_;
    int mostCutCities_;
    int turn_ = 0;
    std::vector<Cycle> found_;
};

}  // namespace coordinator
