#pragma once

#include <optional>
#include <string>

// The coordinator gives each worker its seed through the environment, so that
// every worker of a run draws differently although all start at once, and
// any one of them can be run again exactly. Without the variable the worker
// seeds from the clock.
constexpr const char* kSeedVariable = "TABU48_SEED";

// A seed written as a plain decimal unsigned 32-bit number: digits only (no
// sign, no spaces), 0 to 4294967295. False for anything else.
bool ParseSeed(const std::string& text, unsigned& seed);

// The seed the environment gives: none when the variable is unset; false with
// error (one line naming the variable and its value) when it is malformed.
bool SeedFromEnvironment(std::optional<unsigned>& seed, std::string& error);
