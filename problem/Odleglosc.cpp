#include "problem/Odleglosc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "problem/Tsplib.h"

double Odleglosc[kCities * kCities];

namespace {

std::optional<problem::Instance>& Loaded() {
    static std::optional<problem::Instance> loaded;
    return loaded;
}

}  // namespace

void Init() {
    const char* path = std::getenv("TABU48_INSTANCE");
    try {
        problem::Instance instance = path != nullptr && *path != '\0' ? problem::ReadInstance(path)
                                                                      : problem::BuiltinInstance();
        problem::Install(instance);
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

void Install(const Instance& instance) {
    if (instance.distances.size() != static_cast<std::size_t>(kCities * kCities)) {
        throw std::invalid_argument("problem::Install: the instance holds " +
                                    std::to_string(instance.distances.size()) +
                                    " distances instead of " + std::to_string(kCities * kCities));
    }
    std::copy(instance.distances.begin(), instance.distances.end(), Odleglosc);
}

const Instance& LoadedInstance() {
    if (!Loaded()) throw std::logic_error("problem::LoadedInstance() called before Init()");
    return *Loaded();
}

}  // namespace problem
