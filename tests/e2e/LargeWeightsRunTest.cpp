// tabu48 on weights far above the usual: proven exactly inside the stated range, refused with
// the file's line outside it, and an --optimum the proof contradicts told once.

#include <fstream>
#include <sstream>

#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;

// The text with the token at (line, k) replaced, or, with k < 0, every token of the lines from
// `line` on that is a whole number made `add` larger (written whole).
std::string Edited(const std::string& text, int line, int k, const std::string& token,
                   long long add = 0) {
    std::istringstream in(text);
    std::string out, row;
    for (int number = 1; std::getline(in, row); ++number) {
        if (number >= line &&
            (k >= 0 ? number == line : row.find_first_not_of("0123456789 ") == std::string::npos)) {
            std::istringstream tokens(row);
            std::string t, edited;
            for (int at = 0; tokens >> t; ++at) {
                if (k < 0) t = std::to_string(std::stoll(t) + add);
                if (at == k) t = token;
                edited += t + " ";
            }
            row = edited;
        }
        out += row + "\n";
    }
    return out;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// One leg of asym48rand that its optimal tour (1 40 33 ...) does not take, from node 1 to node
// 2, made dear: inside the range the optimum stays 1455 and is proven; outside it the file is
// refused with its line before anything starts.
TEST_F(Tabu48, ADearLegIsProvenExactlyOrRefusedWithItsLine) {
    const std::string original = ReadText(TABU48_SOURCE_DIR "/instances/asym48rand.atsp");
    const std::string inside = dir_ + "/inside.atsp", outside = dir_ + "/outside.atsp";
    WriteText(inside, Edited(original, 8, 1, "1e11"));
    WriteText(outside, Edited(original, 8, 1, "1e12"));

    const Outcome refused = Run({"--instance", outside, "--time", "5", "--out", out_});
    EXPECT_EQ(refused.status, 2) << Describe(refused);
    EXPECT_TRUE(Has(refused.err, outside + ":8: weight '1e12' is too large: an asymmetric matrix "
                                           "of 48 cities takes weights up to 244335917283"))
        << refused.err;
    EXPECT_FALSE(fs::exists(out_ + "/run.json"));

    const Outcome o =
        Run({"--instance", inside, "--workers", "1", "--time", "60", "--out", out_}, 120);
    ASSERT_EQ(o.status, 0) << Describe(o);
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["endReason"], "proven optimal") << o.out;
    EXPECT_EQ(j["bound"]["optimum"].get<double>(), 1455);
    EXPECT_EQ(j["best"]["cost"].get<double>(), 1455);
}

// Every weight of rand48int1 (optimum 2183) raised by 10^12: every tour costs 48 x 10^12 more,
// and the run's proof and branch and cut's certificate both prove exactly that.
TEST_F(Tabu48, AConstantOnEveryWeightIsProvenExactlyWithItsCertificate) {
    const std::string instance = dir_ + "/raised.tsp";
    WriteText(instance, Edited(ReadText(TABU48_SOURCE_DIR "/instances/rand48int1.tsp"), 8, -1, "",
                               1000000000000LL));
    const Outcome o =
        Run({"--instance", instance, "--workers", "1", "--time", "60", "--out", out_}, 120);
    ASSERT_EQ(o.status, 0) << Describe(o);
    EXPECT_TRUE(Has(o.out, "proven optimal: 48000000002183")) << o.out;
    EXPECT_FALSE(Has(o.out, "did not prove")) << o.out;
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["bound"]["optimum"].get<double>(), 48000000002183.0);
    ASSERT_TRUE(fs::exists(out_ + "/proof.json")) << o.out;
    const std::string check =
        "python3 " TABU48_SOURCE_DIR "/scripts/check-proof " + out_ + " >/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

// att48 is proven 10628 at once: an --optimum of 20000 contradicts it, said once, and recorded.
TEST_F(Tabu48, AnOptimumThatContradictsTheProofIsWarnedOf) {
    const Outcome o = Run({"--optimum", "20000", "--workers", "1", "--time", "10", "--out", out_});
    ASSERT_EQ(o.status, 0) << Describe(o);
    const std::string all = o.out + o.err;
    const std::string warning = "--optimum 20000 contradicts the proven optimum 10628";
    EXPECT_TRUE(Has(all, warning)) << all;
    EXPECT_EQ(all.find(warning), all.rfind(warning)) << all;
    const nlohmann::json j = RunJson();
    EXPECT_EQ(j["bound"]["optimum"].get<double>(), 10628);
    EXPECT_TRUE(Has(j["instance"]["optimumWarning"].get<std::string>(), warning));
}
