#include "coordinator/Options.h"

#include <wx/cmdline.h>
#include <wx/msgout.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "flight/Seeds.h"

namespace coordinator {

namespace {

// Collects what wxCmdLineParser would print, so that the caller can say it in one line.
class CapturedOutput : public wxMessageOutput {
public:
    wxString text;

protected:
    void Output(const wxString& str) override { text += str; }
};

// wxCmdLineParser may report several complaints, one per line; the first is the one to fix.
std::string FirstLine(const wxString& text) {
    wxString line = text;
    line.Trim(false);
    line = line.BeforeFirst('\n');
    line.Trim();
    return line.ToStdString();
}

constexpr wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show this help and exit", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, nullptr, "instance",
     "TSPLIB file of 48 cities to solve (default: the built-in att48)", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "workers",
     "workers searching at once, spread over the hosts by their processors (default: one per "
     "processor of each host); a list such as 1,2,4 runs the series for each count",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "runs",
     "runs of each worker count, one after another, each in its own folder, with runs.csv, "
     "summary.json, ttt.svg and convergence.svg over them (default 1)",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "time", "seconds the run lasts (default 30)",
     wxCMD_LINE_VAL_DOUBLE, 0},
    {wxCMD_LINE_OPTION, nullptr, "target",
     "stop as soon as the best tour costs this or less; 5% stops within 5 % of the optimum "
     "(known, --optimum, or proven before the runs); 'none' runs to the time limit (default: "
     "the optimum once proven; until then the known optimum of att48 or gr48)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "optimum",
     "the optimum's cost, for gaps and a target such as 5% (default: known for att48, gr48 and "
     "the instances shipped in instances/)",
     wxCMD_LINE_VAL_DOUBLE, 0},
    {wxCMD_LINE_OPTION, nullptr, "elite",
     "capacity of the elite list sent back to the workers (default 4)", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "out", "folder for the results (default runs/<date-time>/)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "worker", "worker program (default: szukacz next to tabu48)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "hosts",
     "PVM hostfile (see man pvmd3) of the hosts to run on besides this one (default: the virtual "
     "machine as it is)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "master-address",
     "address of this machine that the hosts reach, for a daemon started here (pvmd -n; default: "
     "found from the route to the first host)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "prove",
     "processor seconds the proof of optimality may use; 0 turns it off (default 30)",
     wxCMD_LINE_VAL_DOUBLE, 0},
    {wxCMD_LINE_OPTION, nullptr, "improver-nice",
     "niceness of the improver and the proof, 0 (the workers' priority) to 19 (only what the "
     "workers leave; default 19)",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "seed",
     "the run's seed, a decimal unsigned 64-bit number, from which every worker's seed is derived "
     "(default: from the clock)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "relays",
     "auto, off or N: a relay on each host answers its workers and reports to this coordinator "
     "(default auto: flat on one host with few workers, one relay per host otherwise)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-record",
     "write no flight record (flight.rec, what tabu48 replay needs)", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-polish",
     "only the workers' tours count: no improver, and the proof only measures", wxCMD_LINE_VAL_NONE,
     0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "print only the final summary and errors",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "v", "verbose", "also show the workers' output and the run's details",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// "4" or "1,2,4": distinct counts, each within bounds.
bool ParseWorkerCounts(const std::string& text, std::vector<int>& counts, std::string& error) {
    counts.clear();
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? comma : comma - at);
        if (item.empty() || item.size() > 9 ||
            item.find_first_not_of("0123456789") != std::string::npos) {
            error =
                "--workers must be a count or a list of counts such as 1,2,4, not '" + text + "'";
            return false;
        }
        const long count = std::stol(item);
        if (count < 1 || count > kMostWorkers) {
            error = "--workers must be from 1 to " + std::to_string(kMostWorkers) + ", not " +
                    std::to_string(count);
            return false;
        }
        if (std::find(counts.begin(), counts.end(), count) != counts.end()) {
            error = "--workers lists " + std::to_string(count) + " twice in '" + text + "'";
            return false;
        }
        counts.push_back(static_cast<int>(count));
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

ParsedOptions Failure(const std::string& what) {
    ParsedOptions parsed;
    parsed.outcome = ParsedOptions::Outcome::Error;
    parsed.message = what;
    return parsed;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args, int defaultWorkers) {
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back("tabu48");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    wxCmdLineParser parser(kOptions, static_cast<int>(storage.size()), argv.data());
    parser.SetLogo("tabu48: parallel tabu search for a 48-city travelling-salesman instance");
    parser.AddUsageText(
        "\nResults in the --out folder: best.tour, run.json, convergence.csv, tour.svg, "
        "convergence.svg,\n"
        "workers.log, instance.tsp, flight.rec (tabu48 replay RUN_DIR [--index I] [--trace FILE]\n"
        "runs the workers' searches again from it). Exit status: 0 finished (time limit, target,\n"
        "proven optimal, or stopped by Ctrl-C, SIGTERM, SIGHUP or SIGQUIT), 2 bad options or\n"
        "instance file, 3 virtual-machine failure (no daemon, no worker could run or reported, "
        "all\n"
        "workers lost), 130 a second Ctrl-C ended the run at once.\n"
        "A series (--runs N, or --workers 1,2,4) puts each run in its own folder (w2-run03/) and\n"
        "runs.csv, summary.json, ttt.svg (time to target) and convergence.svg at the top.");

    CapturedOutput captured;
    wxMessageOutput* previous = wxMessageOutput::Set(&captured);
    const int status = parser.Parse(false);
    wxMessageOutput::Set(previous);

    if (status == -1) {
        ParsedOptions parsed;
        parsed.outcome = ParsedOptions::Outcome::Help;
        parsed.message = parser.GetUsageString().ToStdString();
        return parsed;
    }
    if (status != 0) return Failure(FirstLine(captured.text));

    Options options;
    options.workers = defaultWorkers;
    wxString text;
    long number = 0;
    double real = 0;
    if (parser.Found("instance", &text)) {
        if (text.empty()) return Failure("--instance needs a file name");
        options.instancePath = text.ToStdString();
    }
    if (parser.Found("workers", &text)) {
        std::string error;
        if (!ParseWorkerCounts(text.ToStdString(), options.workerCounts, error))
            return Failure(error);
        options.workers = options.workerCounts.front();
        options.workersGiven = true;
    }
    if (parser.Found("runs", &number)) {
        if (number < 1 || number > kMostRuns)
            return Failure("--runs must be from 1 to " + std::to_string(kMostRuns) + ", not " +
                           std::to_string(number));
        options.runs = static_cast<int>(number);
    }
    if (parser.Found("optimum", &real)) {
        if (!std::isfinite(real) || real <= 0)
            return Failure("--optimum must be a tour cost above 0, not " +
                           wxString::FromCDouble(real).ToStdString());
        options.optimum = real;
    }
    if (parser.Found("time", &real)) {
        if (!std::isfinite(real) || real <= 0 || real > kMostSeconds)
            return Failure("--time must be a number of seconds above 0 and at most " +
                           std::to_string(static_cast<long>(kMostSeconds)) + " (115 days), not " +
                           wxString::FromCDouble(real).ToStdString());
        options.seconds = real;
    }
    if (parser.Found("prove", &real)) {
        if (!std::isfinite(real) || real < 0 || real > kMostSeconds)
            return Failure("--prove must be a number of seconds from 0 to " +
                           std::to_string(static_cast<long>(kMostSeconds)) + ", not " +
                           wxString::FromCDouble(real).ToStdString());
        options.proveSeconds = real;
    }
    if (parser.Found("improver-nice", &number)) {
        if (number < 0 || number > 19)
            return Failure("--improver-nice must be from 0 to 19, not " + std::to_string(number));
        options.improverNice = static_cast<int>(number);
    }
    if (parser.Found("target", &text)) {
        options.targetGiven = true;
        if (text == "none") {
            options.noTarget = true;
        } else if (text.EndsWith("%")) {
            const wxString percent = text.Left(text.length() - 1);
            if (!percent.ToCDouble(&real) || !std::isfinite(real) || real < 0)
                return Failure(
                    "--target as a gap must be a percentage of 0 or more above the optimum, "
                    "such as 5%, not '" +
                    text.ToStdString() + "'");
            options.targetGap = real;
        } else if (!text.ToCDouble(&real) || !std::isfinite(real) || real <= 0) {
            return Failure(
                "--target must be a tour cost above 0, or 'none' to run to the time "
                "limit, not '" +
                text.ToStdString() + "'");
        } else {
            options.target = real;
        }
    }
    if (parser.Found("elite", &number)) {
        if (number < 0 || number > kMostElite)
            return Failure("--elite must be from 0 to " + std::to_string(kMostElite) + ", not " +
                           std::to_string(number));
        options.elite = static_cast<int>(number);
    }
    if (parser.Found("out", &text)) {
        if (text.empty()) return Failure("--out needs a folder name");
        options.outDir = text.ToStdString();
    }
    if (parser.Found("worker", &text)) {
        if (text.empty()) return Failure("--worker needs a program path");
        options.workerPath = text.ToStdString();
    }
    if (parser.Found("hosts", &text)) {
        if (text.empty()) return Failure("--hosts needs a hostfile name");
        options.hostsPath = text.ToStdString();
    }
    if (parser.Found("master-address", &text)) {
        if (text.empty() || text.find_first_of(" \t") != wxString::npos)
            return Failure("--master-address needs one host name or address, not '" +
                           text.ToStdString() + "'");
        options.masterAddress = text.ToStdString();
    }
    if (parser.Found("seed", &text)) {
        if (!ParseRunSeed(text.ToStdString(), options.seed))
            return Failure("--seed must be a decimal number from 0 to 18446744073709551615, not '" +
                           text.ToStdString() + "'");
        options.seedGiven = true;
    }
    if (parser.Found("relays", &text)) {
        if (text == "off") {
            options.relays = 0;
        } else if (text != "auto") {
            if (!text.ToLong(&number) || number < 1 || number > kMostRelays)
                return Failure("--relays must be auto, off or a number from 1 to " +
                               std::to_string(kMostRelays) + ", not '" + text.ToStdString() + "'");
            options.relays = static_cast<int>(number);
        }
    }
    options.record = !parser.Found("no-record");
    options.improve = !parser.Found("no-polish");
    options.quiet = parser.Found("quiet");
    options.verbose = parser.Found("verbose");
    if (options.quiet && options.verbose)
        return Failure("--quiet and --verbose cannot be used together");

    ParsedOptions parsed;
    parsed.outcome = ParsedOptions::Outcome::Run;
    parsed.options = options;
    return parsed;
}

bool IsSeries(const Options& options) {
    return options.runs > 1 || options.workerCounts.size() > 1;
}

}  // namespace coordinator
