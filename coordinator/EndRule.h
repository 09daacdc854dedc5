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

// Relative distance within which a cost given by the user (--optimum) agrees with the proven
// optimum: the decimals written in a file's optimum need not be the double the proof sums to.
constexpr double kProvenTolerance = 1e-10;

// Whether a best costs the proven optimum: exactly on whole numbers (tours of whole weights are
// proven exactly, however large), else within 1e-12 of it, which a tour summed in the other
// direction may differ by (the rounding of a sum of n weights is about n 2^-53 of it).
bool ReachesOptimum(double best, double optimum);

// With no --target, the run waits for the proof once it holds the known optimum.
bool AwaitsProof(const EndFacts& facts);

// The default target is the proven optimum: "proven optimal" once the best is proven optimal.
// Until the proof closes, the known optimum (att48, gr48) serves; reaching it ends the run
// ("target reached") as soon as the proof cannot close any more. An explicit target keeps its
// own rule. None while the run goes on.
std::optional<std::string> EndReason(const EndFacts& facts);

// Why a stop request (the signal it came by) ended the run, as run.json and the summary say it.
std::string StopReason(int signal);

// Workers per processor past which they mostly wait for a processor: their first reports, and
// with them the first tours, come late or not at all within a short run.
constexpr int kMostWorkersPerProcessor = 4;

// The warning at the start of a run with far more workers than the processors of its hosts in
// use; none when they fit.
std::optional<std::string> CrowdingWarning(int workers, int processors);

// What the summary cannot show by its figures alone: why a run found no tour, or that the proof
// closed before any worker was heard from (a first run on att48 ends in a blink).
struct EndNoteFacts {
    bool anyTour = false;
    std::string endReason;
    long reports = 0;
    int workers = 0;
    int processors = 0;
    double seconds = 0;       // --time
    double setupSeconds = 0;  // of them, spent joining the virtual machine and its hosts
};

// Lines for the end of the summary, each ending in a newline; empty when there is nothing to add.
std::string EndNote(const EndNoteFacts& facts);

}  // namespace coordinator
