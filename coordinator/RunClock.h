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
    // The search began elapsed seconds ago: a relay's clock shows the run's time.
    void StartAt(double elapsed) {
        start_ = std::chrono::steady_clock::now() -
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(elapsed));
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace coordinator
