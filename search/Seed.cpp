#include "search/Seed.h"

#include <cstdint>
#include <cstdlib>

bool ParseSeed(const std::string& text, unsigned& seed) {
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xffffffffu) return false;
    seed = static_cast<unsigned>(value);
    return true;
}

bool SeedFromEnvironment(std::optional<unsigned>& seed, std::string& error) {
    seed.reset();
    const char* text = std::getenv(kSeedVariable);
    if (text == nullptr) return true;
    unsigned value = 0;
    if (!ParseSeed(text, value)) {
        error = std::string(kSeedVariable) + "=\"" + text +
                "\" is not a seed: give a decimal number from 0 to 4294967295";
        return false;
    }
    seed = value;
    return true;
}
