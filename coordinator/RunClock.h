#pragma once

#include <chrono>

namespace coordinator {

// Seconds since the search began: the time of every figure the run records.
class RunClock {
public:
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    // The search begins now (setting up hosts does not count).
    void Restart() { start_ = std::chrono::steady_clock::now(); }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace coordinator
