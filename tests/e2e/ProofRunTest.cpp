// tabu48 and its proof: runs that end proven optimal (with a certificate a script of its own
// checks), the proof measuring only the workers' tours under --no-polish, and --prove 0.

#include <functional>

#include "tests/cuts/CheckProof.h"
#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;
}  // namespace

// What scripts/check-proof, which shares no code with the program, says of a results folder.
static coordinator_test::Verdict CheckProof(const std::string& folder) {
    return coordinator_test::RunCheckProof("'" + folder + "'");
}

// The proved optimum of a committed instance, from instances/optima.csv.
static double CommittedOptimum(const std::string& name) {
    std::istringstream table(ReadText(TABU48_SOURCE_DIR "/instances/optima.csv"));
    std::string line;
    while (std::getline(table, line)) {
        if (line.rfind(name + ",", 0) == 0) return std::stod(line.substr(name.size() + 1));
    }
    ADD_FAILURE() << name << " is not in instances/optima.csv";
    return 0;
}

// A random matrix on which the workers' search alone stalls above the optimum: the improver and
// the proof finish the job, and the run ends as soon as its best is proven optimal.
TEST_F(Tabu48, ADefaultRunOnAHardInstanceEndsProvenOptimal) {
    const std::string instance = dir_ + "/rand48int2.tsp";
    fs::copy_file(TABU48_SOURCE_DIR "/instances/rand48int2.tsp", instance);
    const double optimum = CommittedOptimum("rand48int2");
    const Outcome o =
        Run({"--instance", instance, "--workers", "2", "--time", "120", "--out", out_}, 180);
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_TRUE(Has(o.out, "proven optimal")) << o.out;
    EXPECT_TRUE(Has(o.out, "lower bound")) << o.out;
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "proven optimal");
    EXPECT_EQ(j["exitStatus"], 0);
    EXPECT_EQ(j["bound"]["proven"], true);
    EXPECT_EQ(j["bound"]["optimum"].get<double>(), optimum);
    EXPECT_EQ(j["bound"]["lower"].get<double>(), optimum);
    EXPECT_EQ(j["bound"]["certifiedGapPercent"].get<double>(), 0.0);
    EXPECT_GT(j["bound"]["seconds"].get<double>(), 0.0);
    EXPECT_EQ(j["best"]["cost"].get<double>(), optimum);
    EXPECT_EQ(problem::ReadTour(out_ + "/best.tour").size(), 48u);
    EXPECT_TRUE(Has(ReadText(out_ + "/convergence.svg"), "lower bound"));
    // The proof is left as a certificate that a script of its own checks against the instance.
    ASSERT_TRUE(fs::exists(out_ + "/proof.json")) << o.out;
    EXPECT_TRUE(Has(o.out, "proof.json")) << o.out;
    EXPECT_EQ(CheckProof(out_).status, 0) << CheckProof(out_).output;
    // The certificate proves this tour of this instance, and nothing else: the folder with its
    // instance edited, its best tour changed or its instance gone is no proof.
    const struct {
        const char* what;
        std::function<void(const std::string&)> spoil;
        const char* said;
    } spoilings[] = {
        {"instance.tsp edited",
         [](const std::string& d) { std::ofstream(d + "/instance.tsp", std::ios::app) << "\n"; },
         "is not the instance the run solved"},
        {"best.tour changed",
         [](const std::string& d) {
             std::string text = ReadText(d + "/best.tour");
             const std::size_t section = text.find("TOUR_SECTION\n1\n") + 15;
             const std::size_t second = text.find('\n', section) + 1;
             const std::size_t third = text.find('\n', second) + 1;
             const std::string a = text.substr(section, second - section);
             const std::string b = text.substr(second, third - second);
             text.replace(section, third - section, b + a);
             std::ofstream(d + "/best.tour") << text;
         },
         "is not the tour of the certificate"},
        {"instance.tsp gone", [](const std::string& d) { fs::remove(d + "/instance.tsp"); },
         "no instance file"},
        {"run.json gone", [](const std::string& d) { fs::remove(d + "/run.json"); }, "cannot read"},
    };
    for (const auto& s : spoilings) {
        SCOPED_TRACE(s.what);
        const std::string spoiled = dir_ + "/spoiled";
        fs::remove_all(spoiled);
        fs::copy(out_, spoiled);
        s.spoil(spoiled);
        const coordinator_test::Verdict verdict = CheckProof(spoiled);
        EXPECT_EQ(verdict.status, 1) << verdict.output;
        EXPECT_TRUE(Has(verdict.output, s.said)) << verdict.output;
    }
}

// Under --no-polish only the workers' tours enter the global state: the proof measures them.
TEST_F(Tabu48, WithoutPolishingTheProofsToursStayOut) {
    const std::string instance = dir_ + "/rand48int1.tsp";
    fs::copy_file(TABU48_SOURCE_DIR "/instances/rand48int1.tsp", instance);
    const Outcome o = Run(
        {"--instance", instance, "--workers", "1", "--time", "3", "--no-polish", "--out", out_});
    ASSERT_EQ(o.status, 0) << Describe(o);
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["bestFoundBy"], "search");
    EXPECT_EQ(j["polishing"]["tours"], 0);
    ASSERT_FALSE(j["timeline"].empty());
    for (const auto& step : j["timeline"]) {
        const std::string source = step["source"];
        EXPECT_EQ(source.rfind("worker", 0), 0u) << step;
    }
    EXPECT_EQ(j["best"]["cost"], j["searchBest"]["cost"]);
    EXPECT_LE(j["bound"]["lower"].get<double>(), CommittedOptimum("rand48int1"));
    // The proof may have closed on a tour the workers never found: the run goes on.
    if (j["endReason"] == "proven optimal") {
        EXPECT_EQ(j["best"]["cost"].get<double>(), j["bound"]["optimum"].get<double>());
    }
}

// --prove 0: a lower bound still, but no proof, and an unknown instance runs to the time limit.
TEST_F(Tabu48, ProveZeroTurnsTheProofOff) {
    const std::string instance = dir_ + "/rand48int1.tsp";
    fs::copy_file(TABU48_SOURCE_DIR "/instances/rand48int1.tsp", instance);
    const Outcome o = Run(
        {"--instance", instance, "--workers", "1", "--time", "2", "--prove", "0", "--out", out_});
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_FALSE(Has(o.out, "proven optimal")) << o.out;
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "time limit");
    EXPECT_EQ(j["bound"]["proven"], false);
    EXPECT_TRUE(j["bound"]["optimum"].is_null());
    EXPECT_EQ(j["bound"]["seconds"].get<double>(), 0.0);
    const double lower = j["bound"]["lower"].get<double>();
    EXPECT_GT(lower, 0.9 * CommittedOptimum("rand48int1"));
    EXPECT_LE(lower, CommittedOptimum("rand48int1"));
    EXPECT_GE(j["bound"]["certifiedGapPercent"].get<double>(), 0.0);
    EXPECT_FALSE(fs::exists(out_ + "/proof.json"));
}

// att48 by default: its built-in optimum serves until the proof closes; the run ends proven.
TEST_F(Tabu48, ADefaultRunOnAtt48EndsProvenOptimal) {
    const Outcome o = Run({"--workers", "1", "--time", "120", "--out", out_}, 180);
    ASSERT_EQ(o.status, 0) << Describe(o);
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "proven optimal");
    EXPECT_EQ(j["best"]["cost"].get<double>(), 10628);
    EXPECT_EQ(j["bound"]["optimum"].get<double>(), 10628);
    EXPECT_TRUE(Has(o.out, "proven optimal")) << o.out;
}
