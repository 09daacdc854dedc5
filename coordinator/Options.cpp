#include "coordinator/Options.h"

#include <wx/cmdline.h>
#include <wx/msgout.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>

#include "coordinator/CommandLine.h"
#include "flight/Seeds.h"
#include "output/ShownText.h"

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
    return BytesFromWx(line);
}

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

// What an option's value says is wrong with it; nothing when it is right or absent.
using Complaint = std::optional<std::string>;

enum class Least { From, Above };  // from 0 allows 0; above 0 does not
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// A numeric option as one line of data. Its error states the very bounds it is checked against,
// so that the two cannot drift apart; an int field reads a whole number, the others a real one.
struct NumberOption {
    const char* name;
    std::variant<int Options::*, double Options::*, std::optional<double> Options::*> field;
    const char* what;  // the kind of value, ahead of its bounds in the error ("" for a count)
    Least leastIs;
    double least;
    double most;        // kUnbounded for none
    const char* aside;  // after the bounds in the error
};

// An option naming a file, a folder or a program: anything but empty.
struct NameOption {
    const char* name;
    std::string Options::*field;
    const char* what;  // "--NAME needs WHAT"
};

// An option whose check is its own.
using ReadOption = Complaint (*)(const wxCmdLineParser& parser, Options& options);

std::string WholeText(double value) { return std::to_string(static_cast<long>(value)); }

std::string MustBe(const NumberOption& option) {
    std::string text = option.what;
    if (!text.empty()) text += ' ';
    text += (option.leastIs == Least::From ? "from " : "above ") + WholeText(option.least);
    if (option.most != kUnbounded)
        text += (option.leastIs == Least::From ? " to " : " and at most ") + WholeText(option.most);
    return text + option.aside;
}

bool Within(const NumberOption& option, double value) {
    const bool aboveLeast =
        option.leastIs == Least::From ? value >= option.least : value > option.least;
    return std::isfinite(value) && aboveLeast && value <= option.most;
}

// The value of --NAME as it was typed ("--NAME V" or "--NAME=V"; the last one counts, as for the
// parser), so that an error quotes the user's own text rather than the number it was read as.
std::string TypedValue(const std::vector<std::string>& args, const std::string& name) {
    const std::string option = "--" + name;
    std::string typed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == option && i + 1 < args.size())
            typed = args[i + 1];
        else if (args[i].rfind(option + "=", 0) == 0)
            typed = args[i].substr(option.size() + 1);
    }
    return typed;
}

Complaint OutOfBounds(const NumberOption& option, const std::vector<std::string>& args) {
    return "--" + std::string(option.name) + " must be " + MustBe(option) + ", not " +
           TypedValue(args, option.name);
}

Complaint ReadNumber(const wxCmdLineParser& parser, const std::vector<std::string>& args,
                     const NumberOption& option, int& field) {
    long number = 0;
    if (!parser.Found(option.name, &number)) return std::nullopt;
    if (!Within(option, static_cast<double>(number))) return OutOfBounds(option, args);
    field = static_cast<int>(number);
    return std::nullopt;
}

// Real is double, or std::optional<double> for an option without a default.
template <typename Real>
Complaint ReadNumber(const wxCmdLineParser& parser, const std::vector<std::string>& args,
                     const NumberOption& option, Real& field) {
    double real = 0;
    if (!parser.Found(option.name, &real)) return std::nullopt;
    if (!Within(option, real)) return OutOfBounds(option, args);
    field = real;
    return std::nullopt;
}

Complaint Read(const wxCmdLineParser& parser, const std::vector<std::string>& args,
               const NumberOption& option, Options& options) {
    return std::visit([&](auto field) { return ReadNumber(parser, args, option, options.*field); },
                      option.field);
}

Complaint Read(const wxCmdLineParser& parser, const std::vector<std::string>&,
               const NameOption& option, Options& options) {
    wxString text;
    if (!parser.Found(option.name, &text)) return std::nullopt;
    if (text.empty()) return "--" + std::string(option.name) + " needs " + option.what;
    // The bytes typed come back whole from the parser; should they ever not, the option is
    // refused rather than taken as absent.
    options.*option.field = BytesFromWx(text);
    if ((options.*option.field).empty())
        return "--" + std::string(option.name) + ": its value cannot be read back as bytes";
    return std::nullopt;
}

Complaint Read(const wxCmdLineParser& parser, const std::vector<std::string>&, ReadOption read,
               Options& options) {
    return read(parser, options);
}

Complaint ReadTime(const wxCmdLineParser& parser, Options& options) {
    options.timeGiven = parser.Found("time");
    return std::nullopt;
}

Complaint ReadWorkers(const wxCmdLineParser& parser, Options& options) {
    wxString text;
    if (!parser.Found("workers", &text)) return std::nullopt;
    std::string error;
    if (!ParseWorkerCounts(BytesFromWx(text), options.workerCounts, error)) return error;
    options.workers = options.workerCounts.front();
    options.workersGiven = true;
    return std::nullopt;
}

Complaint ReadTarget(const wxCmdLineParser& parser, Options& options) {
    wxString text;
    if (!parser.Found("target", &text)) return std::nullopt;
    options.targetGiven = true;
    double real = 0;
    if (text == "none") {
        options.noTarget = true;
    } else if (text.EndsWith("%")) {
        const wxString percent = text.Left(text.length() - 1);
        if (!percent.ToCDouble(&real) || !std::isfinite(real) || real < 0)
            return "--target as a gap must be a percentage of 0 or more above the optimum, such "
                   "as 5%, not '" +
                   BytesFromWx(text) + "'";
        options.targetGap = real;
    } else if (!text.ToCDouble(&real) || !std::isfinite(real) || real <= 0) {
        return "--target must be a tour cost above 0, or 'none' to run to the time limit, not '" +
               BytesFromWx(text) + "'";
    } else {
        options.target = real;
    }
    return std::nullopt;
}

Complaint ReadMasterAddress(const wxCmdLineParser& parser, Options& options) {
    wxString text;
    if (!parser.Found("master-address", &text)) return std::nullopt;
    if (text.empty() || text.find_first_of(" \t") != wxString::npos)
        return "--master-address needs one host name or address, not '" + BytesFromWx(text) + "'";
    options.masterAddress = BytesFromWx(text);
    return std::nullopt;
}

Complaint ReadSeed(const wxCmdLineParser& parser, Options& options) {
    wxString text;
    if (!parser.Found("seed", &text)) return std::nullopt;
    if (!ParseRunSeed(BytesFromWx(text), options.seed))
        return "--seed must be a decimal number from 0 to 18446744073709551615, not '" +
               BytesFromWx(text) + "'";
    options.seedGiven = true;
    return std::nullopt;
}

Complaint ReadRelays(const wxCmdLineParser& parser, Options& options) {
    wxString text;
    if (!parser.Found("relays", &text)) return std::nullopt;
    long number = 0;
    if (text == "off") {
        options.relays = 0;
    } else if (text != "auto") {
        if (!text.ToLong(&number) || number < 1 || number > kMostRelays)
            return "--relays must be auto, off or a number from 1 to " +
                   std::to_string(kMostRelays) + ", not '" + BytesFromWx(text) + "'";
        options.relays = static_cast<int>(number);
    }
    return std::nullopt;
}

// The options that take a value, in the order they are checked: the first wrong one is reported.
const std::variant<NumberOption, NameOption, ReadOption> kValueOptions[] = {
    NameOption{"instance", &Options::instancePath, "a file name"},
    ReadWorkers,
    NumberOption{"runs", &Options::runs, "", Least::From, 1, kMostRuns, ""},
    NumberOption{"optimum", &Options::optimum, "a tour cost", Least::Above, 0, kUnbounded, ""},
    NumberOption{"time", &Options::seconds, "a number of seconds", Least::Above, 0, kMostSeconds,
                 " (115 days)"},
    ReadTime,
    NumberOption{"prove", &Options::proveSeconds, "a number of seconds", Least::From, 0,
                 kMostSeconds, ""},
    NumberOption{"improver-nice", &Options::improverNice, "", Least::From, 0, 19, ""},
    ReadTarget,
    NumberOption{"elite", &Options::elite, "", Least::From, 0, kMostElite, ""},
    NameOption{"out", &Options::outDir, "a folder name"},
    NameOption{"worker", &Options::workerPath, "a program path"},
    NameOption{"hosts", &Options::hostsPath, "a hostfile name"},
    ReadMasterAddress,
    ReadSeed,
    ReadRelays,
};

Complaint ReadValues(const wxCmdLineParser& parser, const std::vector<std::string>& args,
                     Options& options) {
    for (const auto& option : kValueOptions) {
        const Complaint complaint =
            std::visit([&](const auto& row) { return Read(parser, args, row, options); }, option);
        if (complaint) return complaint;
    }
    return std::nullopt;
}

// The program name wxCmdLineParser expects first, then the arguments, as a wide argv. Each
// argument is converted so that it converts back to its very bytes, whatever the locale: a
// path is never changed or dropped on its way through the parser.
class Argv {
public:
    explicit Argv(const std::vector<std::string>& args) : storage_{L"tabu48"} {
        for (const std::string& arg : args) storage_.push_back(WxFromBytes(arg).ToStdWstring());
        for (std::wstring& arg : storage_) pointers_.push_back(arg.data());
        pointers_.push_back(nullptr);
    }
    int count() const { return static_cast<int>(storage_.size()); }
    wchar_t** values() { return pointers_.data(); }

private:
    std::vector<std::wstring> storage_;
    std::vector<wchar_t*> pointers_;
};

constexpr const char* kReplayUsage = "   or: tabu48 replay RUN_DIR [--index I] [--trace FILE]";

void DescribeUsage(wxCmdLineParser& parser) {
    parser.SetLogo(
        "tabu48: parallel tabu search for the travelling salesman, on instances of 5 to 3000 "
        "cities");
    parser.AddUsageText(
        "\nResults in the --out folder: best.tour, run.json, convergence.csv, tour.svg, "
        "convergence.svg,\n"
        "workers.log, instance.tsp, flight.rec (tabu48 replay RUN_DIR [--index I] [--trace FILE]\n"
        "runs the workers' searches again from it). Exit status: 0 finished (time limit, target,\n"
        "proven optimal, or stopped by Ctrl-C, SIGTERM, SIGHUP or SIGQUIT), 2 bad options or\n"
        "instance file, 3 virtual-machine failure (no daemon, no worker could run or reported, "
        "all\n"
        "workers lost), 4 finished but a results file could not be written in full, 5 finished\n"
        "without a single tour, 130 a second Ctrl-C ended the run at once.\n"
        "A series (--runs N, or --workers 1,2,4) puts each run in its own folder (w2-run03/) and\n"
        "runs.csv, summary.json, ttt.svg (time to target) and convergence.svg at the top.");
}

// The parser knows only the search's own options; the replay's command line goes right under
// its usage line.
std::string WithReplayUsage(const std::string& usage) {
    const std::string::size_type line = usage.find("Usage:");
    const std::string::size_type end = usage.find('\n', line == std::string::npos ? 0 : line);
    if (line == std::string::npos || end == std::string::npos) return usage + kReplayUsage + "\n";
    return usage.substr(0, end + 1) + kReplayUsage + "\n" + usage.substr(end + 1);
}

// wxCmdLineParser's own status: 0 parsed, -1 help asked for, else a complaint, kept in
// complaint rather than printed.
int ParseQuietly(wxCmdLineParser& parser, std::string& complaint) {
    CapturedOutput captured;
    wxMessageOutput* previous = wxMessageOutput::Set(&captured);
    const int status = parser.Parse(false);
    wxMessageOutput::Set(previous);
    complaint = FirstLine(captured.text);
    return status;
}

}  // namespace

double DefaultSeconds(int cities) { return 30 * std::max(1.0, cities / 200.0); }

ParsedOptions ParseOptions(const std::vector<std::string>& args, int defaultWorkers) {
    Argv argv(args);
    wxCmdLineParser parser(kCommandLine, argv.count(), argv.values());
    DescribeUsage(parser);
    std::string complaint;
    const int status = ParseQuietly(parser, complaint);
    ParsedOptions parsed;
    if (status == -1) {
        parsed.outcome = ParsedOptions::Outcome::Help;
        parsed.message = WithReplayUsage(BytesFromWx(parser.GetUsageString()));
        return parsed;
    }
    if (status != 0) return Failure(complaint);

    parsed.options.workers = defaultWorkers;
    Options& options = parsed.options;
    if (const Complaint wrong = ReadValues(parser, args, options)) return Failure(*wrong);
    options.record = !parser.Found("no-record");
    options.improve = !parser.Found("no-polish");
    options.quiet = parser.Found("quiet");
    options.verbose = parser.Found("verbose");
    if (options.quiet && options.verbose)
        return Failure("--quiet and --verbose cannot be used together");
    parsed.outcome = ParsedOptions::Outcome::Run;
    return parsed;
}

bool IsSeries(const Options& options) {
    return options.runs > 1 || options.workerCounts.size() > 1;
}

}  // namespace coordinator
