#include "coordinator/EndRule.h"

#include <signal.h>

#include <cmath>

#include "output/CostText.h"

namespace coordinator {

bool ReachesOptimum(double best, double optimum) {
    if (best == std::floor(best) && optimum == std::floor(optimum)) return best <= optimum;
    return best <= optimum + 1e-12 * std::abs(optimum);
}

bool AwaitsProof(const EndFacts& f) {
    return !f.targetGiven && f.target && f.best && *f.best <= *f.target && f.proving;
}

std::optional<std::string> EndReason(const EndFacts& f) {
    if (!f.best) return std::nullopt;
    if (!f.targetGiven && f.optimum && ReachesOptimum(*f.best, *f.optimum)) return "proven optimal";
    if (f.target && *f.best <= *f.target && !AwaitsProof(f)) return "target reached";
    return std::nullopt;
}

std::string StopReason(int signal) {
    switch (signal) {
        case SIGTERM:
            return "stopped by SIGTERM";
        case SIGHUP:
            return "stopped by SIGHUP (terminal closed)";
        case SIGQUIT:
            return "stopped by SIGQUIT";
        default:
            return "interrupted";
    }
}

namespace {

bool Crowded(int workers, int processors) {
    return processors > 0 && workers > kMostWorkersPerProcessor * processors;
}

std::string WorkersOn(int workers, int processors) {
    return std::to_string(workers) + (workers == 1 ? " worker" : " workers") + " on " +
           std::to_string(processors) + (processors == 1 ? " processor" : " processors");
}

}  // namespace

std::optional<std::string> CrowdingWarning(int workers, int processors) {
    if (!Crowded(workers, processors)) return std::nullopt;
    return WorkersOn(workers, processors) + " (more than " +
           std::to_string(kMostWorkersPerProcessor) +
           " per processor): they start and report slowly, and a short run may find nothing; " +
           "fewer workers search faster";
}

std::string EndNote(const EndNoteFacts& f) {
    if (!f.anyTour) {
        std::string why;
        if (Crowded(f.workers, f.processors))
            why =
                "too many workers for the processors (" + WorkersOn(f.workers, f.processors) + ")";
        if (f.reports == 0) {
            if (!why.empty()) why += ", or ";
            why += "too short a time for a first report (--time " + Fixed("%g", f.seconds);
            if (f.setupSeconds >= 0.05)
                why +=
                    ", of which setting up the hosts took " + Fixed("%.1f", f.setupSeconds) + " s";
            why += ")";
        }
        return "  no tour was found" + (why.empty() ? std::string() : ": " + why) +
               "; try fewer workers or a longer --time\n";
    }
    if (f.reports == 0 && f.endReason == "proven optimal")
        return "  proven optimal before any worker reported: the proof closed first; to watch the "
               "workers search, add --target none\n";
    return "";
}

}  // namespace coordinator
