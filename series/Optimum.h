#pragma once

#include <functional>
#include <optional>
#include <string>

#include "coordinator/Options.h"
#include "problem/Tsplib.h"

namespace coordinator {

// The optimum a gap (--target 5%) is measured against, and where it came from.
struct FoundOptimum {
    std::optional<double> cost;
    std::string from;   // "--optimum", the instance's name, or "proven before the runs"
    std::string error;  // without a cost: one line saying why and what to give instead
};

// --optimum, else the optimum shipped for the instance (recognised by its distances), else, when
// the proof may run, the proof run alone on the installed matrix before anything else, within
// options.proveSeconds of processor time. tell announces the proof before it starts.
FoundOptimum FindOptimum(const Options& options, const problem::Instance& instance,
                         const std::function<void(const std::string&)>& tell);

// The proof of optimality on the installed matrix, alone, with the improver feeding it tours;
// the optimum when it closes within seconds of processor time (or before a stop request).
std::optional<double> ProveOptimumAlone(double seconds);

}  // namespace coordinator
