#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cuts/BranchAndCut.h"
#include "cuts/ProofCertificate.h"
#include "tests/tsp/SmallInstances.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

// What scripts/check-proof, which shares no code with the program, says of a certificate.
struct Verdict {
    int status;
    std::string output;
};

Verdict CheckProof(const nlohmann::json& certificate) {
    static int count = 0;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("tabu48-proof-" + std::to_string(getpid()) + "-" + std::to_string(count++));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "proof.json") << certificate.dump();
    const std::string command = "python3 " TABU48_SOURCE_DIR "/scripts/check-proof " +
                                (dir / "proof.json").string() + " 2>&1";
    Verdict verdict{-1, ""};
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) verdict.output += buffer;
        const int status = pclose(pipe);
        verdict.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::remove_all(dir);
    return verdict;
}

// The optimum of a small matrix, found by branch and cut and checked against the exact one.
Cycle OptimalTour(const CostMatrix& m) {
    BranchAndCut proof(m);
    while (proof.Step()) {
    }
    EXPECT_TRUE(proof.Proven());
    EXPECT_NEAR(proof.IncumbentCost(), ExactOptimum(m), 1e-9 * ExactOptimum(m));
    return proof.Incumbent();
}

struct Case {
    int n;
    int range;  // 0: fractional weights
};

// Certificates of optimal tours pass the independent check, on whole and on fractional weights;
// across the table some close at the root, some fix edges by the root's multipliers and some
// branch, so each part of the certificate is checked.
TEST(ProofCertificate, OfOptimalToursPassTheIndependentCheck) {
    bool fixedEdges = false, branched = false;
    for (const Case c : {Case{7, 3}, Case{9, 0}, Case{11, 100}, Case{12, 2}, Case{13, 0}}) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::to_string(c.n) + " cities, range " + std::to_string(c.range) +
                         ", seed " + std::to_string(seed));
            const CostMatrix m = RandomSymmetric(c.n, seed, c.range);
            const Cycle tour = OptimalTour(m);
            const std::optional<ProofCertificate> certificate = CertifyOptimum(m, tour, 60);
            ASSERT_TRUE(certificate.has_value());
            const nlohmann::json& j = certificate->json;
            EXPECT_EQ(j["cities"], c.n);
            EXPECT_EQ(j["tour"].size(), static_cast<std::size_t>(c.n));
            EXPECT_EQ(j["tour"][0], 1) << "cities are numbered from 1";
            EXPECT_EQ(j["weights"][0][1].get<double>(), m(0, 1));
            fixedEdges = fixedEdges || !j["fixed"].empty();
            branched = branched || j["leaves"].size() > 1;
            const Verdict verdict = CheckProof(j);
            EXPECT_EQ(verdict.status, 0) << verdict.output;
            EXPECT_NE(verdict.output.find("proven"), std::string::npos) << verdict.output;
        }
    }
    EXPECT_TRUE(fixedEdges) << "no certificate fixed an edge: the table checks too little";
    EXPECT_TRUE(branched) << "no certificate branched: the table checks too little";
}

// A certificate that fixes edges, branches and uses combs, for spoiling below (13 cities on
// fractional weights, the first seed that does all three).
nlohmann::json RichCertificate() {
    const CostMatrix m = RandomSymmetric(13, 5, 0);
    const std::optional<ProofCertificate> certificate = CertifyOptimum(m, OptimalTour(m), 60);
    if (!certificate) return {};
    const nlohmann::json& j = certificate->json;
    bool combs = false;
    for (const auto& cut : j["cuts"]) combs = combs || cut["sets"].size() > 1;
    EXPECT_TRUE(!j["fixed"].empty() && j["leaves"].size() > 1 && combs)
        << "the certificate no longer fixes edges, branches and uses combs: choose another seed";
    return j;
}

double TourCost(const nlohmann::json& j) {
    const std::vector<int> tour = j["tour"];
    double cost = 0;
    for (std::size_t k = 0; k < tour.size(); ++k)
        cost += j["weights"][tour[k] - 1][tour[(k + 1) % tour.size()] - 1].get<double>();
    return cost;
}

// The optimal tour with two cities swapped where that costs more: no proof covers it.
void WorseTour(nlohmann::json& j) {
    const double optimum = TourCost(j);
    for (std::size_t a = 1; a < j["tour"].size(); ++a) {
        std::swap(j["tour"][a], j["tour"][a - 1]);
        if (TourCost(j) >= optimum + 1) return;
        std::swap(j["tour"][a], j["tour"][a - 1]);
    }
}

struct Spoiling {
    const char* what;
    std::function<void(nlohmann::json&)> spoil;
    const char* said;  // part of the checker's one line
};

// Each fault a certificate could hide is found: the checker is only as good as what it refuses.
TEST(ProofCertificate, SpoiledCertificatesAreRefused) {
    const nlohmann::json good = RichCertificate();
    ASSERT_FALSE(good.empty());
    ASSERT_EQ(CheckProof(good).status, 0) << CheckProof(good).output;
    const std::vector<Spoiling> spoilings = {
        {"a worse tour", WorseTour, "does not reach"},
        {"a city twice", [](nlohmann::json& j) { j["tour"][1] = j["tour"][2]; }, "every city once"},
        {"a leaf left out", [](nlohmann::json& j) { j["leaves"].erase(j["leaves"].begin()); },
         "lie in no leaf"},
        {"a fixed edge turned round",
         [](nlohmann::json& j) { j["fixed"][0][2] = 1 - j["fixed"][0][2].get<int>(); },
         "fixing edge"},
        {"a subtour cut asking for more",
         [](nlohmann::json& j) {
             for (auto& cut : j["cuts"])
                 if (cut["sets"].size() == 1) {
                     cut["rhs"] = 3;
                     return;
                 }
         },
         "above 2"},
        {"a comb asking for more",
         [](nlohmann::json& j) {
             for (auto& cut : j["cuts"])
                 if (cut["sets"].size() > 1) {
                     cut["rhs"] = cut["rhs"].get<double>() + 1;
                     return;
                 }
         },
         "above 3k + 1"},
        {"a comb with two teeth",
         [](nlohmann::json& j) {
             for (auto& cut : j["cuts"])
                 if (cut["sets"].size() > 1) {
                     cut["sets"].erase(cut["sets"].end() - 1);
                     return;
                 }
         },
         "odd number"},
        {"a negative multiplier",
         [](nlohmann::json& j) {
             for (auto& leaf : j["leaves"])
                 if (!leaf["cutDuals"].empty()) {
                     leaf["cutDuals"][0][1] = -1.0;
                     return;
                 }
         },
         "negative multiplier"},
        {"weights one way only",
         [](nlohmann::json& j) { j["weights"][0][1] = j["weights"][0][1].get<double>() + 1; },
         "not symmetric"},
    };
    for (const Spoiling& s : spoilings) {
        SCOPED_TRACE(s.what);
        nlohmann::json spoiled = good;
        s.spoil(spoiled);
        ASSERT_NE(spoiled, good) << "the spoiling changed nothing";
        const Verdict verdict = CheckProof(spoiled);
        EXPECT_EQ(verdict.status, 1) << verdict.output;
        EXPECT_NE(verdict.output.find(s.said), std::string::npos) << verdict.output;
    }
}

// No certificate for what branch and cut cannot prove optimal: a tour that is not, a list that is
// not a tour, or an asymmetric matrix.
TEST(ProofCertificate, NoneForWhatIsNotProvenOptimal) {
    const CostMatrix m = RandomSymmetric(9, 3, 100);
    Cycle tour = OptimalTour(m);
    EXPECT_TRUE(CertifyOptimum(m, tour, 60).has_value());
    Cycle worse = tour;
    std::swap(worse[1], worse[4]);
    ASSERT_GT(CycleCost(m, worse), CycleCost(m, tour));
    EXPECT_FALSE(CertifyOptimum(m, worse, 60).has_value());
    Cycle twice = tour;
    twice[1] = twice[2];
    EXPECT_FALSE(CertifyOptimum(m, twice, 60).has_value());
    EXPECT_FALSE(CertifyOptimum(RandomAsymmetric(9, 3, 100), tour, 60).has_value());
}

// On fractional weights the tour the other way round sums its legs in another order, and branch
// and cut may keep whichever of the two came out a rounding error cheaper: either is certified.
TEST(ProofCertificate, TheOptimumEitherWayRoundIsCertified) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const CostMatrix m = RandomSymmetric(10, seed, 0);
        const Cycle tour = OptimalTour(m);
        const Cycle back(tour.rbegin(), tour.rend());
        EXPECT_TRUE(CertifyOptimum(m, tour, 60).has_value());
        EXPECT_TRUE(CertifyOptimum(m, back, 60).has_value());
    }
}

}  // namespace
