// What a run leaves in its folder around the search: run.json from the very start, proof.json
// after it (or a line saying why not), and the run's status when standard output loses the
// summary.

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "coordinator/InstalledMatrix.h"
#include "coordinator/RunOutput.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"
#include "tests/cuts/CheckProof.h"

namespace coordinator {
namespace {

using coordinator_test::OptimalAtt48;
using coordinator_test::ReadText;
using coordinator_test::TempFolder;

std::string Read(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A run on att48 whose best, the optimum, is proven; its console's streams are read back.
class RunOutputTest : public ::testing::Test {
protected:
    RunOutputTest() {
        plan_.instance = problem::BuiltinInstance();
        problem::Install(plan_.instance);
        plan_.outDir = folder_.path().string();
        state_.best = Tour{OptimalAtt48(), 10628};
        bound_.lower = 10628;
        bound_.proven = true;
        bound_.optimum = 10628;
        previous_ = wxLog::SetActiveTarget(&log_);
    }
    ~RunOutputTest() override {
        wxLog::SetActiveTarget(previous_);
        std::fclose(out_);
        std::fclose(err_);
    }

    nlohmann::json RunJson() const {
        return nlohmann::json::parse(ReadText(folder_ / "run.json"), nullptr, false);
    }

    TempFolder folder_;
    RunPlan plan_;
    RunClock clock_;
    std::FILE* out_ = std::tmpfile();
    std::FILE* err_ = std::tmpfile();
    Console console_{Console::Level::Normal, false, out_, err_};
    ConsoleLog log_{console_};
    wxLog* previous_ = nullptr;
    GlobalState state_;
    BoundFigures bound_;
};

TEST_F(RunOutputTest, RunJsonIsThereFromTheStart) {
    RunOutput output(plan_, console_, clock_);
    output.Begin();
    const nlohmann::json j = RunJson();
    ASSERT_TRUE(j.is_object()) << "a run killed from here on leaves its record";
    EXPECT_TRUE(j["endReason"].is_null());
    EXPECT_TRUE(j["exitStatus"].is_null());
}

// The proof after the search asks between its steps whether to go on: a stop request ends it
// at once, before it starts or midway, with no proof.json and one line saying so.
TEST_F(RunOutputTest, AStopEndsTheProofAfterTheSearchWithoutProofJson) {
    struct Case {
        const char* what;
        int goOnFor;  // asks answered yes; -1: every one
        bool written;
    };
    const Case cases[] = {
        {"not stopped", -1, true},
        {"stopped before the proof", 0, false},
        {"stopped during the proof", 3, false},
    };
    for (const Case& c : cases) {
        std::remove((folder_ / "proof.json").c_str());
        RunOutput output(plan_, console_, clock_);
        output.NoteBound(bound_);
        int asked = 0;
        output.WriteProof(*SharedInstalledMatrix(), state_,
                          [&] { return ++asked <= c.goOnFor || c.goOnFor < 0; });
        EXPECT_EQ(std::filesystem::exists(folder_ / "proof.json"), c.written) << c.what;
        const std::string said = Read(err_);
        EXPECT_EQ(Has(said,
                      "tabu48: warning: no proof.json: the run was stopped before branch and cut "
                      "had proven the best tour again\n"),
                  !c.written)
            << c.what << ": " << said;
        if (c.goOnFor >= 0)
            EXPECT_EQ(asked, c.goOnFor + 1) << c.what << ": asked no more";
        else
            EXPECT_GT(asked, 4) << "asked at every step: a stop at the 4th is one midway";
    }
}

TEST_F(RunOutputTest, StandardOutputThatLostTheSummaryLeavesTheRunIncomplete) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    Console console(Console::Level::Quiet, false, full, err_);
    RunOutput output(plan_, console, clock_);
    output.Record().endReason = "time limit";
    output.WriteOutputs(state_, {}, {});
    EXPECT_EQ(output.Record().exitStatus, 0) << "nothing lost yet: quiet shows only the summary";
    console.Summary("the summary");
    output.SummaryShown();
    std::fclose(full);
    EXPECT_EQ(output.Record().exitStatus, 4);
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["exitStatus"], 4) << "run.json, written before, is written again";
}

// Every run proven optimal on a symmetric instance of up to 200 cities leaves proof.json, which
// the independent checker accepts against the instance file; above 200, one line says why none.
TEST_F(RunOutputTest, ProofJsonUpToTwoHundredCities) {
    const std::string here = TABU48_SOURCE_DIR "/tests/cuts/";
    for (const auto& [name, optimum] : {std::pair{"kroA100", 21282.0}, {"kroB200", 29437.0}}) {
        SCOPED_TRACE(name);
        const std::string instance = here + "instances/" + name + ".tsp";
        problem::Install(problem::ReadInstance(instance));
        std::remove((folder_ / "proof.json").c_str());
        state_.best =
            Tour{OrderFromCycle(problem::ReadTour(here + "tours/" + name + ".tour")), optimum};
        bound_.lower = bound_.optimum = optimum;
        RunOutput output(plan_, console_, clock_);
        output.NoteBound(bound_);
        output.WriteProof(*SharedInstalledMatrix(), state_, [] { return true; });
        ASSERT_TRUE(std::filesystem::exists(folder_ / "proof.json")) << Read(err_);
        const coordinator_test::Verdict verdict =
            coordinator_test::RunCheckProof(folder_ / "proof.json" + " " + instance);
        EXPECT_EQ(verdict.status, 0) << verdict.output;
        EXPECT_TRUE(Has(verdict.output, "is optimal")) << verdict.output;
    }

    const int n = 201;
    std::vector<double> w(static_cast<std::size_t>(n * n), 1.0);
    for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i * n + i)] = 0;
    problem::InstallDistances(n, w);  // every tour costs n: optimal
    std::remove((folder_ / "proof.json").c_str());
    Cycle inOrder(n);
    for (int i = 0; i < n; ++i) inOrder[static_cast<std::size_t>(i)] = i;
    state_.best = Tour{OrderFromCycle(inOrder), double{n}};
    bound_.lower = bound_.optimum = n;
    RunOutput output(plan_, console_, clock_);
    output.NoteBound(bound_);
    output.WriteProof(*SharedInstalledMatrix(), state_, [] { return true; });
    EXPECT_FALSE(std::filesystem::exists(folder_ / "proof.json"));
    EXPECT_TRUE(Has(Read(err_),
                    "no proof.json: branch and cut, which writes it, takes at most 200 "
                    "cities\n"));
}

}  // namespace
}  // namespace coordinator
