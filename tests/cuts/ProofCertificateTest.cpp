#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cuts/BranchAndCut.h"
#include "cuts/ProofCertificate.h"
#include "tests/cuts/CheckProof.h"
#include "tests/tsp/SmallInstances.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

// The checker on a certificate of the matrix m, with m as the instance file.
Verdict CheckProof(const nlohmann::json& certificate, const CostMatrix& m) {
    return CheckProofText(certificate.dump(), InstanceText(m));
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
            const Verdict verdict = CheckProof(j, m);
            EXPECT_EQ(verdict.status, 0) << verdict.output;
            EXPECT_NE(verdict.output.find("proven"), std::string::npos) << verdict.output;
        }
    }
    EXPECT_TRUE(fixedEdges) << "no certificate fixed an edge: the table checks too little";
    EXPECT_TRUE(branched) << "no certificate branched: the table checks too little";
}

// Branch and cut that finds its tours as it goes closes some subproblems by the bound they
// inherited, once a cheaper tour lowers the level to reach: the tree keeps the multipliers that
// proved that bound, and the certificate passes.
TEST(ProofCertificate, OfAProofThatFoundItsOwnToursPassesTheCheck) {
    // 16 cities of weights 1..3, seeds 1 and 3, and 20 of 1..4, seed 2, close subproblems so
    // (5 on the last); the others do not.
    const struct {
        Case c;
        std::uint64_t seed;
    } cases[] = {{{16, 3}, 1}, {{16, 3}, 3}, {{20, 4}, 2}, {{13, 0}, 1}, {{18, 0}, 2}};
    for (const auto& [c, seed] : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " cities, range " + std::to_string(c.range) + ", seed " +
                     std::to_string(seed));
        const CostMatrix m = RandomSymmetric(c.n, seed, c.range);
        CutSettings settings;
        settings.keepLeaves = true;
        BranchAndCut proof(m, settings);
        proof.RunFor(60);
        ASSERT_TRUE(proof.Proven());
        const nlohmann::json j = CertificateJson(m, proof, proof.Incumbent());
        const Verdict verdict = CheckProof(j, m);
        EXPECT_EQ(verdict.status, 0) << verdict.output;
    }
}

// A certificate that fixes edges, branches and uses combs, for spoiling below (13 cities on
// fractional weights, the first seed that does all three).
const CostMatrix kRich = RandomSymmetric(13, 5, 0);

nlohmann::json RichCertificate() {
    const CostMatrix& m = kRich;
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
        j["cost"] = TourCost(j);
        if (TourCost(j) >= optimum + 1) return;
        std::swap(j["tour"][a], j["tour"][a - 1]);
    }
}

// A certificate spoiled one way: as its text, for what JSON values cannot show.
using Spoil = std::function<std::string(nlohmann::json)>;

Spoil Edit(std::function<void(nlohmann::json&)> edit) {
    return [edit](nlohmann::json j) {
        edit(j);
        return j.dump();
    };
}

// The value `place` picks, written as `raw`.
Spoil Raw(std::function<nlohmann::json&(nlohmann::json&)> place, std::string raw) {
    return [place, raw](nlohmann::json j) {
        place(j) = "@spoiled@";
        std::string text = j.dump();
        text.replace(text.find("\"@spoiled@\""), 11, raw);
        return text;
    };
}

nlohmann::json& FirstComb(nlohmann::json& j) {
    for (auto& cut : j["cuts"])
        if (cut["sets"].size() > 1) return cut;
    return j["cuts"][0];
}

nlohmann::json& FirstSubtourCut(nlohmann::json& j) {
    for (auto& cut : j["cuts"])
        if (cut["sets"].size() == 1) return cut;
    return j["cuts"][0];
}

nlohmann::json& FirstCutMultiplier(nlohmann::json& j) {
    for (auto& leaf : j["leaves"])
        if (!leaf["cutDuals"].empty()) return leaf["cutDuals"][0][1];
    return j["leaves"][0]["cutDuals"];
}

struct Spoiling {
    const char* what;
    Spoil spoil;
    const char* said;  // part of the checker's one line
};

// Each fault a certificate could hide is found, cleanly and at once: the checker is only as good
// as what it refuses.
TEST(ProofCertificate, SpoiledCertificatesAreRefused) {
    const nlohmann::json good = RichCertificate();
    ASSERT_FALSE(good.empty());
    ASSERT_EQ(CheckProof(good, kRich).status, 0) << CheckProof(good, kRich).output;
    const std::vector<Spoiling> spoilings = {
        {"a worse tour", Edit(WorseTour), "does not reach"},
        {"a city twice", Edit([](nlohmann::json& j) { j["tour"][1] = j["tour"][2]; }),
         "every city once"},
        {"a city of the tour as true", Edit([](nlohmann::json& j) { j["tour"][0] = true; }),
         "a city of the tour is not a whole number"},
        {"the cost written wrong",
         Edit([](nlohmann::json& j) { j["cost"] = j["cost"].get<double>() - 1; }),
         "the cost written"},
        {"a leaf left out", Edit([](nlohmann::json& j) { j["leaves"].erase(j["leaves"].begin()); }),
         "a leaf's index is not a whole number"},
        {"a leaf hung twice", Edit([](nlohmann::json& j) {
             long first = -1;
             for (auto& node : j["tree"]) {
                 if (!node.contains("leaf")) continue;
                 if (first >= 0) {
                     node["leaf"] = first;
                     return;
                 }
                 first = node["leaf"];
             }
         }),
         "hangs in the tree twice"},
        {"the tree cut at its root", Edit([](nlohmann::json& j) {
             j["tree"][0] = {{"leaf", 0}};
         }),
         "hangs from no split"},
        {"a node with two parents",
         Edit([](nlohmann::json& j) { j["tree"][0]["one"] = j["tree"][0]["zero"]; }),
         "hangs from two splits"},
        {"a split on a city that is not there", Edit([](nlohmann::json& j) {
             j["tree"][0]["split"] = {1, 99};
         }),
         "edge is not a whole number"},
        {"a fixed edge turned round",
         Edit([](nlohmann::json& j) { j["fixed"][0][2] = 1 - j["fixed"][0][2].get<int>(); }),
         "fixing edge"},
        {"a fixed value written 0.0", Edit([](nlohmann::json& j) { j["fixed"][0][2] = 0.0; }),
         "is fixed to is not a whole"},
        {"a subtour cut asking for more",
         Edit([](nlohmann::json& j) { FirstSubtourCut(j)["rhs"] = 3; }), "above 2"},
        {"a comb asking for more", Edit([](nlohmann::json& j) {
             FirstComb(j)["rhs"] = FirstComb(j)["rhs"].get<double>() + 1;
         }),
         "above 3k + 1"},
        {"a comb with two teeth", Edit([](nlohmann::json& j) {
             FirstComb(j)["sets"].erase(FirstComb(j)["sets"].end() - 1);
         }),
         "odd number"},
        {"a city written 1.5 in a cut",
         Edit([](nlohmann::json& j) { FirstSubtourCut(j)["sets"][0][0] = 1.5; }), "a city of cut"},
        {"a city written true in a cut",
         Edit([](nlohmann::json& j) { FirstSubtourCut(j)["sets"][0][0] = true; }), "a city of cut"},
        {"a cut with no sets",
         Edit([](nlohmann::json& j) { FirstSubtourCut(j)["sets"] = nlohmann::json::array(); }),
         "has no sets"},
        {"a negative multiplier", Edit([](nlohmann::json& j) { FirstCutMultiplier(j) = -1.0; }),
         "negative multiplier"},
        {"a multiplier of Infinity", Raw(FirstCutMultiplier, "Infinity"),
         "Infinity is not a number"},
        {"a right-hand side of \"1/0\"",
         Edit([](nlohmann::json& j) { FirstSubtourCut(j)["rhs"] = "1/0"; }),
         "right-hand side is not a number"},
        {"a right-hand side of 1e100000000",
         Raw([](nlohmann::json& j) -> nlohmann::json& { return FirstSubtourCut(j)["rhs"]; },
             "1e100000000"),
         "out of range"},
        {"more cities than the program takes", Edit([](nlohmann::json& j) { j["cities"] = 3001; }),
         "the number of cities is not a whole number from 3 to 3000"},
        {"a weight of 10**400",
         Raw([](nlohmann::json& j) -> nlohmann::json& { return j["weights"][0][1]; },
             "1" + std::string(400, '0')),
         "out of range"},
        {"nested 90,000 deep",
         [](nlohmann::json) { return std::string(90000, '[') + std::string(90000, ']'); },
         "nested too deep"},
        {"weights one way only",
         Edit([](nlohmann::json& j) { j["weights"][0][1] = j["weights"][0][1].get<double>() + 1; }),
         "not symmetric"},
        {"weights both ways, not the instance's", Edit([](nlohmann::json& j) {
             j["weights"][0][1] = j["weights"][0][1].get<double>() + 1;
             j["weights"][1][0] = j["weights"][0][1];
         }),
         "not those of"},
        {"the format before the tree",
         Edit([](nlohmann::json& j) { j["format"] = "tabu48 proof 1"; }),
         "leaves without the tree"},
        {"no format", Edit([](nlohmann::json& j) { j.erase("format"); }), "has no 'format'"},
    };
    const std::string instance = InstanceText(kRich);
    for (const Spoiling& s : spoilings) {
        SCOPED_TRACE(s.what);
        const std::string spoiled = s.spoil(good);
        ASSERT_NE(spoiled, good.dump()) << "the spoiling changed nothing";
        const Verdict verdict = CheckProofText(spoiled, instance);
        EXPECT_EQ(verdict.status, 1) << verdict.output;
        EXPECT_NE(verdict.output.find("not a proof: "), std::string::npos) << verdict.output;
        EXPECT_NE(verdict.output.find(s.said), std::string::npos) << verdict.output;
        EXPECT_EQ(verdict.output.find("Traceback"), std::string::npos) << verdict.output;
    }
}

// Without the instance's weights nothing is proven; an instance file the checker cannot read is
// one line, not a crash.
TEST(ProofCertificate, ACertificateNeedsItsInstance) {
    const nlohmann::json good = RichCertificate();
    ASSERT_FALSE(good.empty());
    const std::string head = "DIMENSION : 13\nEDGE_WEIGHT_TYPE : ";
    const struct {
        const char* what;
        std::string instance;
        const char* said;
    } cases[] = {
        {"too short", "NAME : x\n", "missing DIMENSION"},
        {"empty", "", "missing DIMENSION"},
        {"MAN_2D", head + "MAN_2D\nNODE_COORD_SECTION\n1 0 0\nEOF\n", "is not read here"},
        {"without a section", head + "EXPLICIT\nEDGE_WEIGHT_FORMAT : FULL_MATRIX\nEOF\n",
         "EDGE_WEIGHT_SECTION"},
        {"short of coordinates", head + "EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 1\nEOF\n",
         "NODE_COORD_SECTION"},
        {"a word for a weight",
         head + "EXPLICIT\nEDGE_WEIGHT_FORMAT : UPPER_ROW\nEDGE_WEIGHT_SECTION\n1 2 x3\n",
         "not a number"},
        {"binary", std::string("\x1f\x8b\x08garbage", 10), "cannot unpack"},
        {"a path with fixed edges", head + "EUC_2D\nFIXED_EDGES_SECTION\n1 2\n-1\nEOF\n",
         "FIXED_EDGES_SECTION"},
        {"more cities than the program takes",
         "DIMENSION : 3001\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 0 0\nEOF\n",
         "DIMENSION 3001 is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Verdict verdict = CheckProofText(good.dump(), c.instance);
        EXPECT_EQ(verdict.status, 1) << verdict.output;
        EXPECT_NE(verdict.output.find("not a proof: "), std::string::npos) << verdict.output;
        EXPECT_NE(verdict.output.find(c.said), std::string::npos) << verdict.output;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tabu48-no-instance-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "instance.tsp");
    std::ofstream(dir / "proof.json") << good.dump();
    for (const char* instance : {"instance.tsp", "missing.tsp"}) {
        SCOPED_TRACE(instance);
        const Verdict verdict =
            RunCheckProof((dir / "proof.json").string() + " " + (dir / instance).string());
        EXPECT_EQ(verdict.status, 1) << verdict.output;
        EXPECT_NE(verdict.output.find("not a proof: no instance file"), std::string::npos)
            << verdict.output;
    }
    std::filesystem::remove_all(dir);
    // A certificate alone is a wrong command line.
    EXPECT_EQ(RunCheckProof((dir / "proof.json").string()).status, 2);
}

// A certificate of one leaf, closed by degree multipliers alone.
nlohmann::json OneLeaf(const CostMatrix& m, const std::vector<int>& tour,
                       const std::vector<double>& duals) {
    nlohmann::json weights = nlohmann::json::array();
    for (int i = 0; i < m.Size(); ++i) {
        weights.push_back(nlohmann::json::array());
        for (int j = 0; j < m.Size(); ++j) weights[i].push_back(m(i, j));
    }
    Cycle cycle;
    for (const int city : tour) cycle.push_back(city - 1);
    return {{"format", "tabu48 proof 2"},
            {"cities", m.Size()},
            {"weights", weights},
            {"tour", tour},
            {"cost", CycleCost(m, cycle)},
            {"cuts", nlohmann::json::array()},
            {"root", nullptr},
            {"fixed", nlohmann::json::array()},
            {"tree", {{{"leaf", 0}}}},
            {"leaves", {{{"degreeDuals", duals}, {"cutDuals", nlohmann::json::array()}}}}};
}

// Four cities at 100 from one another, but for cities 1 and 2 at `apart`: the tours through
// 1-2 cost 300 + apart, the third 400.
CostMatrix Square(double apart) {
    std::vector<double> w(16, 100.0);
    for (int i = 0; i < 4; ++i) w[i * 4 + i] = 0;
    w[1] = w[4] = apart;
    return CostMatrix(4, w);
}

// The checker computes exactly on the doubles as given: it calls a tour optimal only when no
// tour is cheaper at all (by less than 1 on whole weights), says how far from the optimum a tour
// may be when its bounds fall short by a relative 1e-9 at most, and prints costs exactly.
TEST(ProofCertificate, TheVerdictSaysExactlyWhatIsProven) {
    std::vector<double> triangle = {0, 0.1, 0.2, 0.1, 0, 0.3, 0.2, 0.3, 0};
    const struct {
        const char* what;
        CostMatrix m;
        std::vector<int> tour;
        const char* said;
    } cases[] = {
        {"the one tour of three cities",
         CostMatrix(3, triangle),
         {1, 2, 3},
         "proven: the tour of cost 0.6000000000000000055511151231257827021181583404541015625 "
         "is optimal"},
        {"the cheapest of four",
         Square(100.0000001),
         {1, 3, 2, 4},
         "proven: the tour of cost 400 is optimal"},
        {"a tour 1e-7 dearer than the cheapest",
         Square(100.0000001),
         {1, 2, 3, 4},
         "proven: the tour of cost 400.000000099999994063182384707033634185791015625 is within "
         "1.00e-7 of the optimum"},
        {"a tour 1 dearer, on whole weights",
         Square(101),
         {1, 2, 3, 4},
         "not a proof: leaf 0: its bound 400 does not reach 400"},
        {"a tour 1e-6 dearer, beyond the tolerance",
         Square(100.000001),
         {1, 2, 3, 4},
         "not a proof: leaf 0: its bound 400 does not reach the tour's cost "
         "400.0000009999999974752427078783512115478515625 less a relative 1e-9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> duals =
            c.m.Size() == 3 ? std::vector<double>{0, 0.1, 0.2} : std::vector<double>(4, 50.0);
        const Verdict verdict = CheckProof(OneLeaf(c.m, c.tour, duals), c.m);
        EXPECT_NE(verdict.output.find(c.said), std::string::npos) << verdict.output;
        EXPECT_EQ(verdict.status, verdict.output.find("proven") != std::string::npos ? 0 : 1);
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

// Above the size branch and cut takes there is no certificate, whatever the tour, and nothing is
// set up for one: the answer comes at once. The budget grows with the size past 100 cities.
TEST(ProofCertificate, NoneAboveTheSizeBranchAndCutTakes) {
    const int n = kMostCutCities + 1;
    std::vector<double> w(static_cast<std::size_t>(n * n), 1.0);
    for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i * n + i)] = 0;
    const CostMatrix m(n, w);  // every tour is optimal
    EXPECT_FALSE(CertifyOptimum(m, ShuffledCycle(n, 1), 60).has_value());

    const struct {
        int n;
        double seconds;
    } budgets[] = {{5, 10}, {48, 10}, {100, 10}, {150, 33.75}};
    for (const auto& b : budgets) EXPECT_DOUBLE_EQ(CertifySeconds(b.n), b.seconds) << b.n;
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
