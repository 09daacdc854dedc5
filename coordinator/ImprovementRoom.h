#pragma once

#include <wx/dynarray.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "coordinator/ImprovementWork.h"
#include "coordinator/Merge.h"
#include "cuts/CombinedProof.h"
#include "tsp/CostMatrix.h"
#include "tsp/TourImprover.h"

namespace coordinator {

// Processor seconds of one slice of the improver or the proof, which take turns: what was offered
// meanwhile waits this long at most, and the tours made reach the desk this often.
constexpr double kSliceSeconds = 0.0005;
// Above this many cities the proof rarely closes within a run, and a slice of it (one 1-tree, 3.8
// ms at 1,002 cities) is far longer than the improver's: turn by turn it would take most of the
// thread. There the thread's time is shared instead, the proof taking kProofShareAtScale of it;
// up to this size they take turns.
constexpr int kMostTurnCities = 200;
constexpr double kProofShareAtScale = 0.125;

struct ImprovementSettings {
    // The improver runs and the tours of the improver and the proof are used; otherwise only the
    // workers' tours count and the proof only measures them.
    bool improve = true;
    double proveSeconds = 30;  // processor seconds of the proof; 0: no proof
    // Niceness of the thread they run on (0-19): at 19 it takes the processor time the workers
    // leave.
    int nice = 19;
    // Above this many cities, the proof's share of the thread's processor time; up to it the
    // proof and the improver take turns (for measuring other splits).
    int mostTurnCities = kMostTurnCities;
    double proofShareAtScale = kProofShareAtScale;
};

// The coordinator's own work on the instance besides answering: the Held-Karp lower bound (at
// once), the improver (iterated local search seeded by the workers' tours) and the proof of
// optimality, run in slices. Both stop once the proof closes: nothing is left for them to find.
class ImprovementRoom {
public:
    ImprovementRoom(std::shared_ptr<const CostMatrix> m, const ImprovementSettings& settings);

    // Never above the cost of any tour: the Held-Karp bound, raised by the proof as it goes; the
    // optimum once proven.
    double LowerBound() const;
    bool Proven() const { return proof_ && proof_->Proven(); }
    std::optional<double> Optimum() const;
    // The proof still has work and budget.
    bool Proving() const;
    double ProofSeconds() const { return proof_ ? proof_->Seconds() : 0; }
    long ProofNodes() const { return proof_ ? proof_->Nodes() : 0; }
    bool ProofOn() const { return proof_ != nullptr; }
    bool ImproverOn() const { return improver_ != nullptr; }
    double Spent() const { return spent_; }  // wall seconds of all slices

    // A tour the workers' search brought that became its best: seeds the improver.
    void OfferSearchTour(const wxArrayInt& order);
    // Every new global best, whatever made it: tightens the proof's pruning.
    void OfferBest(const wxArrayInt& order);

    // The proof or the improver has something left to do.
    bool HasWork() const;
    // One slice of the proof or the improver, in turn (the proof alone when proofOnly and it can
    // still close); returns its wall seconds.
    double Slice(bool proofOnly = false);
    // Tours made since the last call, oldest first, each cheaper than the one before of its kind.
    std::vector<MadeTour> TakeTours();

private:
    bool ImproverHasWork() const { return improver_ && seeded_; }

    std::shared_ptr<const CostMatrix> m_;  // shared with the run: never copied
    ImprovementSettings settings_;
    double heldKarp_;
    std::unique_ptr<CombinedProof> proof_;
    std::vector<double> alphas_;
    std::unique_ptr<TourImprover> improver_;
    bool seeded_ = false;
    bool proofTurn_ = true;
    double proofSpent_ = 0, improverSpent_ = 0;  // processor seconds of their slices
    std::unordered_set<std::uint64_t> offered_;  // tours handed to the improver
    double spent_ = 0;
    std::vector<MadeTour> made_;
};

}  // namespace coordinator
