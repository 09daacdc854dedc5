#pragma once

#include <wx/dynarray.h>

#include <optional>
#include <vector>

#include "coordinator/GlobalState.h"
#include "output/Tour.h"

namespace coordinator {

// A tour the coordinator made, for the global state.
struct MadeTour {
    Tour tour;
    Origin origin = Origin::Improver;  // or Proof: the proof
};

// What the improver and the proof have reached, as the desk sees it between two of their slices.
struct ImprovementFigures {
    double lower = 0;  // never above the cost of any tour; the optimum once proven
    bool proofOn = false;
    bool proven = false;
    std::optional<double> optimum;  // once proven
    bool proving = false;           // the proof may still close
    double proofSeconds = 0;        // processor seconds the proof used
    long nodes = 0;                 // subproblems the proof bounded
    double spent = 0;               // wall seconds of the improver's and the proof's slices
    bool working = false;           // work is left: tours may still come
};

// The work beside the desk: what the workers found goes in, tours the coordinator made come out.
// The desk sees only this, so that a desk with nothing beside it (a relay's) carries none of the
// improver's or the proof's code.
class ImprovementWork {
public:
    virtual ~ImprovementWork() = default;

    // Starts the work; before, tours are only queued and the figures are those of the start.
    virtual void Start() = 0;
    // Ends the work after the slice under way; what was made can still be taken. Final.
    virtual void Stop() = 0;
    // A tour the workers' search brought that became its best: seeds the improver.
    virtual void OfferSearchTour(const wxArrayInt& order) = 0;
    // Every new global best, whatever made it: tightens the proof's pruning.
    virtual void OfferBest(const wxArrayInt& order) = 0;
    // Only the proof runs while set (the known optimum is held: only its proof is awaited).
    virtual void SetProofOnly(bool proofOnly) = 0;

    // The tours made since the last call, oldest first, with the figures as they stood after the
    // slice that made the last of them.
    virtual std::vector<MadeTour> TakeTours(ImprovementFigures& figures) = 0;
    virtual ImprovementFigures Figures() const = 0;
    // Waits until tours were made or the figures changed since the last TakeTours, or no work is
    // left; false when seconds passed first.
    virtual bool WaitForNews(double seconds) = 0;
};

}  // namespace coordinator
