#include "coordinator/KnownInstances.h"

#include <cstring>

namespace coordinator {

namespace {

struct Entry {
    const char* name;
    std::uint64_t checksum;  // MatrixChecksum of the shipped instances/<name>.tsp or .atsp
    double optimum;
};

// TSPLIB's instances with their published tour optima: those of KnownOptima.inc, and ry48p.
// linhp318 is not among them: its published value holds only with its fixed edges.
constexpr Entry kKnown[] = {
#include "coordinator/KnownOptima.inc"
    {"ry48p", 0xad6bc133ba83b82eULL, 14422},  // 48 cities, asymmetric
};

// The test instances of instances/, written by scripts/make-hard-instances; their optima as
// instances/optima.csv gives them (proved by scripts/prove-optima).
constexpr Entry kShipped[] = {
    {"rand48int1", 0x6d2c6c58dc5c21c1ULL, 2183.0},
    {"rand48int2", 0xbbf4dfe46740c595ULL, 1985.0},
    {"rand48real1", 0xed1aa9e7011c365dULL, 1777.9249999999995},
    {"rand48real2", 0xb57f2754fa80b6f9ULL, 1799.3529999999998},
    {"clust48", 0xc8594247d8d84d25ULL, 2917},
    {"unif48", 0x660218e8b02d1badULL, 5785},
    {"asym48rand", 0x29d93720642431e7ULL, 1455},  // asymmetric
    {"asym48wind", 0x8d27910af2df9468ULL, 5739},  // asymmetric
};

}  // namespace

std::uint64_t MatrixChecksum(const std::vector<double>& distances) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (double d : distances) {
        // +0.0 and -0.0 are the same distance.
        if (d == 0) d = 0;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (bits >> (8 * byte)) & 0xff;
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

std::optional<KnownInstance> RecogniseInstance(const problem::Instance& instance) {
    const std::uint64_t checksum = MatrixChecksum(instance.distances);
    for (const Entry& entry : kKnown) {
        if (entry.checksum == checksum) return KnownInstance{entry.name, entry.optimum};
    }
    return std::nullopt;
}

std::optional<KnownInstance> RecogniseShippedInstance(const problem::Instance& instance) {
    if (std::optional<KnownInstance> known = RecogniseInstance(instance)) return known;
    const std::uint64_t checksum = MatrixChecksum(instance.distances);
    for (const Entry& entry : kShipped) {
        if (entry.checksum == checksum) return KnownInstance{entry.name, entry.optimum};
    }
    return std::nullopt;
}

}  // namespace coordinator
