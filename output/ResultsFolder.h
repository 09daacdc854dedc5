#pragma once

#include <string>

namespace coordinator {

// The first file of an earlier run's results found in dir (run.json, best.tour, a series'
// runs.csv), or "" when the folder holds none or does not exist. A run never writes over another
// run's results: their files would end up mixed with its own.
std::string EarlierResultIn(const std::string& dir);

}  // namespace coordinator
