#include "problem/Odleglosc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "problem/Tsplib.h"

namespace {

// The matrix before any is installed: constant-initialised, so that no
// initialiser of another file can see Odleglosc unset.
double initialMatrix[kCities * kCities];

std::vector<double>& Storage() {
    static std::vector<double> storage;
    return storage;
}

int installedCities = kCities;

std::optional<problem::Instance>& Loaded() {
    static std::optional<problem::Instance> loaded;
    return loaded;
}

}  // namespace

double* Odleglosc = initialMatrix;

int Cities() { return installedCities; }

void Init() {
    const char* path = std::getenv("TABU48_INSTANCE");
    try {
        problem::Instance instance = path != nullptr && *path != '\0' ? problem::ReadInstance(path)
                                                                      : problem::BuiltinInstance();
        // The matrix is held once, in Odleglosc: at a thousand cities a second copy would double
        // what a worker holds.
        problem::InstallDistances(instance.cities, std::move(instance.distances));
        instance.distances = {};
        Loaded() = std::move(instance);
    } catch (const problem::TsplibError& error) {
        // One line, whatever the path holds, so scripts can take the message
        // as it is.
        std::string message = error.what();
        for (char& c : message) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
        std::exit(2);
    }
}

namespace problem {

void InstallDistances(int cities, std::vector<double> distances) {
    if (cities < kFewestCities || cities > kMostCities) {
        throw std::invalid_argument("problem::InstallDistances: " + std::to_string(cities) +
                                    " cities, outside " + std::to_string(kFewestCities) + ".." +
                                    std::to_string(kMostCities));
    }
    const std::size_t cells = static_cast<std::size_t>(cities) * static_cast<std::size_t>(cities);
    if (distances.size() != cells) {
        throw std::invalid_argument(
            "problem::InstallDistances: " + std::to_string(distances.size()) +
            " distances instead of " + std::to_string(cells));
    }
    Storage() = std::move(distances);
    Odleglosc = Storage().data();
    installedCities = cities;
}

void Install(const Instance& instance) {
    const std::size_t cells = instance.distances.size();
    int cities = 0;
    while (static_cast<std::size_t>(cities) * static_cast<std::size_t>(cities) < cells) ++cities;
    InstallDistances(cities, instance.distances);
}

const Instance& LoadedInstance() {
    if (!Loaded()) throw std::logic_error("problem::LoadedInstance() called before Init()");
    return *Loaded();
}

}  // namespace problem
