// tabu48_run_facts OUTDIR: what tests/multihost/run.sh checks of a run, as lines a shell script
// reads with awk. One fact per line, "kind key=value ...", spaces in values turned into '_',
// "-" for a value that is null:
//
//   run exit=0 end=time_limit seconds=16.01 startedAtUnix=1797400092.65 workers=4
//   tour ok length=10628            (or: tour bad <why>)
//   host name=10.213.7.2 state=in_use master=0 processors=2 started=1 lost=0 atEnd=1 reports=900
//        steps=123456 best=27000 last=15.9 suspect=- reason=-
//   worker slot=1 host=10.213.7.1 end=stopped lostBy=- started=1.2 ended=16.0 reports=700
//
// Exit status 0 when run.json was read, 1 when not (with one line on standard error).

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "problem/Tsplib.h"

namespace {

std::string Text(const nlohmann::json& value) {
    std::string text;
    if (value.is_null()) return "-";
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_boolean()) {
        text = value.get<bool>() ? "1" : "0";
    } else if (value.is_number_integer()) {
        text = std::to_string(value.get<long long>());
    } else if (value.is_number()) {
        char number[64];
        std::snprintf(number, sizeof number, "%.6f", value.get<double>());
        text = number;
    } else {
        text = value.dump();
    }
    for (char& c : text) {
        if (c == ' ' || c == '\t' || c == '\n') c = '_';
    }
    return text.empty() ? "-" : text;
}

// best.tour must be a permutation of the 48 cities whose length, computed afresh, is the one
// run.json states.
std::string CheckTour(const std::string& dir, const nlohmann::json& run) {
    try {
        const std::vector<int> tour = problem::ReadTour(dir + "/best.tour");
        const std::set<int> cities(tour.begin(), tour.end());
        if (tour.size() != 48 || cities.size() != 48 || *cities.begin() != 0 ||
            *cities.rbegin() != 47)
            return "bad not_a_permutation_of_the_48_cities";
        const std::string source = run["instance"]["source"].get<std::string>();
        const problem::Instance instance = source == problem::BuiltinInstance().source
                                               ? problem::BuiltinInstance()
                                               : problem::ReadInstance(source);
        const double length = problem::TourLength(instance, tour);
        if (!run["best"].is_object()) return "bad run.json_has_no_best";
        const double stated = run["best"]["cost"].get<double>();
        if (length != stated)
            return "bad length_" + Text(length) + "_but_run.json_says_" + Text(stated);
        return "ok length=" + Text(length);
    } catch (const std::exception& error) {
        return "bad " + Text(std::string(error.what()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tabu48_run_facts OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::ifstream in(dir + "/run.json");
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json run = nlohmann::json::parse(text.str(), nullptr, false);
    if (!in || run.is_discarded() || !run.is_object()) {
        std::fprintf(stderr, "tabu48_run_facts: cannot read %s/run.json\n", dir.c_str());
        return 1;
    }
    std::printf("run exit=%s end=%s seconds=%s startedAtUnix=%s workers=%s\n",
                Text(run["exitStatus"]).c_str(), Text(run["endReason"]).c_str(),
                Text(run["seconds"]).c_str(), Text(run["startedAtUnixSeconds"]).c_str(),
                Text(run["options"]["workers"]).c_str());
    std::printf("tour %s\n", CheckTour(dir, run).c_str());
    for (const nlohmann::json& h : run["hosts"]) {
        std::printf(
            "host name=%s state=%s master=%s processors=%s started=%s lost=%s atEnd=%s reports=%s "
            "steps=%s best=%s "
            "last=%s suspect=%s reason=%s\n",
            Text(h["name"]).c_str(), Text(h["state"]).c_str(), Text(h["master"]).c_str(),
            Text(h["processors"]).c_str(), Text(h["workers"]["started"]).c_str(),
            Text(h["workers"]["lost"]).c_str(), Text(h["workers"]["atEnd"]).c_str(),
            Text(h["reports"]).c_str(), Text(h["stepsPerSecond"]).c_str(), Text(h["best"]).c_str(),
            Text(h["lastReportSeconds"]).c_str(), Text(h["suspectSeconds"]).c_str(),
            Text(h["reason"]).c_str());
    }
    for (const nlohmann::json& w : run["workers"]) {
        std::printf("worker slot=%s host=%s end=%s lostBy=%s started=%s ended=%s reports=%s\n",
                    Text(w["slot"]).c_str(), Text(w["host"]).c_str(), Text(w["end"]).c_str(),
                    Text(w["lostBy"]).c_str(), Text(w["startedSeconds"]).c_str(),
                    Text(w["endedSeconds"]).c_str(), Text(w["reports"]).c_str());
    }
    return 0;
}
