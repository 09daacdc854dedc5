#pragma once

#include <string>

namespace coordinator {

// The first file of an earlier run's results found in dir (run.json, best.tour, a series'
// runs.csv, then the files a run cut short may have left alone: workers.log, flight.rec, the
// curve and the pictures), or "" when the folder holds none or does not exist. A run never
// writes over another run's results: their files would end up mixed with its own.
std::string EarlierResultIn(const std::string& dir);

// Makes dir and the folders above it, as far as they are missing; an existing folder is fine.
// False with error "cannot create the results folder <dir>: <reason>" otherwise.
bool MakeResultsFolder(const std::string& dir, std::string& error);

}  // namespace coordinator
