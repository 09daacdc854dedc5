/*
 * Reads a 32-bit seed from decimal text in an environment variable, keeping an unset variable
 * (success, no seed) apart from a malformed one.
 */
#include "search/Seed.h"

#include <cstdint>
#include <cstdlib>

bool ParseSeed(const std::string& text, unsigned& seed) {
    // At most ten digits, leading zeros included, keep value below 10^10, so the 64-bit sum cannot
    // overflow.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Ten digits can still be too many: 4294967296 stops here.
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
        // One line whatever the value holds: control characters are shown as '?'.
        std::string shown = text;
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        error = std::string(kSeedVariable) + "=\"" + shown +
                "\" is not a seed: give a decimal number from 0 to 4294967295";
        return false;
    }
    seed = value;
    return true;
}
