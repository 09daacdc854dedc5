#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "problem/Tsplib.h"

namespace coordinator {

// An instance whose optimum we ship, recognised by its distances rather than by its NAME line:
// a renamed copy is still att48, and a file called att48 with other distances is not.
struct KnownInstance {
    std::string name;  // the instance's usual name
    double optimum;    // the cost of its optimal tour
};

// 64-bit FNV-1a over the bit patterns of the N x N distances, row by row.
std::uint64_t MatrixChecksum(const std::vector<double>& distances);

// The known instance with exactly these distances, if any: TSPLIB's instances of 14 to 1,002
// cities (docs/instances.md lists them), whose optimum also serves a run as its default target.
std::optional<KnownInstance> RecogniseInstance(const problem::Instance& instance);

// Those and the test instances shipped in instances/ (their optima proved in
// instances/optima.csv): what a gap such as --target 5% is measured against.
std::optional<KnownInstance> RecogniseShippedInstance(const problem::Instance& instance);

}  // namespace coordinator
