#pragma once

#include <optional>
#include <string>

namespace coordinator {

// What decides whether a run has reached what it was after.
struct EndFacts {
    bool targetGiven = false;       // --target COST or --target none
    std::optional<double> target;   // in force: the given cost, or the known optimum by default
    std::optional<double> best;     // the global best
    std::optional<double> optimum;  // proven
    bool proving = false;           // the proof may still close
};

// Relative distance within which a best equals the proven optimum: the proof's own tolerance.
constexpr double kProvenTolerance = 1e-10;

// With no --target, the run waits for the proof once it holds the known optimum.
bool AwaitsProof(const EndFacts& facts);

// The default target is the proven optimum: "proven optimal" once the best is proven optimal.
// Until the proof closes, the known optimum (att48, gr48) serves; reaching it ends the run
// ("target reached") as soon as the proof cannot close any more. An explicit target keeps its
// own rule. None while the run goes on.
std::optional<std::string> EndReason(const EndFacts& facts);

}  // namespace coordinator
