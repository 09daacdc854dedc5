#pragma once

namespace coordinator {

// One change of either best: what the convergence files and pictures are drawn from.
struct ConvergencePoint {
    double seconds;       // since the start of the run
    double searchBest;    // best cost the workers' own search reported so far
    double improvedBest;  // best cost with the improver's tours, "polished best" to the user
                          // (searchBest under --no-polish)
};

// A rise of the lower bound: from `seconds` on it stood at `lower`.
struct BoundStep {
    double seconds;
    double lower;
};

}  // namespace coordinator
