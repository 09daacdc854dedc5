#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace coordinator {

// What the user asked for on the command line.
struct Options {
    std::string instancePath;         // TSPLIB file; empty: the built-in att48
    int workers = 1;                  // workers kept running at once (the first count of a list)
    bool workersGiven = false;        // --workers was on the command line: not one per processor
    std::vector<int> workerCounts;    // --workers 1,2,4: a series runs each count; empty: default
    int runs = 1;                     // --runs: runs of each worker count, one after another
    double seconds = 30;              // wall-clock limit of the run
    bool timeGiven = false;           // --time was on the command line; else DefaultSeconds
    bool targetGiven = false;         // --target was on the command line
    double target = 0;                // stop at a best this cheap (only when targetGiven)
    bool noTarget = false;            // --target none: run to the time limit, known optimum or not
    std::optional<double> targetGap;  // --target 5%: percent above the optimum (target unset)
    std::optional<double> optimum;    // --optimum COST: the optimum gaps are measured against
    int elite = 4;                    // capacity of the elite list sent back
    std::string outDir;               // empty: runs/<date-time>/ under the working folder
    bool quiet = false;
    bool verbose = false;
    std::string workerPath;  // empty: szukacz next to the tabu48 binary
    bool improve = true;     // the improver runs, and tours of the improver and the proof are used
    double proveSeconds = 30;  // processor seconds the optimality proof may use; 0: no proof
    int improverNice = 19;     // niceness of the improver's and the proof's thread, 0-19
    std::string hostsPath;     // PVM hostfile of the hosts to run on; empty: the machine as it is
    std::uint64_t seed = 0;    // the run's seed, from which every worker's is derived
    bool seedGiven = false;  // --seed was on the command line; otherwise the caller takes the clock
    bool record = true;      // write the flight record (--no-record turns it off)
    int relays = -1;         // --relays: -1 auto, 0 off (flat), N relays
    std::string
        masterAddress;  // the address the daemon started here goes by (pvmd -n); empty: found out
};

// The run's length without --time: 30 s, and from 200 cities on 30 s per 200 cities (150 s at
// 1,002, 450 s at 3,000). A worker's step weighs N - 2 neighbours, so at N cities it makes about
// 48/N as many steps a second as at 48; the longer run gives it more of them where the search
// needs the most.
double DefaultSeconds(int cities);

// Bounds of the numeric options; beyond them a value is a typing error, not a plan.
constexpr int kMostWorkers = 256;
constexpr int kMostElite = 1000;
constexpr double kMostSeconds = 1e7;
constexpr int kMostRuns = 10000;
constexpr int kMostRelays = 64;

// More than one run: --runs above 1 or several worker counts.
bool IsSeries(const Options& options);

struct ParsedOptions {
    enum class Outcome { Run, Help, Error };
    Outcome outcome = Outcome::Error;
    Options options;
    // Help: the usage text. Error: one line saying which option is wrong and why.
    std::string message;
};

// Parses the arguments after the program name. defaultWorkers is the count used when
// --workers is absent (one per processor). Never prints and never exits: the caller decides.
ParsedOptions ParseOptions(const std::vector<std::string>& args, int defaultWorkers);

}  // namespace coordinator
