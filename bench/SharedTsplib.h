#pragma once

// TSPLIB's files of other sizes, read by the program's reader from ../shared/tsplib, beside the
// repository, and their published optima from its optima.txt. A benchmark without them is
// skipped with the reason.

#include <benchmark/benchmark.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "coordinator/InstalledMatrix.h"
#include "problem/Tsplib.h"
#include "tsp/CostMatrix.h"

namespace bench {

inline const std::string kShared = TABU48_SOURCE_DIR "/../shared/tsplib/";

inline std::optional<coordinator::CostMatrix> LoadShared(const std::string& name,
                                                         benchmark::State& state) {
    const std::string path = kShared + name + ".tsp";
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(
            ("no " + path + ": the TSPLIB files are not beside the repository").c_str());
        return std::nullopt;
    }
    try {
        problem::Install(problem::ReadInstance(path));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return std::nullopt;
    }
    return coordinator::InstalledMatrix();
}

inline double Published(const std::string& name) {
    std::ifstream table(kShared + "optima.txt");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::string label;
        int cities = 0;
        double optimum = 0;
        if (words >> label >> cities >> optimum && label == name) return optimum;
    }
    return std::nan("");
}

}  // namespace bench
