#include "coordinator/KnownInstances.h"

#include <cstring>

namespace coordinator {

namespace {

struct Entry {
    const char* name;
    std::uint64_t checksum;  // MatrixChecksum of the shipped instances/<name>.tsp
    double optimum;
};

constexpr Entry kKnown[] = {
    {"att48", 0x5b7d357eb639723dULL, 10628},
    {"gr48", 0x5d4622cc11d89cf5ULL, 5046},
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

}  // namespace coordinator
