#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cuts/BranchAndCut.h"
#include "cuts/ProofCertificate.h"
#include "problem/Tsplib.h"
#include "tests/cuts/CheckProof.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

std::string Committed(const std::string& name) {
    return problem::ReadInstanceText(TABU48_SOURCE_DIR "/instances/" + name);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// att48 with its nodes listed last to first.
std::string NodesOutOfOrder() {
    const std::string text = Committed("att48.tsp");
    const std::size_t section = text.find("NODE_COORD_SECTION\n") + 19;
    const std::size_t end = std::min(text.find("EOF"), text.size());
    std::vector<std::string> lines;
    for (std::size_t at = section; at < end;) {
        const std::size_t next = std::min(text.find('\n', at), end - 1) + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    std::reverse(lines.begin(), lines.end());
    std::string out = text.substr(0, section);
    for (const std::string& line : lines) out += line;
    return out + text.substr(end);
}

std::string LowerCase() {
    std::string text = Committed("gr48.tsp");
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A byte-order mark, and DIMENSION on the first line behind it.
std::string MarkBeforeDimension() {
    return "\xEF\xBB\xBF"
           "DIMENSION : 48\n" +
           Replaced(Committed("gr48.tsp"), "DIMENSION : 48\n", "");
}

// Coordinates to draw by, given before the weights.
std::string DisplayDataFirst() {
    std::string display = "DISPLAY_DATA_TYPE : TWOD_DISPLAY\nDISPLAY_DATA_SECTION\n";
    for (int k = 1; k <= 48; ++k)
        display += std::to_string(k) + " " + std::to_string(k * 7 % 48) + ".5 " +
                   std::to_string(k * 11 % 48) + "\n";
    return Replaced(Committed("gr48.tsp"), "EDGE_WEIGHT_SECTION\n",
                    display + "EDGE_WEIGHT_SECTION\n");
}

struct Form {
    std::string what, text;
    std::string base;  // the committed instance it is a form of
};

std::vector<Form> Forms() {
    std::vector<Form> forms = {
        {"nodes out of order", NodesOutOfOrder(), "att48"},
        {"lower-case keywords", LowerCase(), "gr48"},
        {"keywords without a colon", Replaced(Committed("gr48.tsp"), " : ", " "), "gr48"},
        {"a byte-order mark before DIMENSION", MarkBeforeDimension(), "gr48"},
        {"DISPLAY_DATA_SECTION before the weights", DisplayDataFirst(), "gr48"},
        {"a Latin-1 byte in COMMENT",
         Replaced(Committed("gr48.tsp"), "COMMENT : 48-city problem (Groetschel)",
                  "COMMENT : 48-city problem (Gr\xF6tschel)"),
         "gr48"},
    };
    for (const auto& entry : std::filesystem::directory_iterator(TABU48_SOURCE_DIR "/instances")) {
        const std::string name = entry.path().filename().string();
        // gr48_hard's optimum is open: there is no proof of it to check.
        if (entry.path().extension() == ".tsp" && name != "gr48_hard.tsp")
            forms.push_back({name, Committed(name), entry.path().stem().string()});
    }
    std::sort(forms.begin() + 6, forms.end(),
              [](const Form& a, const Form& b) { return a.what < b.what; });
    return forms;
}

// An optimal tour of a committed instance: its .opt.tour, its row of instances/optima.csv, or
// one kept beside this test (a proof from scratch takes minutes on some).
Cycle OptimalTour(const std::string& name) {
    const std::string opt = TABU48_SOURCE_DIR "/instances/" + name + ".opt.tour";
    if (std::filesystem::exists(opt)) return problem::ReadTour(opt);
    std::istringstream table(problem::ReadInstanceText(TABU48_SOURCE_DIR "/instances/optima.csv"));
    std::string line;
    while (std::getline(table, line)) {
        if (line.rfind(name + ",", 0) != 0) continue;
        std::istringstream nodes(line.substr(line.rfind(',') + 1));
        Cycle tour;
        for (int node = 0; nodes >> node;) tour.push_back(node - 1);
        return tour;
    }
    return problem::ReadTour(TABU48_SOURCE_DIR "/tests/cuts/tours/" + name + ".tour");
}

// The program's reader and the checker's read every form of instance file the program proves
// the same: each certificate written from what the one read passes the check against the other.
TEST(ProofOfInstanceFiles, TheCheckerReadsEveryFileAsTheProgramDoes) {
    for (const Form& form : Forms()) {
        SCOPED_TRACE(form.what);
        const problem::Instance instance = problem::ParseInstance(form.text, form.what);
        const CostMatrix m(48, instance.distances);
        ASSERT_TRUE(m.Symmetric());
        const std::optional<ProofCertificate> certificate =
            CertifyOptimum(m, OptimalTour(form.base), 60);
        ASSERT_TRUE(certificate.has_value());
        const Verdict verdict = CheckProofText(certificate->json.dump(), form.text);
        EXPECT_EQ(verdict.status, 0) << verdict.output;
        EXPECT_NE(verdict.output.find(": proven: "), std::string::npos) << verdict.output;
    }
}

}  // namespace
