#pragma once

#include <string>

namespace coordinator {

// The file by which a run takes its results folder. It is made exclusively, before anything else
// of the run's is written there, and kept: of two runs started into one folder only one can make
// it, and the folder counts as holding results from then on, even if the run is killed before it
// writes anything else. It says which process took the folder, on which host and when.
constexpr const char* kClaimFile = "tabu48.claim";

// The local time, ISO 8601 with the offset: how run.json and the claim say when.
std::string NowIso();

// The first file of an earlier run's results found in dir (run.json, best.tour, a series'
// runs.csv, then everything else a run or a series writes there, the claim last), or "" when the
// folder holds none or does not exist. A run never writes over another run's results: their
// files would end up mixed with its own, and instance.tsp or proof.json may be the user's.
std::string EarlierResultIn(const std::string& dir);

// Makes dir and the folders above it, as far as they are missing; an existing folder is fine.
// False with error "cannot create the results folder <dir>: <reason>" otherwise.
bool MakeResultsFolder(const std::string& dir, std::string& error);

enum class Claim {
    Made,   // the folder is this process's
    Taken,  // another run made the claim first
    Failed  // the claim could not be written
};

// Takes the existing folder dir for this process by making kClaimFile in it exclusively. Unless
// Made, error says why in one line: "<dir> was taken by another run first (tabu48.claim)", which
// touched nothing, or "<file>: cannot write: <reason>".
Claim ClaimResultsFolder(const std::string& dir, std::string& error);

// Why "--out <dir>" cannot be used, given the first earlier result found there (EarlierResultIn),
// as one line without the program's name: the results found, or, when only a claim is there,
// whether the run that made it still runs on this machine or is gone without results.
std::string EarlierResultWhy(const std::string& dir, const std::string& earlier);

}  // namespace coordinator
