#pragma once

#include <wx/dynarray.h>

#include <optional>
#include <vector>

#include "exchange/Payload.h"
#include "output/Tour.h"

namespace coordinator {

// Where the global best came from.
enum class Origin { Search, Improver, Proof };

// The name the user reads for an origin, on the console and in run.json: the improver is "polish"
// there, as in --no-polish.
inline const char* OriginName(Origin origin) {
    switch (origin) {
        case Origin::Improver:
            return "polish";
        case Origin::Proof:
            return "proof";
        case Origin::Search:
            break;
    }
    return "search";
}

// What the coordinator knows, merged from every report and from the improver and the proof.
struct GlobalState {
    int capacity = 4;  // the elite list sent back holds at most this many
    // The cheapest distinct candidates from all reports, cheapest first; among equal costs the
    // earlier arrival first. Each keeps the tabu list it came with.
    std::vector<Payload::Candidate> elite;
    std::vector<double> eliteCosts;  // cost of elite[i]
    std::optional<Tour> best;        // cheapest tour known, improved ones included: sent back
    Origin bestOrigin = Origin::Search;
    std::optional<Tour> searchBest;  // cheapest tour the workers' search itself reported
    // Improved tours that were sent back as the best; a worker that reports one of them as its
    // best is only handing back what it was given, not something its search found.
    std::vector<wxArrayInt> handedOut;
};

}  // namespace coordinator
