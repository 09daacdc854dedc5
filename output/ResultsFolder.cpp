#include "output/ResultsFolder.h"

#include <wx/filename.h>

#include <filesystem>
#include <system_error>

namespace coordinator {

std::string EarlierResultIn(const std::string& dir) {
    for (const char* name : {"run.json", "best.tour", "runs.csv", "workers.log", "flight.rec",
                             "convergence.csv", "convergence.svg", "tour.svg"}) {
        if (wxFileName::FileExists(wxFileName(wxString::FromUTF8(dir), name).GetFullPath()))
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
