#include "flight/Seeds.h"

#include <chrono>

namespace coordinator {

std::uint64_t MixSeed(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

WorkerSeeds::WorkerSeeds(std::uint64_t runSeed) : runSeed_(runSeed) {}

std::uint32_t WorkerSeeds::Next() {
    // splitmix64's stream from the run seed; a value already given (about one
    // chance in 4e9 per worker) is passed over, the same way on every run.
    for (;;) {
        ++draws_;
        const std::uint64_t mixed = MixSeed(runSeed_ + draws_ * 0x9e3779b97f4a7c15ULL);
        const std::uint32_t seed = static_cast<std::uint32_t>(mixed >> 32);
        if (given_.insert(seed).second) return seed;
    }
}

std::uint64_t ClockRunSeed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return MixSeed(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

bool ParseRunSeed(const std::string& text, std::uint64_t& seed) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    seed = value;
    return true;
}

}  // namespace coordinator
