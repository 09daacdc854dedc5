/*
 * Checks how the command line becomes an Options value, a help text or a one-line error. Each case
 * passes its arguments to ParseOptions through Parse, which fixes the processor count, then looks
 * at the outcome before it trusts the options or the message. The "given" flags are checked beside
 * the values, because they tell a typed value from a default that happens to be equal. The last
 * cases switch the C library's locale for a while to show that paths and quoted values come
 * through byte for byte.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "coordinator/Options.h"

using coordinator::IsSeries;
using coordinator::Options;
using coordinator::ParsedOptions;
using coordinator::ParseOptions;

namespace {

// A fixed count in place of the machine's own, so the default number of workers is the same
// wherever the tests run.
constexpr int kProcessors = 3;

ParsedOptions Parse(const std::vector<std::string>& args) {
    return ParseOptions(args, kProcessors);
}

TEST(Options, DefaultsWithoutArguments) {
    const ParsedOptions parsed = Parse({});
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << parsed.message;
    const Options& o = parsed.options;
    EXPECT_EQ(o.instancePath, "");
    // The default is the processor count handed to the parser, while workersGiven stays false to
    // mark it as not chosen by the user.
    EXPECT_EQ(o.workers, kProcessors);
    EXPECT_FALSE(o.workersGiven) << "one per processor of each host, once the hosts are known";
    EXPECT_EQ(o.hostsPath, "");
    EXPECT_EQ(o.masterAddress, "");
    EXPECT_EQ(o.seconds, 30);
    EXPECT_FALSE(o.timeGiven) << "the length follows the instance's size";
    EXPECT_FALSE(o.targetGiven);
    EXPECT_EQ(o.elite, 4);
    EXPECT_EQ(o.outDir, "");
    EXPECT_EQ(o.workerPath, "");
    EXPECT_TRUE(o.improve);
    EXPECT_EQ(o.proveSeconds, 30);
    EXPECT_FALSE(o.quiet);
    EXPECT_FALSE(o.verbose);
}

TEST(Options, EveryOptionIsTaken) {
    // The values differ from the defaults, so an option that is parsed but not stored shows up.
    // The order is mixed, and --no-polish and --verbose stand between options that take a value.
    const ParsedOptions parsed =
        Parse({"--instance",       "a.tsp",    "--workers",   "5",         "--time",  "2.5",
               "--target",         "10700",    "--elite",     "0",         "--out",   "o",
               "--worker",         "w",        "--no-polish", "--verbose", "--hosts", "cluster.txt",
               "--master-address", "10.0.0.1", "--prove",     "0.5"});
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << parsed.message;
    const Options& o = parsed.options;
    EXPECT_EQ(o.instancePath, "a.tsp");
    EXPECT_EQ(o.workers, 5);
    EXPECT_TRUE(o.workersGiven);
    EXPECT_EQ(o.hostsPath, "cluster.txt");
    EXPECT_EQ(o.masterAddress, "10.0.0.1");
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_TRUE(o.targetGiven);
    EXPECT_DOUBLE_EQ(o.target, 10700);
    // Zero is the lowest elite size allowed and must be stored as such, not taken for a missing
    // value.
    EXPECT_EQ(o.elite, 0);
    EXPECT_EQ(o.outDir, "o");
    EXPECT_EQ(o.workerPath, "w");
    EXPECT_FALSE(o.improve);
    EXPECT_TRUE(o.verbose);
    EXPECT_DOUBLE_EQ(o.proveSeconds, 0.5);
}

TEST(Options, ProveZeroTurnsTheProofOff) {
    // Zero is a valid value here, unlike for --time, which must be above 0.
    const ParsedOptions parsed = Parse({"--prove", "0"});
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << parsed.message;
    EXPECT_EQ(parsed.options.proveSeconds, 0);
}

TEST(Options, EqualsSignAndShortSwitches) {
    // The = form must give the same result as a value in the next argument, and -q the same as
    // --quiet.
    const ParsedOptions parsed = Parse({"--time=7", "--workers=1", "-q"});
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << parsed.message;
    EXPECT_DOUBLE_EQ(parsed.options.seconds, 7);
    EXPECT_EQ(parsed.options.workers, 1);
    EXPECT_TRUE(parsed.options.quiet);
}

TEST(Options, HelpGivesTheUsage) {
    for (const char* help : {"--help", "-h"}) {
        const ParsedOptions parsed = Parse({help});
        ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Help) << help;
        for (const char* option :
             {"--instance", "--workers", "--time", "--target", "--elite", "--out", "--worker",
              "--no-polish", "--quiet", "--verbose", "--hosts", "--master-address", "Exit status"})
            EXPECT_NE(parsed.message.find(option), std::string::npos) << option;
        // Both commands stand in the usage lines, and no option's text breaks off.
        const std::string::size_type usage = parsed.message.find("Usage: tabu48");
        // The positions are kept so that the order can be checked as well: the main usage line,
        // then the replay line, then the list of options.
        const std::string::size_type replay =
            parsed.message.find("\n   or: tabu48 replay RUN_DIR [--index I] [--trace FILE]\n");
        ASSERT_NE(usage, std::string::npos) << parsed.message;
        ASSERT_NE(replay, std::string::npos) << parsed.message;
        EXPECT_LT(usage, replay);
        EXPECT_LT(replay, parsed.message.find("--help")) << parsed.message;
        // The phrase is searched for as one unbroken line, so wrapping the help text inside it
        // would fail the test.
        EXPECT_NE(parsed.message.find("the proof only measures the workers' best (its own tours "
                                      "are discarded)"),
                  std::string::npos)
            << parsed.message;
        // Here the line break is part of what is expected: the exit status text wraps right after
        // "finished".
        EXPECT_NE(parsed.message.find("5 finished\nwithout a single tour"), std::string::npos)
            << parsed.message;
    }
}

TEST(Options, TargetNoneRunsToTheTimeLimit) {
    const ParsedOptions parsed = Parse({"--target", "none"});
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << parsed.message;
    // The target counts as given although there is none, which tells 'none' apart from leaving the
    // option out.
    EXPECT_TRUE(parsed.options.targetGiven);
    EXPECT_TRUE(parsed.options.noTarget);
    EXPECT_FALSE(Parse({"--target", "10700"}).options.noTarget);
}

TEST(Options, TheSeedAndTheFlightRecord) {
    ParsedOptions parsed = Parse({});
    EXPECT_FALSE(parsed.options.seedGiven) << "the run takes one from the clock";
    EXPECT_TRUE(parsed.options.record) << "recorded by default";
    // This is 2^64 - 1, the largest value an unsigned 64-bit seed can hold. A parser going through
    // a double or a signed type would lose it.
    parsed = Parse({"--seed", "18446744073709551615", "--no-record"});
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << parsed.message;
    EXPECT_TRUE(parsed.options.seedGiven);
    EXPECT_EQ(parsed.options.seed, 18446744073709551615u);
    EXPECT_FALSE(parsed.options.record);
    // Zero is an ordinary seed; whether one was typed is told by seedGiven, not by the value.
    EXPECT_EQ(Parse({"--seed", "0"}).options.seed, 0u);
    // In turn: empty, one above the largest value, trailing text, hexadecimal and a leading space.
    // The standard strtoull would skip that space and stop quietly at the "a" of 12a, so the whole
    // text has to be checked.
    for (const char* bad : {"", "18446744073709551616", "12a", "0x10", " 7"}) {
        parsed = Parse({"--seed", bad});
        EXPECT_EQ(parsed.outcome, ParsedOptions::Outcome::Error) << '"' << bad << '"';
        EXPECT_NE(parsed.message.find(std::string("--seed must be a decimal number from 0 to "
                                                  "18446744073709551615, not '") +
                                      bad + "'"),
                  std::string::npos)
            << parsed.message;
    }
}

TEST(Options, ASeriesOfRunsOverWorkerCountsWithAGapTarget) {
    // One command line combines both ways to ask for a series, several runs and several worker
    // counts, with a target given as a percentage and the optimum it refers to.
    ParsedOptions parsed =
        Parse({"--runs", "5", "--workers", "1,2,4", "--target", "150%", "--optimum", "10628"});
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << parsed.message;
    const Options& o = parsed.options;
    EXPECT_EQ(o.runs, 5);
    EXPECT_EQ(o.workerCounts, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(o.workers, 1) << "the first count";
    EXPECT_TRUE(o.workersGiven);
    EXPECT_TRUE(o.targetGiven);
    EXPECT_FALSE(o.noTarget);
    // The gap is optional and is dereferenced next, so its presence is asserted first.
    ASSERT_TRUE(o.targetGap);
    EXPECT_DOUBLE_EQ(*o.targetGap, 150);
    ASSERT_TRUE(o.optimum);
    EXPECT_DOUBLE_EQ(*o.optimum, 10628);
    EXPECT_TRUE(IsSeries(o));

    parsed = Parse({"--workers", "3", "--target", "0%"});
    ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << parsed.message;
    // A single count also fills the list, so the counts can be read from workerCounts in either
    // case.
    EXPECT_EQ(parsed.options.workerCounts, (std::vector<int>{3}));
    EXPECT_DOUBLE_EQ(*parsed.options.targetGap, 0) << "the optimum itself";
    EXPECT_FALSE(IsSeries(parsed.options)) << "one run, as ever";
    // More than one run or more than one worker count is each enough to make a series; neither is
    // needed for the other.
    EXPECT_TRUE(IsSeries(Parse({"--runs", "2"}).options));
    EXPECT_TRUE(IsSeries(Parse({"--workers", "2,1"}).options));
    EXPECT_FALSE(IsSeries(Parse({}).options));
    // A plain number is a tour cost, so the gap stays empty and the two kinds of target can be
    // told apart.
    EXPECT_FALSE(Parse({"--target", "10700"}).options.targetGap);
}

TEST(Options, BadUsageIsOneLineNamingTheOption) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each row pairs arguments with a piece of the expected message. Ranges are tried just outside
    // their ends, such as 0 and 257 workers or an elite size of -1 and 1001. In a list the message
    // names the entry at fault: "1,300" complains about 300.
    const Case cases[] = {
        {{"--workers", "0"}, "--workers must be from 1 to 256, not 0"},
        {{"--workers", "257"}, "--workers must be from 1"},
        {{"--workers", "two"}, "workers"},
        {{"--workers", "1,,2"}, "--workers must be a count or a list of counts such as 1,2,4"},
        {{"--workers", "1,2,"}, "not '1,2,'"},
        {{"--workers", "1,300"}, "--workers must be from 1 to 256, not 300"},
        {{"--workers", "2,1,2"}, "--workers lists 2 twice"},
        {{"--workers", "-1"}, "workers"},
        {{"--runs", "0"}, "--runs must be from 1 to 10000, not 0"},
        {{"--runs", "many"}, "runs"},
        {{"--target", "-5%"}, "--target as a gap must be a percentage of 0 or more"},
        {{"--target", "%"}, "not '%'"},
        {{"--target", "5%%"}, "not '5%%'"},
        {{"--optimum", "0"}, "--optimum must be a tour cost above 0"},
        {{"--time", "0"}, "--time must be a number of seconds above 0"},
        {{"--prove", "-1"}, "--prove must be a number of seconds from 0"},
        {{"--prove", "x"}, "prove"},
        {{"--time", "-3"}, "--time"},
        {{"--time", "abc"}, "time"},
        {{"--target", "0"}, "--target must be a tour cost above 0, or 'none'"},
        {{"--target", "nan"}, "--target must be a tour cost above 0"},
        {{"--target", "cheap"}, "not 'cheap'"},
        {{"--time", "1e20"}, "--time must be a number of seconds above 0 and at most 10000000"},
        // The value is quoted as typed, not as the number it was read as (1e+07).
        {{"--time", "10000001"}, "at most 10000000 (115 days), not 10000001"},
        {{"--time=10000000.5"}, ", not 10000000.5"},
        {{"--prove", "1e9"}, "--prove must be a number of seconds from 0 to 10000000, not 1e9"},
        {{"--optimum", "-0.0"}, "--optimum must be a tour cost above 0, not -0.0"},
        {{"--elite", "-1"}, "--elite must be from 0 to 1000, not -1"},
        {{"--elite", "1001"}, "--elite"},
        {{"--instance", ""}, "--instance needs a file name"},
        {{"--out", ""}, "--out needs a folder name"},
        {{"--worker", ""}, "--worker needs a program path"},
        {{"--hosts", ""}, "--hosts needs a hostfile name"},
        {{"--master-address", ""}, "--master-address needs one host name or address"},
        {{"--master-address", "10.0.0.1 10.0.0.2"},
         "--master-address needs one host name or address, not '10.0.0.1 10.0.0.2'"},
        {{"--quiet", "--verbose"}, "--quiet and --verbose cannot be used together"},
        {{"--bogus"}, "bogus"},
        {{"--time"}, "time"},
        {{"stray"}, "stray"},
    };
    for (const Case& c : cases) {
        std::string joined;
        // The arguments are joined only to label a failure with the command line that caused it.
        for (const std::string& a : c.args) joined += a + " ";
        const ParsedOptions parsed = Parse(c.args);
        EXPECT_EQ(parsed.outcome, ParsedOptions::Outcome::Error) << joined;
        EXPECT_NE(parsed.message.find(c.says), std::string::npos)
            << joined << "-> " << parsed.message;
        // A message with a line break would no longer be one line on the console, so none may
        // appear, whichever argument was wrong.
        EXPECT_EQ(parsed.message.find('\n'), std::string::npos)
            << joined << "-> " << parsed.message;
        EXPECT_FALSE(parsed.message.empty()) << joined;
    }
}

}  // namespace

namespace {

// The C library's locale for the life of a test case; wx converts char text through it.
class Locale {
public:
    // Calling setlocale with a null name only asks for the current locale. The string it returns
    // may be overwritten by the next call, so it is copied into before_ before the constructor's
    // body switches to the new one.
    explicit Locale(const char* name) : before_(std::setlocale(LC_ALL, nullptr)) {
        // A null result means the system lacks that locale and nothing was changed; the test has
        // to ask usable() before relying on it.
        usable_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    // Restores the former locale on every way out, including a failed assertion that returns
    // early, so later tests are not affected.
    ~Locale() { std::setlocale(LC_ALL, before_.c_str()); }
    bool usable() const { return usable_; }

private:
    std::string before_;
    bool usable_ = false;
};

}  // namespace

// A path is the system's bytes in no encoding: each is taken as typed, under any locale, and an
// option's value is never dropped on its way through the parser.
TEST(Options, PathsAreTakenByteForByteUnderAnyLocale) {
    // The samples mix valid UTF-8, a lone \xE9 and the bytes \xFF\xFE, which are not valid UTF-8,
    // an escape character, a tab, and backslashes that look like escapes but must stay as they
    // are. Some literals are split because a hex escape takes in all the hex digits after it: \xB6
    // followed by 48 would otherwise be read as one number.
    const std::vector<std::string> paths = {
        "gr\xC3\xB6"
        "48.tsp",
        "o \xC3\xA4 \xE2\x98\x83",
        "gr\xE9"
        "48.tsp",
        "a b/c\xFF\xFE",
        "\x1B[2J.tsp",
        "C:\\x41\\tour",
        "tab\there"};
    for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
        // Lives for one pass of the loop, so each locale is undone before the next is set.
        const Locale scoped(locale);
        ASSERT_TRUE(scoped.usable()) << locale;
        for (const std::string& path : paths) {
            // Covers both ways to pass a value, separate and joined with =, since they may take
            // different paths through the parser.
            const ParsedOptions parsed =
                Parse({"--instance", path, "--out=" + path, "--worker", path, "--hosts", path});
            ASSERT_EQ(parsed.outcome, ParsedOptions::Outcome::Run)
                << locale << ": " << parsed.message;
            const Options& o = parsed.options;
            EXPECT_EQ(o.instancePath, path) << locale;
            EXPECT_EQ(o.outDir, path) << locale;
            EXPECT_EQ(o.workerPath, path) << locale;
            EXPECT_EQ(o.hostsPath, path) << locale;
        }
    }
}

// A complaint quotes the user's own bytes (the console escapes them when it shows the line).
TEST(Options, ComplaintsQuoteTheBytesTyped) {
    // The C locale is the hard case: the bytes above 127 below are not ASCII, so a conversion
    // through it could lose or replace them.
    const Locale scoped("C");
    // The whole message is compared, not a part of it, so a byte added, dropped or replaced
    // anywhere fails. \xE9 alone is not valid UTF-8.
    EXPECT_EQ(Parse({"--target", "gr\xE9"}).message,
              "--target must be a tour cost above 0, or 'none' to run to the time limit, not "
              "'gr\xE9'");
    // Here the two bytes form one UTF-8 character, and they too must come back unchanged.
    EXPECT_EQ(Parse({"--relays", "\xC3\xB6"}).message,
              "--relays must be auto, off or a number from 1 to 64, not '\xC3\xB6'");
}

// Without --time a run lasts 30 s, and from 200 cities on 30 s per 200 cities; a --time given is
// kept whatever the size.
TEST(Options, TheDefaultTimeGrowsWithTheSize) {
    // Below 200 cities the 30 s floor holds. Above it the time is 30 * cities / 200: 201 cities
    // give 30.15 s and 1002 give 150.3 s, so it grows with each city and not in steps of 200.
    const struct {
        int cities;
        double seconds;
    } cases[] = {{5, 30}, {48, 30}, {200, 30}, {201, 30.15}, {1002, 150.3}, {3000, 450}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(coordinator::DefaultSeconds(c.cities), c.seconds) << c.cities;
    // The typed value equals the default on purpose: timeGiven must record that the option was
    // present, not that its value differs from 30.
    const ParsedOptions given = Parse({"--time", "30"});
    EXPECT_TRUE(given.options.timeGiven);
    EXPECT_TRUE(Parse({"--time=2"}).options.timeGiven);
}
