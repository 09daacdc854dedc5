#include "output/ResultsFolder.h"

#include <filesystem>
#include <system_error>

namespace coordinator {

std::string EarlierResultIn(const std::string& dir) {
    for (const char* name : {"run.json", "best.tour", "runs.csv", "workers.log", "flight.rec",
                             "convergence.csv", "convergence.svg", "tour.svg"}) {
        std::error_code failure;
        if (std::filesystem::is_regular_file(std::filesystem::path(dir) / name, failure))
            return name;
    }
    return "";
}

bool MakeResultsFolder(const std::string& dir, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(dir, failure);
    if (!failure) return true;
    error = "cannot create the results folder " + dir + ": " + failure.message();
    return false;
}

}  // namespace coordinator
