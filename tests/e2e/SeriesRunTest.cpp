// Series of runs (--runs, lists of worker counts, gap targets) run as a user
// runs them.

#include "output/ResultsFolder.h"
#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;

// Well-formed XML, as a browser needs it to draw the picture at all.
bool WellFormedXml(const std::string& path) {
    wxLogNull quiet;
    wxXmlDocument document;
    return document.Load(wxString::FromUTF8(path)) && document.GetRoot() != nullptr &&
           document.GetRoot()->GetName() == "svg";
}

std::vector<std::string> CsvRows(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
}

}  // namespace

// A series: three runs of each of two worker counts, taking turns, each in its own folder with
// everything a run leaves, and the series' files at the top. A short run of the pure search
// against a gap target: some runs reach it, some may not.
TEST_F(Tabu48, ASeriesLeavesAFolderPerRunAndItsStatistics) {
    const Outcome o = Run({"--runs", "3", "--workers", "1,2", "--time", "2", "--no-polish",
                           "--target", "150%", "--seed", "7", "--out", out_},
                          180);
    ASSERT_EQ(o.status, 0) << Describe(o);

    const std::vector<std::string> rows = CsvRows(ReadText(out_ + "/runs.csv"));
    ASSERT_EQ(rows.size(), 7u) << "a header and six runs";
    EXPECT_EQ(rows[0].rfind("workers,run,run_seed,search_best,polished_best,gap_percent,", 0), 0u);
    std::set<std::string> seeds;
    for (int place = 0; place < 6; ++place) {
        const int workers = place % 2 + 1, run = place / 2 + 1;  // the counts take turns
        const std::string folder =
            out_ + "/w" + std::to_string(workers) + "-run0" + std::to_string(run);
        for (const char* name :
             {"best.tour", "run.json", "convergence.csv", "tour.svg", "convergence.svg",
              "workers.log", "flight.rec", "instance.tsp", "tabu48.claim"})
            EXPECT_TRUE(fs::exists(folder + "/" + name)) << folder << "/" << name;
        const nlohmann::json j =
            nlohmann::json::parse(ReadText(folder + "/run.json"), nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << folder;
        EXPECT_EQ(j["options"]["workers"], workers) << folder;
        const std::string seed = std::to_string(j["seed"].get<std::uint64_t>());
        seeds.insert(seed);
        const std::string row = rows[static_cast<std::size_t>(place) + 1];
        EXPECT_EQ(
            row.rfind(std::to_string(workers) + "," + std::to_string(run) + "," + seed + ",", 0),
            0u)
            << row;
        EXPECT_TRUE(Has(o.out, "run " + std::to_string(run) + "/3, " + std::to_string(workers) +
                                   (workers == 1 ? " worker: best " : " workers: best ")))
            << o.out;
    }
    EXPECT_EQ(seeds.size(), 6u) << "every run a seed of its own";

    const nlohmann::json summary =
        nlohmann::json::parse(ReadText(out_ + "/summary.json"), nullptr, false);
    ASSERT_FALSE(summary.is_discarded());
    EXPECT_EQ(summary["seed"], 7u);
    EXPECT_EQ(summary["optimum"], 10628);
    ASSERT_EQ(summary["counts"].size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(summary["counts"][i]["workers"], i + 1);
        EXPECT_EQ(summary["counts"][i]["runs"], 3);
    }
    // Each file at the top, alone in a folder, keeps a run or a series out of it.
    for (const auto& entry : fs::directory_iterator(out_)) {
        if (entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        const std::string alone = dir_ + "/alone-" + name;
        fs::create_directory(alone);
        fs::copy_file(entry.path(), alone + "/" + name);
        EXPECT_EQ(coordinator::EarlierResultIn(alone), name);
    }
    EXPECT_TRUE(fs::exists(out_ + "/tabu48.claim"));
    EXPECT_TRUE(WellFormedXml(out_ + "/ttt.svg"));
    EXPECT_TRUE(WellFormedXml(out_ + "/convergence.svg"));
    EXPECT_TRUE(Has(o.out, "reached") && Has(o.out, "ttt med") && Has(o.out, "speed-up"))
        << "the table at the end\n"
        << o.out;
    // TearDown checks that nothing of the series is left running.
}

// Ctrl-C ends the run going on and the series with it; what is done is written.
TEST_F(Tabu48, CtrlCEndsASeriesWithWhatIsDoneWritten) {
    Start({"--runs", "3", "--workers", "1", "--time", "120", "--target", "none", "--out", out_});
    ASSERT_TRUE(Until([&] { return fs::exists(out_ + "/w1-run01/best.tour"); }, 30))
        << Join(Ours());
    kill(child_, SIGINT);
    const Outcome o = Wait(30);
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_FALSE(fs::exists(out_ + "/w1-run02")) << "no run starts after the stop";
    const std::vector<std::string> rows = CsvRows(ReadText(out_ + "/runs.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(Has(rows[1], ",interrupted")) << rows[1];
    const nlohmann::json summary =
        nlohmann::json::parse(ReadText(out_ + "/summary.json"), nullptr, false);
    ASSERT_FALSE(summary.is_discarded());
    EXPECT_EQ(summary["runsDone"], 1);
    EXPECT_EQ(summary["runsCounted"], 0) << "a stopped run says nothing about the search";
    EXPECT_TRUE(WellFormedXml(out_ + "/convergence.svg"));
    EXPECT_FALSE(fs::exists(out_ + "/ttt.svg")) << "no target, no time to it";
    EXPECT_TRUE(Has(o.out, "series stopped after 1 of 3 runs")) << o.out;
}

// A gap on an instance whose optimum is not shipped: the proof finds it first, alone, and the run
// aims at 5 % above it. gr48 with a distance changed that its optimal tours do not use keeps the
// optimum 5046.
TEST_F(Tabu48, AGapTargetOnAnUnknownInstanceIsMeasuredAgainstTheOptimumProvenFirst) {
    std::string text = ReadText(TABU48_SOURCE_DIR "/instances/gr48.tsp");
    ASSERT_NE(text.find(" 0 593 0 409"), std::string::npos);
    text.replace(text.find(" 0 593 0 409"), 12, " 0 594 0 409");
    const std::string other = dir_ + "/other48.tsp";
    std::ofstream(other) << text;
    const Outcome o = Run(
        {"--instance", other, "--target", "5%", "--workers", "1", "--time", "20", "--out", out_});
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_TRUE(Has(o.out, "proving the optimum first, alone")) << o.out;
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["instance"]["knownOptimum"], 5046);
    EXPECT_DOUBLE_EQ(j["options"]["target"].get<double>(), 5046 * 1.05);
    EXPECT_EQ(j["options"]["targetFrom"], "--target 5%");
    EXPECT_EQ(j["endReason"], "target reached");
    EXPECT_LE(j["best"]["cost"].get<double>(), 5046 * 1.05);
}
