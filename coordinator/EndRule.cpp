#include "coordinator/EndRule.h"

#include <cmath>

namespace coordinator {

bool AwaitsProof(const EndFacts& f) {
    return !f.targetGiven && f.target && f.best && *f.best <= *f.target && f.proving;
}

std::optional<std::string> EndReason(const EndFacts& f) {
    if (!f.best) return std::nullopt;
    if (!f.targetGiven && f.optimum &&
        *f.best <= *f.optimum + kProvenTolerance * std::abs(*f.optimum))
        return "proven optimal";
    if (f.target && *f.best <= *f.target && !AwaitsProof(f)) return "target reached";
    return std::nullopt;
}

}  // namespace coordinator
