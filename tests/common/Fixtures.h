#pragma once

// What the coordinator tests share: tours to work on and a private folder for the writers.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/dynarray.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "problem/Tsplib.h"

namespace coordinator_test {

inline wxArrayInt Order(const std::vector<int>& cities) {
    wxArrayInt order;
    for (const int city : cities) order.Add(city);
    return order;
}

inline std::vector<int> Cities(const wxArrayInt& order) {
    return std::vector<int>(order.begin(), order.end());
}

inline wxArrayInt Identity() {
    wxArrayInt order;
    for (int city = 1; city <= 47; ++city) order.Add(city);
    return order;
}

// A shuffle of 1..47 from its own generator: the same on every run and platform (the standard
// distributions are not), and it leaves the worker's rand() alone.
inline wxArrayInt RandomOrder(uint32_t seed) {
    std::mt19937 engine(seed);
    wxArrayInt order = Identity();
    for (int i = 46; i > 0; --i) std::swap(order[i], order[static_cast<int>(engine() % (i + 1))]);
    return order;
}

// The published optimum of att48 (10628), without its leading depot.
inline wxArrayInt OptimalAtt48() {
    const std::vector<int> tour = problem::ReadTour(TABU48_SOURCE_DIR "/instances/att48.opt.tour");
    EXPECT_EQ(tour.front(), 0);
    return Order(std::vector<int>(tour.begin() + 1, tour.end()));
}

// instances/NAME.tsp, or instances/NAME.atsp for an asymmetric instance.
inline std::string InstancePath(const std::string& name) {
    const std::string path = TABU48_SOURCE_DIR "/instances/" + name;
    return std::filesystem::exists(path + ".tsp") ? path + ".tsp" : path + ".atsp";
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder per test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tabu48-coordinator-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create " << pattern;
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    // Names in the folder, sorted: a leftover temporary file shows up here.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

}  // namespace coordinator_test
