/*
 * Passes command lines through ParseOptions and PlanRun and checks what comes back: a plan with
 * its target, programs and results folder, the description of a series, or an error with its exit
 * status. The fixture builds a temporary folder with a worker script and a changed instance, and
 * fixes the processor count and clock seed, so the expected values do not depend on the machine.
 * Planning already creates and claims the results folder, which is why successive plans need
 * different ones. SnapshotInstance is a later step, tried on plans that succeeded.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/Options.h"
#include "output/CostText.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "series/PlanRun.h"
#include "tests/common/Fixtures.h"
#include "vm/Probe.h"

using namespace coordinator;
using coordinator_test::ReadText;
using coordinator_test::TempFolder;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The temporary stream is closed at the end of the statement, so the file is complete when the
// next line uses it. Binary mode keeps the bytes as given, which the digest and snapshot
// comparisons rely on. A file already there is replaced.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// att48 with one city moved by one unit: 48 cities whose optimum no one ships.
std::string UnknownInstanceText() {
    std::string text(problem::BuiltinInstanceText());
    // The newlines at both ends make this match a whole line, not the tail or start of a longer
    // one; the replacement puts them back.
    const std::string city = "\n1 6734 1453\n";
    const std::size_t at = text.find(city);
    EXPECT_NE(at, std::string::npos) << "att48 changed: pick another city to move";
    // The guard matters because EXPECT_NE does not stop the function, and replace at npos would
    // throw std::out_of_range.
    if (at != std::string::npos) text.replace(at, city.size(), "\n1 6735 1453\n");
    return text;
}

// A folder with a stand-in worker, facts of a 3-processor machine, and a console whose two
// streams the tests read back.
class PlanRunTest : public ::testing::Test {
protected:
    PlanRunTest() {
        std::filesystem::create_directory(folder / "bin");
        Write(folder / "bin/szukacz", "#!/bin/sh\n");
        // The execute permission is what makes the script acceptable as a worker; its content
        // plays no part in planning.
        chmod((folder / "bin/szukacz").c_str(), 0755);
        // Serves as a worker that is not executable, and as a path component under which no folder
        // or file can be created.
        Write(folder / "plain", "not a program, nor a folder\n");
        Write(unknownInstance, UnknownInstanceText());
        facts.processors = 3;
        facts.programFolder = folder / "bin";
        facts.clockSeed = 42;
    }
    // This body runs before the members are destroyed, so console still holds both pointers here
    // but must not write any more. Closing a stream from tmpfile also deletes its file.
    ~PlanRunTest() override {
        std::fclose(out_);
        std::fclose(err_);
    }

    // A plan for the arguments, its results in a folder of its own unless they name one.
    PlannedRun Plan(const std::vector<std::string>& args) {
        const ParsedOptions parsed = ParseOptions(args, facts.processors);
        EXPECT_EQ(parsed.outcome, ParsedOptions::Outcome::Run) << parsed.message;
        // The count goes up first, so the first plan of a test gets out1 and the second out2.
        // Reusing one folder would run into the claim left by the earlier plan. The value stays in
        // facts, where a test can look it up after the call.
        facts.defaultOutDir = folder / ("out" + std::to_string(++plans_));
        return PlanRun(parsed.options, facts, console);
    }

    static std::string Said(std::FILE* stream) {
        // Going back to the start returns everything written since the test began, not just the
        // latest text. C also requires a repositioning or flush between writing to a stream and
        // reading from it.
        std::rewind(stream);
        std::string text;
        // c is an int so that EOF stays distinct from every byte value.
        for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
        return text;
    }
    std::string Told() { return Said(out_); }
    std::string Warned() { return Said(err_); }

    // Members are initialised in the order they are declared: folder has to come before
    // unknownInstance, and both streams before console, because the later initialisers use them.
    TempFolder folder;
    const std::string unknownInstance = folder / "mine48.tsp";
    StartFacts facts;
    int plans_ = 0;
    std::FILE* out_ = std::tmpfile();
    std::FILE* err_ = std::tmpfile();
    Console console{Console::Level::Normal, false, out_, err_};
};

TEST_F(PlanRunTest, TheBuiltInInstanceAimsAtItsKnownOptimum) {
    const PlannedRun planned = Plan({});
    ASSERT_TRUE(planned.plan) << planned.error;
    const RunPlan& plan = *planned.plan;
    EXPECT_FALSE(planned.series) << "one run";
    EXPECT_EQ(plan.options.seed, 42u) << "the clock's seed without --seed";
    EXPECT_EQ(plan.instanceText, std::string(problem::BuiltinInstanceText()));
    EXPECT_EQ(plan.instanceDigest, ContentDigest(plan.instanceText));
    // One digest is of the instance text, the other of the file's bytes. They agree here and part
    // for a compressed file, as a later test shows.
    EXPECT_EQ(plan.fileDigest, plan.instanceDigest);
    EXPECT_EQ(plan.instanceExport, "") << "workers elsewhere use their own built-in att48";
    ASSERT_TRUE(plan.known);
    EXPECT_EQ(plan.known->name, "att48");
    ASSERT_TRUE(plan.target);
    EXPECT_EQ(*plan.target, 10628.0);
    EXPECT_EQ(plan.targetFrom, "known optimum");
    EXPECT_EQ(plan.workerPath, folder / "bin/szukacz");
    EXPECT_EQ(plan.probePath, folder / "bin/tabu48-probe");
    EXPECT_EQ(plan.relayPath, folder / "bin/tabu48-relay");
    EXPECT_EQ(plan.localProcessors, 3);
    EXPECT_FALSE(plan.hosts);
    EXPECT_EQ(plan.outDir, folder / "out1");
    EXPECT_TRUE(std::filesystem::is_directory(plan.outDir)) << "made, empty, for the run";
    EXPECT_EQ(plan.instanceSnapshot, "") << "taken only once the run is sure to start";
    // A plan with nothing to warn about prints nothing, even at the normal console level.
    EXPECT_EQ(Told() + Warned(), "");

    EXPECT_EQ(Plan({"--seed", "7"}).plan->options.seed, 7u);
}

TEST_F(PlanRunTest, TheTargetAndTheOptimumGapsAreMeasuredAgainst) {
    // An empty target means that no cost to aim at is known when the plan is made; known is what
    // gaps are measured against. The two are set independently, so one may be present without the
    // other.
    struct Case {
        std::vector<std::string> args;
        std::optional<double> target;
        std::string targetFrom;
        std::optional<KnownInstance> known;
    };
    const KnownInstance att48{"att48", 10628};
    // A percentage is added to the optimum in force: 1% above a given 10000 is 10100, 10% above
    // 20000 is 22000. For the unknown instance the target stays empty, but targetFrom tells
    // whether a proof may still supply it (\"proven optimum\") or not (\"none\" with --prove 0).
    const Case cases[] = {
        {{}, 10628, "known optimum", att48},
        {{"--target", "none"}, std::nullopt, "--target none", att48},
        {{"--target", "12000"}, 12000, "--target", att48},
        {{"--target", "5%"}, 10628 * 1.05, "--target 5%", att48},
        {{"--target", "1%", "--optimum", "10000"},
         10100,
         "--target 1%",
         KnownInstance{"--optimum", 10000}},
        // --optimum replaces the known optimum for gaps, not the target that came from it.
        {{"--optimum", "10000"}, 10628, "known optimum", KnownInstance{"--optimum", 10000}},
        {{"--instance", unknownInstance}, std::nullopt, "proven optimum", std::nullopt},
        {{"--instance", unknownInstance, "--prove", "0"}, std::nullopt, "none", std::nullopt},
        {{"--instance", unknownInstance, "--target", "10%", "--optimum", "20000"},
         22000,
         "--target 10%",
         KnownInstance{"--optimum", 20000}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        const PlannedRun planned = Plan(c.args);
        ASSERT_TRUE(planned.plan) << joined << "-> " << planned.error;
        const RunPlan& plan = *planned.plan;
        // This has to be an ASSERT: the lines below dereference the target as soon as the case
        // expects one.
        ASSERT_EQ(plan.target.has_value(), c.target.has_value()) << joined;
        if (c.target) {
            EXPECT_DOUBLE_EQ(*plan.target, *c.target) << joined;
            // For a percentage, options.target must hold the resulting cost too, not the
            // percentage: 5% above 10628 gives 11159.4 in both places.
            if (plan.options.targetGap) {
                EXPECT_DOUBLE_EQ(plan.options.target, *c.target) << joined << "the gap's cost";
            }
        }
        EXPECT_EQ(plan.targetFrom, c.targetFrom) << joined;
        ASSERT_EQ(plan.known.has_value(), c.known.has_value()) << joined;
        if (c.known) {
            EXPECT_EQ(plan.known->name, c.known->name) << joined;
            EXPECT_EQ(plan.known->optimum, c.known->optimum) << joined;
        }
    }
    // Silence also shows that no proof ran ahead of time: the one gap on the unknown instance
    // comes with its own --optimum.
    EXPECT_EQ(Told() + Warned(), "");
}

TEST_F(PlanRunTest, AGapWithoutAKnownOptimumProvesItFirst) {
    // A percentage needs an optimum to start from, and this instance has none on record, so
    // PlanRun has to find one before it can return a target.
    const PlannedRun planned = Plan({"--instance", unknownInstance, "--target", "5%"});
    ASSERT_TRUE(planned.plan) << planned.error;
    const RunPlan& plan = *planned.plan;
    EXPECT_EQ(plan.instanceExport, unknownInstance);
    // The three-iterator form of std::equal compares as many entries as instance.distances has, so
    // Odleglosc must be at least that long.
    EXPECT_TRUE(
        std::equal(plan.instance.distances.begin(), plan.instance.distances.end(), Odleglosc))
        << "installed for the run";
    ASSERT_TRUE(plan.known);
    EXPECT_EQ(plan.known->name, "proven before the runs");
    // The exact optimum is left open; what counts is that it is positive and that the target is
    // 1.05 times whatever was proven.
    EXPECT_GT(plan.known->optimum, 0);
    ASSERT_TRUE(plan.target);
    EXPECT_DOUBLE_EQ(*plan.target, plan.known->optimum * 1.05);
    EXPECT_EQ(Told(), "tabu48: proving the optimum first, alone (at most 30 processor seconds)\n");
}

TEST_F(PlanRunTest, ASeriesKnowsWhatItAimsAtAndMeasuresAgainst) {
    struct Case {
        std::vector<std::string> args;
        std::string targetText;
    };
    // Either several runs or several worker counts make a series. An absolute target keeps its own
    // cost and source even when --optimum is given, while a percentage names the optimum it was
    // worked out from.
    const Case cases[] = {
        {{"--runs", "2"}, "10628 (known optimum)"},
        {{"--workers", "1,2", "--target", "none"}, "none"},
        {{"--runs", "2", "--target", "5%"},
         "5% above the optimum 10628 (att48): " + CostText(10628 * 1.05)},
        {{"--runs", "2", "--target", "12000", "--optimum", "10000"}, "12000 (--target)"},
    };
    for (const Case& c : cases) {
        const PlannedRun planned = Plan(c.args);
        ASSERT_TRUE(planned.plan) << planned.error;
        ASSERT_TRUE(planned.series) << c.targetText;
        EXPECT_EQ(planned.series->targetText, c.targetText);
        EXPECT_EQ(planned.series->seed, 42u);
        EXPECT_EQ(planned.series->processors, 3);
        EXPECT_FALSE(planned.series->hostsGiven);
    }
    // With no --target, --optimum shows up as what the series measures against, with its source
    // beside it.
    const PlannedRun planned = Plan({"--runs", "3", "--optimum", "10000"});
    ASSERT_TRUE(planned.series);
    EXPECT_EQ(planned.series->runsPerCount, 3);
    ASSERT_TRUE(planned.series->optimum);
    EXPECT_EQ(*planned.series->optimum, 10000.0);
    EXPECT_EQ(planned.series->optimumFrom, "--optimum");
}

TEST_F(PlanRunTest, TheHostfileIsReadAndItsWarningsTold) {
    Write(folder / "hosts.txt", "$elsewhere.invalid\n");
    const PlannedRun planned = Plan({"--hosts", folder / "hosts.txt"});
    ASSERT_TRUE(planned.plan) << planned.error;
    ASSERT_TRUE(planned.plan->hosts);
    EXPECT_EQ(planned.plan->hosts->path, folder / "hosts.txt");
    // The / binds tighter than +, so the path is joined first and then becomes part of the
    // message. The hostfile is still accepted: this is a warning and the plan exists.
    EXPECT_TRUE(Has(Warned(), "tabu48: warning: " + folder / "hosts.txt" +
                                  ":1: '$' asks for a second daemon on elsewhere.invalid"))
        << Warned();
}

TEST_F(PlanRunTest, ARunThatCannotStartGetsOneLineAndItsExitStatus) {
    // A folder with just a run.json is enough to count as holding results; it need not come from a
    // real run.
    std::filesystem::create_directory(folder / "taken");
    Write(folder / "taken/run.json", "{}\n");
    Write(folder / "bad.tsp", "NAME : bad\nFLAVOUR : sweet\n");
    const std::string missing = folder / "missing";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string says;
        int exitStatus;
        // The default lets most cases leave this out; \"nothing\" names a folder that does not
        // exist, so no worker can be found in it.
        std::string programFolder = "bin";
    };
    // Cases with two faults pin down the order of the checks: the instance comes before the
    // hostfile, and the worker before the results folder. Worker problems end with
    // kExitVirtualMachine, the others with kExitUsage.
    const Case cases[] = {
        {"no instance file",
         {"--instance", missing},
         missing + ":0: cannot open the file: No such file or directory",
         kExitUsage},
        {"not an instance",
         {"--instance", folder / "bad.tsp"},
         "bad.tsp:2: unknown or unsupported keyword 'FLAVOUR'",
         kExitUsage},
        {"no hostfile",
         {"--hosts", missing},
         "tabu48: " + missing + ": cannot read the hostfile (No such file or directory)",
         kExitUsage},
        {"the instance is read before the hostfile",
         {"--hosts", missing, "--instance", missing},
         missing + ":0: cannot open the file",
         kExitUsage},
        {"no worker",
         {"--worker", folder / "plain"},
         "tabu48: cannot start the worker " + folder / "plain" +
             ": no such executable file (build szukacz, or give --worker PATH)",
         kExitVirtualMachine},
        {"no worker beside tabu48",
         {},
         "tabu48: cannot start the worker " + folder / "nothing/szukacz",
         kExitVirtualMachine,
         "nothing"},
        {"the worker before the results folder",
         {"--worker", missing, "--out", folder / "taken"},
         "tabu48: cannot start the worker",
         kExitVirtualMachine},
        {"results of another run",
         {"--out", folder / "taken"},
         "tabu48: --out " + folder / "taken" +
             " already holds a run's results (run.json); give a new folder, or move those results "
             "away first",
         kExitUsage},
        {"no optimum for a gap",
         {"--instance", unknownInstance, "--target", "5%", "--prove", "0"},
         "tabu48: --target 5% needs the optimum, and none is known for this instance: give "
         "--optimum COST, or let the proof find it (--prove above 0)",
         kExitUsage},
        {"no folder for the results",
         {"--out", folder / "plain/results"},
         "tabu48: cannot create the results folder " + folder / "plain/results" +
             ": Not a directory",
         kExitUsage},
    };
    for (const Case& c : cases) {
        // Set for each case, because facts outlives the loop pass and the \"nothing\" folder would
        // otherwise spoil the cases after it.
        facts.programFolder = folder / c.programFolder;
        const PlannedRun planned = Plan(c.args);
        EXPECT_FALSE(planned.plan) << c.what;
        EXPECT_FALSE(planned.series) << c.what;
        EXPECT_EQ(planned.exitStatus, c.exitStatus) << c.what;
        EXPECT_TRUE(Has(planned.error, c.says)) << c.what << "-> " << planned.error;
        EXPECT_FALSE(Has(planned.error, "\n")) << c.what;
        // Plan has just set defaultOutDir for this very case, so this looks at the folder that a
        // successful plan would have made.
        EXPECT_FALSE(std::filesystem::exists(facts.defaultOutDir))
            << c.what << ": no results folder for a run that does not start";
    }
    // The reason travels in planned.error alone; PlanRun does not print it on the normal stream.
    EXPECT_EQ(Told(), "");
}

// Started as workers, tabu48 would start runs of its own and relays would wait for orders: the
// file is what counts, whatever name or link leads to it.
TEST_F(PlanRunTest, TheProgramsOfTabu48AreNoWorkers) {
    for (const char* program : {"tabu48", "tabu48-relay", "elsewhere/t48"}) {
        // For the first two programs the parent is the test folder itself, which
        // create_directories accepts as already there.
        std::filesystem::create_directories(std::filesystem::path(folder / program).parent_path());
        Write(folder / program, "#!/bin/sh\n");
        chmod((folder / program).c_str(), 0755);
    }
    std::filesystem::create_symlink(folder / "tabu48", folder / "bin/link");
    // A hard link leads to the same file without any path to resolve, so comparing names or
    // following links would not find the relay behind it.
    std::filesystem::create_hard_link(folder / "tabu48-relay", folder / "hard");
    // Equal bytes in a file of its own: the copy must be taken as a worker, so content is not what
    // decides.
    std::filesystem::copy_file(folder / "tabu48", folder / "copy");
    chmod((folder / "copy").c_str(), 0755);
    struct Case {
        const char* what;
        std::string worker;
        std::string programPath;  // tabu48's own, when known
        std::string says;         // "" when the worker is taken
    };
    const Case cases[] = {
        {"tabu48 beside the worker", folder / "tabu48", "",
         "is tabu48 (the same file as " + folder / "tabu48" + ")"},
        {"tabu48 through a link", folder / "bin/link", "",
         "tabu48: --worker " + folder / "bin/link" + " is tabu48 (the same file as " +
             folder / "tabu48" + "), not a worker: give the worker program, szukacz"},
        {"the relay through a hard link", folder / "hard", "",
         "is tabu48-relay (the same file as " + folder / "tabu48-relay" + ")"},
        {"tabu48 under another name", folder / "elsewhere/t48", folder / "elsewhere/t48",
         "is tabu48 (the same file as " + folder / "elsewhere/t48" + ")"},
        {"a copy is another file", folder / "copy", "", ""},
    };
    // Makes tabu48 and tabu48-relay the programs beside the worker, which the cases with an empty
    // programPath depend on.
    facts.programFolder = folder.path().string();
    for (const Case& c : cases) {
        // t48 can be recognised only through this path, as its name and folder say nothing. An
        // empty value stands for a path that is not known and must not carry over from another
        // case.
        facts.programPath = c.programPath;
        const PlannedRun planned = Plan({"--worker", c.worker});
        if (c.says.empty()) {
            EXPECT_TRUE(planned.plan) << c.what << ": " << planned.error;
            continue;
        }
        EXPECT_FALSE(planned.plan) << c.what;
        EXPECT_EQ(planned.exitStatus, kExitUsage) << c.what;
        EXPECT_TRUE(Has(planned.error, c.says)) << c.what << "-> " << planned.error;
    }
}

TEST_F(PlanRunTest, TheSnapshotIsTheInstanceAsRead) {
    PlannedRun planned = Plan({"--instance", unknownInstance});
    ASSERT_TRUE(planned.plan) << planned.error;
    RunPlan& plan = *planned.plan;
    std::string error;
    // The call both writes the file and records its path in the plan, which is why the plan is
    // taken by non-const reference.
    ASSERT_TRUE(SnapshotInstance(plan, error)) << error;
    EXPECT_EQ(plan.instanceSnapshot, folder / "out1/instance.tsp");
    EXPECT_EQ(ReadText(plan.instanceSnapshot), UnknownInstanceText());

    // A regular file in place of the folder makes the write fail; the error must name the path
    // that was tried.
    plan.outDir = folder / "plain";
    EXPECT_FALSE(SnapshotInstance(plan, error));
    EXPECT_TRUE(Has(error, folder / "plain/instance.tsp")) << error;
}

// The user's own instance.tsp or proof.json would be replaced by the run's: refused as a run's
// results are, and left as they were.
TEST_F(PlanRunTest, AFolderHoldingAnyFileARunWritesIsRefusedUntouched) {
    // Each name gets a folder of its own holding just that file, so a refusal can come from no
    // other.
    for (const char* name : {"instance.tsp", "proof.json", "summary.json", "tabu48.claim"}) {
        const std::string dir = folder / (std::string("holds-") + name);
        std::filesystem::create_directory(dir);
        Write(dir + "/" + name, "the user's own\n");
        const PlannedRun planned = Plan({"--out", dir});
        EXPECT_FALSE(planned.plan) << name;
        EXPECT_EQ(planned.exitStatus, kExitUsage) << name;
        EXPECT_TRUE(Has(planned.error, "tabu48: --out " + dir + " ")) << planned.error;
        EXPECT_TRUE(Has(planned.error, name)) << planned.error;
        EXPECT_EQ(ReadText(dir + "/" + name), "the user's own\n") << name;
        // A default-constructed directory_iterator is the end, so the distance is the number of
        // entries. One means that no claim was left behind by the refused plan.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                                std::filesystem::directory_iterator()),
                  1)
            << name << ": nothing is added";
    }
}

// The folder is claimed as the plan makes it: a second run into it is refused and adds nothing,
// while the default folder of a second run started in the same second moves to a new name.
TEST_F(PlanRunTest, OneFolderIsClaimedByOneRun) {
    const std::string dir = folder / "shared";
    const PlannedRun first = Plan({"--out", dir});
    ASSERT_TRUE(first.plan) << first.error;
    EXPECT_EQ(first.plan->outDir, dir);
    // Kept to compare after the second attempt, which must not rewrite the owner's claim.
    const std::string claim = ReadText(dir + "/tabu48.claim");
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(claim.rfind("tabu48 pid ", 0), 0u) << claim;

    const PlannedRun second = Plan({"--out", dir});
    EXPECT_FALSE(second.plan);
    EXPECT_EQ(second.exitStatus, kExitUsage);
    EXPECT_TRUE(Has(second.error, "tabu48: --out " + dir + " ")) << second.error;
    EXPECT_TRUE(Has(second.error, "tabu48.claim")) << second.error;
    EXPECT_EQ(ReadText(dir + "/tabu48.claim"), claim);

    // PlanRun is called directly from here on, because Plan would give each call a new default
    // folder and the two would not collide. The parent folder, runs, does not exist yet either.
    facts.defaultOutDir = folder / "runs/now";
    const ParsedOptions parsed = ParseOptions({}, facts.processors);
    const PlannedRun a = PlanRun(parsed.options, facts, console);
    const PlannedRun b = PlanRun(parsed.options, facts, console);
    ASSERT_TRUE(a.plan && b.plan) << a.error << b.error;
    EXPECT_EQ(a.plan->outDir, folder / "runs/now");
    EXPECT_EQ(b.plan->outDir, folder / "runs/now-2");
    EXPECT_TRUE(std::filesystem::exists(b.plan->outDir + "/tabu48.claim"));
}

// A gzip-compressed file is kept unpacked, for the workers here; other hosts' copies are compared
// with its bytes as they lie on disk.
TEST_F(PlanRunTest, ACompressedInstanceIsKeptUnpackedAndComparedAsItLies) {
    const std::string packed = folder / "mine48.tsp.gz";
    // With -c gzip writes to its output and leaves the original in place. The test needs gzip and
    // a shell; a nonzero status stops it here.
    ASSERT_EQ(std::system(("gzip -c " + unknownInstance + " > " + packed).c_str()), 0);
    PlannedRun planned = Plan({"--instance", packed});
    ASSERT_TRUE(planned.plan) << planned.error;
    RunPlan& plan = *planned.plan;
    EXPECT_EQ(plan.instanceText, UnknownInstanceText());
    EXPECT_EQ(plan.instanceDigest, ContentDigest(UnknownInstanceText()));
    // This digest is of the packed bytes, whereas instanceDigest above is of the unpacked text, so
    // the two differ for this file.
    EXPECT_EQ(plan.fileDigest, ContentDigest(ReadText(packed)));
    std::string error;
    ASSERT_TRUE(SnapshotInstance(plan, error)) << error;
    EXPECT_EQ(ReadText(plan.instanceSnapshot), UnknownInstanceText());
}

}  // namespace
