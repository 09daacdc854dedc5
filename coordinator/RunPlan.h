#pragma once

#include <optional>
#include <string>

#include "coordinator/KnownInstances.h"
#include "coordinator/Options.h"
#include "problem/Tsplib.h"
#include "vm/HostFile.h"

namespace coordinator {

// Everything a run needs, settled before it starts.
struct RunPlan {
    Options options;
    problem::Instance instance;  // already installed into Odleglosc
    std::optional<KnownInstance> known;
    std::optional<double> target;
    std::string targetFrom;    // "--target", "--target none", "known optimum", "proven optimum" or
                               // "none"; without --target the run also ends once proven optimal
    std::string outDir;        // exists
    std::string workerPath;    // absolute
    std::string instanceText;  // the instance's bytes, exactly those that were parsed
    std::string instanceExport;  // TABU48_INSTANCE for workers on other hosts: the file's
                                 // absolute path, or empty for the built-in att48
    std::string instanceDigest;  // ContentDigest of instanceText
    // ContentDigest of the file's bytes as they lie on disk (compressed, maybe), to compare with
    // each host's copy.
    std::string fileDigest;
    std::string instanceSnapshot;   // TABU48_INSTANCE for workers here: the copy in outDir
    std::optional<HostFile> hosts;  // --hosts, read; its path absolute
    std::string probePath;          // tabu48-probe, absolute, beside tabu48
    std::string relayPath;          // tabu48-relay, absolute, beside tabu48
    int localProcessors = 1;        // processors of this machine
};

}  // namespace coordinator
