/*
 * Replays the search of one or all workers of a recorded run and reports whether the results
 * match. Control runs in one line: the words are parsed, run.json yields the seeds, the instance
 * is checked and installed, the flight record is read, and then each chosen worker goes through
 * ReplayWorker. The helpers return false with one line in error, which RunReplayCommand prints
 * before it returns 2. The instance has to be installed before the first replay, because the
 * workers search its weights. A worker's position in run.json picks its seed, its slot and its
 * record alike.
 */
#include "flight/ReplayCommand.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "flight/FlightReader.h"
#include "flight/Replay.h"
#include "flight/Seeds.h"
#include "problem/Tsplib.h"
#include "vm/Probe.h"

namespace coordinator {

namespace {

constexpr const char* kUsage = "usage: tabu48 replay RUN_DIR [--index I] [--trace FILE]";

// What the command line asks for. index counts from 0 here, although the user types it from 1, and
// no value means every worker; an empty trace means no trace file.
struct ReplayRequest {
    std::string runDir;
    std::optional<std::size_t> index;
    std::string trace;
};

bool ParseArgs(const std::vector<std::string>& args, ReplayRequest& request, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--index" || a == "--trace") {
            if (i + 1 == args.size()) {
                error = a + " needs a value; " + kUsage;
                return false;
            }
            // The word after an option is its value whatever it looks like, and the extra step of
            // i keeps the loop from reading it again as an option or as the folder.
            const std::string& value = args[++i];
            if (a == "--trace") {
                request.trace = value;
                continue;
            }
            std::uint64_t index = 0;
            // The upper bound is 1048576, so the number still fits size_t after the cast below.
            // Zero passes this test and gets its own message, since a user may well be counting
            // from 0.
            if (!ParseRunSeed(value, index) || index > 1u << 20) {
                error = "--index " + value + ": not a worker number";
                return false;
            }
            if (index == 0) {
                error =
                    "--index 0: workers are numbered from 1, as the run's console and "
                    "run.json count them";
                return false;
            }
            // "--index 3" is stored as 2, the position in seeds and slots; messages add the 1
            // back.
            request.index = static_cast<std::size_t>(index - 1);
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a + "; " + kUsage;
            return false;
        } else if (request.runDir.empty()) {
            request.runDir = a;
        } else {
            error = "one run folder only (" + request.runDir + ", " + a + "); " + kUsage;
            return false;
        }
    }
    // Also reached when the folder was given as an empty word, which leaves runDir empty.
    if (request.runDir.empty()) {
        error = kUsage;
        return false;
    }
    return true;
}

// A series' top folder holds no run of its own, but a folder per run: names them.
std::string SeriesHint(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> runs;
    std::error_code failed;
    // The error_code forms keep the file system from throwing. A folder that is missing or
    // unreadable ends the loop with what was found so far, and with no runs the caller falls back
    // to its own message.
    for (fs::directory_iterator it(dir, failed), end; !failed && it != end; it.increment(failed)) {
        if (fs::exists(it->path() / "run.json", failed))
            runs.push_back(it->path().filename().string());
    }
    if (runs.empty()) return "";
    // Directory order is unspecified, so sorting makes the names shown the same each time.
    std::sort(runs.begin(), runs.end());
    std::string top = dir;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    std::string hint = top + " is a series' folder; replay one of its runs: ";
    constexpr std::size_t kNamed = 3;
    for (std::size_t i = 0; i < runs.size() && i < kNamed; ++i)
        hint += (i == 0 ? "" : ", ") + top + "/" + runs[i];
    // With five runs the hint names the first three and ends in ", ... (5 runs)".
    if (runs.size() > kNamed) hint += ", ... (" + std::to_string(runs.size()) + " runs)";
    return hint;
}

// What run.json says that the replay needs: the seeds of its workers list, in its order, the slot
// each ran in (0 when the record does not say), and the digest of the instance the run solved
// (empty when the record does not say).
struct RunFacts {
    std::vector<unsigned> seeds;
    std::vector<long> slots;
    std::string instanceDigest;
};

// Fills seeds and slots in step, one entry of each per worker. A single worker without a usable
// seed fails the whole file: leaving it out would shift every later worker onto another one's
// record.
bool ReadRunFacts(const std::string& dir, RunFacts& facts, std::string& error) {
    std::vector<unsigned>& seeds = facts.seeds;
    std::vector<long>& slots = facts.slots;
    const std::string path = dir + "run.json";
    std::ifstream file(path);
    if (!file) {
        const std::string hint = SeriesHint(dir);
        error = hint.empty() ? path + ": cannot be read" : hint;
        return false;
    }
    nlohmann::json run;
    try {
        file >> run;
    } catch (const nlohmann::json::exception&) {
        error = path + ": not valid JSON";
        return false;
    }
    // On JSON that is not an object find gives end(), so the search may come before the is_object
    // test.
    const auto workers = run.find("workers");
    if (!run.is_object() || workers == run.end() || !workers->is_array()) {
        error = path + ": no workers list";
        return false;
    }
    for (std::size_t i = 0; i < workers->size(); ++i) {
        const nlohmann::json& w = (*workers)[i];
        // For an entry that is no object, end() stands in for "not found", so one test below
        // covers both cases.
        const auto seed = w.is_object() ? w.find("seed") : w.end();
        // Only a non-negative integer that fits 32 bits passes, so the cast to unsigned loses
        // nothing; a seed of -1 or "7" is refused.
        if (seed == w.end() || !seed->is_number_unsigned() ||
            seed->get<std::uint64_t>() > 0xffffffffu) {
            error = path + ": workers[" + std::to_string(i) + "] has no seed";
            return false;
        }
        seeds.push_back(static_cast<unsigned>(seed->get<std::uint64_t>()));
        const auto slot = w.find("slot");
        slots.push_back(slot != w.end() && slot->is_number_integer() ? slot->get<long>() : 0);
    }
    // The instance and its digest are optional: without them instanceDigest stays empty and the
    // instance is installed with no comparison.
    const auto instance = run.find("instance");
    if (instance != run.end() && instance->is_object()) {
        const auto digest = instance->find("digest");
        if (digest != instance->end() && digest->is_string())
            facts.instanceDigest = digest->get<std::string>();
    }
    return true;
}

// The instance of the run, as long as it is the one the run solved: workers searched its very
// weights, and on other weights every report would differ for a reason the replay cannot name.
bool InstallInstanceOfRun(const std::string& dir, const std::string& digest, std::string& error) {
    const std::string path = dir + "instance.tsp";
    try {
        const std::string text = problem::ReadInstanceText(path);
        // The digest is taken from the same text that is parsed below, so what was compared is
        // what gets installed, even if the file changes in between.
        if (!digest.empty() && ContentDigest(text) != digest) {
            error = path + " is not the instance the run solved: its digest is " +
                    ContentDigest(text) + ", and run.json records " + digest +
                    " (was the file edited or replaced?)";
            return false;
        }
        // Reading, parsing and installing report trouble by exception; the catch turns it into the
        // error line the caller expects.
        problem::Install(problem::ParseInstance(text, path));
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace

int RunReplayCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ReplayRequest request;
    std::string error;
    if (!ParseArgs(args, request, error)) {
        err << "tabu48 replay: " << error << "\n";
        return 2;
    }
    const std::string dir = request.runDir + "/";
    RunFacts facts;
    if (!ReadRunFacts(dir, facts, error)) {
        err << "tabu48 replay: " << error << "\n";
        return 2;
    }
    const std::vector<unsigned>& seeds = facts.seeds;
    const std::vector<long>& slots = facts.slots;
    // Can only be checked now, since the number of workers is known from run.json.
    if (request.index && *request.index >= seeds.size()) {
        err << "tabu48 replay: --index " << *request.index + 1 << ": " << dir << "run.json lists "
            << seeds.size() << (seeds.size() == 1 ? " worker" : " workers")
            << ", numbered from 1\n";
        return 2;
    }
    if (!InstallInstanceOfRun(dir, facts.instanceDigest, error)) {
        err << "tabu48 replay: " << error << "\n";
        return 2;
    }
    FlightLog log;
    if (!ReadFlight(dir + kFlightFile, log, error)) {
        err << "tabu48 replay: " << error << "\n";
        return 2;
    }
    if (!log.damaged.empty())
        err << "tabu48 replay: warning: " << dir << kFlightFile << ": " << log.damaged.size()
            << " recorded replies do not match their digests (the first is reply "
            << log.damaged.front() << "); they are played as they are\n";
    // Not an error by itself: a record that breaks off can still hold whole blocks to check. Only
    // when nothing at all was replayed does it end in status 2, further down.
    if (!log.complete)
        err << "tabu48 replay: warning: " << dir << kFlightFile
            << " was cut short; what it holds is replayed\n";

    // Opened before any replay, so that a path that cannot be written is reported before the long
    // work starts. Opening empties a file that is already there.
    std::ofstream trace;
    if (!request.trace.empty()) {
        trace.open(request.trace);
        if (!trace) {
            err << "tabu48 replay: " << request.trace << ": cannot be written\n";
            return 2;
        }
    }
    bool allIdentical = true;
    std::uint64_t replayed = 0;
    std::size_t workers = 0;
    // Each replay reseeds the generator with its worker's own seed, so skipping workers with
    // --index does not alter the result of the one that is replayed.
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        if (request.index && *request.index != i) continue;
        std::vector<TraceLine> lines;
        const ReplayOutcome outcome =
            ReplayWorker(log, i, seeds[i], trace.is_open() ? &lines : nullptr);
        allIdentical = allIdentical && outcome.identical;
        replayed += outcome.reports;
        // Adds 1 for a worker with at least one checked report, so workers without any are left
        // out of the "cut short" count.
        workers += outcome.reports > 0;
        // Workers count from 1, in the order they started; a replacement says whose slot it took.
        const std::size_t number = i + 1;
        out << DescribeReplay(number, outcome);
        // Worker 5 started in slot 2 gets " (in slot 2)" after its result; worker 2 in slot 2, or
        // a slot of 0 for unknown, gets nothing.
        if (slots[i] > 0 && static_cast<std::size_t>(slots[i]) != number)
            out << " (in slot " << slots[i] << ")";
        // endl flushes, so each worker's result shows before the next replay begins.
        out << std::endl;
        for (const TraceLine& line : lines)
            trace << "worker " << number << " report " << line.report << ": " << line.text << "\n";
    }
    // A record cut before any worker's first whole report holds nothing to check: that is no
    // replay at all, not a replay that found everything identical.
    if (!log.complete && replayed == 0) {
        err << "tabu48 replay: " << dir << kFlightFile
            << " is cut short before the first whole report of any worker: nothing could be "
               "replayed\n";
        return 2;
    }
    // A run killed outright: how far its record let the replay go.
    if (!log.complete)
        out << "cut short: " << replayed << " reports of " << workers
            << (workers == 1 ? " worker" : " workers")
            << " replayed, each up to its last whole block in the record" << std::endl;
    // Buffered writes may fail only at the flush, so the stream is tested here. A trace that was
    // not written gives 2 even when a replay differs.
    if (trace.is_open() && !trace.flush()) {
        err << "tabu48 replay: " << request.trace << ": cannot be written\n";
        return 2;
    }
    return allIdentical ? 0 : 1;
}

}  // namespace coordinator
