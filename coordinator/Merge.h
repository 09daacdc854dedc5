#pragma once

#include <wx/dynarray.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "coordinator/GlobalState.h"
#include "exchange/Payload.h"
#include "output/Tour.h"

namespace coordinator {

// What one report changed.
struct MergeEvents {
    bool bestImproved = false;        // best is now a tour from this report
    bool searchBestImproved = false;  // searchBest is now a tour from this report
    bool eliteChanged = false;
    bool ChangesReply() const { return bestImproved || eliteChanged; }
};

struct MergeOutcome {
    GlobalState state;
    Payload reply;  // what a worker reporting now should be sent
    MergeEvents events;
};

// The merge policy: the report's best tour and every candidate compete for the global best and
// the search best (strictly cheaper wins, so the first of equal costs stays); the candidates, less
// tours already held, compete for the global elite list. The report's own capacity is ignored:
// the coordinator's is the one sent back. The report must have passed DecodePayload.
MergeOutcome Merge(const GlobalState& state, const Payload& report);

// The same on the coordinator's own state, without copying it: the per-report path.
MergeEvents MergeInPlace(GlobalState& state, const Payload& report);

// A tour the coordinator made (by improving, or in the proof) is offered: it becomes the best when
// strictly cheaper, and is then remembered as handed out. Returns whether it became the best.
bool OfferImproved(GlobalState& state, const Tour& tour, Origin origin = Origin::Improver);

// The reply for the state: the elite list with the coordinator's capacity, then the best tour.
// Before any report has brought a tour, the best is the tour 1, 2, .., N - 1: the record needs one,
// and any tour the worker finds will beat it.
Payload ReplyFor(const GlobalState& state);

}  // namespace coordinator
