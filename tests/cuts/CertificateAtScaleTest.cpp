#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cuts/BranchAndCut.h"
#include "cuts/ProofCertificate.h"
#include "problem/Tsplib.h"
#include "tests/cuts/CheckProof.h"
#include "tests/tsp/SmallInstances.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

const std::string kHere = TABU48_SOURCE_DIR "/tests/cuts/";

// TSPLIB's kroA100 and kroB200 with their optimal tours: the certificate the run writes for each,
// within the processor seconds it is given, passes the independent check against the file itself.
TEST(CertificateAtScale, OfOneAndTwoHundredCitiesPassesTheCheck) {
    const struct {
        const char* name;
        int n;
        double optimum;
    } cases[] = {{"kroA100", 100, 21282}, {"kroB200", 200, 29437}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string instance = kHere + "instances/" + c.name + ".tsp";
        const CostMatrix m(c.n, problem::ReadInstance(instance).distances);
        const Cycle tour = problem::ReadTour(kHere + "tours/" + c.name + ".tour");
        ASSERT_EQ(CycleCost(m, tour), c.optimum);
        const std::optional<ProofCertificate> certificate =
            CertifyOptimum(m, tour, CertifySeconds(c.n));
        ASSERT_TRUE(certificate.has_value());
        EXPECT_EQ(certificate->json["cost"], c.optimum);
        const std::string proof = testing::TempDir() + "/" + c.name + "-proof.json";
        std::ofstream(proof) << certificate->json.dump() << "\n";
        const Verdict verdict = RunCheckProof(proof + " " + instance);
        EXPECT_EQ(verdict.status, 0) << verdict.output;
        EXPECT_NE(verdict.output.find("is optimal"), std::string::npos) << verdict.output;
        std::filesystem::remove(proof);
    }
}

// A relaxation that starts from one cheapest edge per city lacks some edges to the end; the
// bounds it proves still run over every edge, so its certificate passes the check and its
// optimum is the one found with the usual start.
TEST(CertificateAtScale, FromFewColumnsStillPassesTheCheck) {
    const struct {
        int n;
        std::uint64_t seed;
        int range;  // 0: fractional weights
    } cases[] = {{13, 1, 0}, {13, 2, 100}, {30, 3, 1000}, {40, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " cities, seed " + std::to_string(c.seed));
        const CostMatrix m = RandomSymmetric(c.n, c.seed, c.range);
        BranchAndCut usual(m);
        usual.RunFor(60);
        ASSERT_TRUE(usual.Proven());
        if (c.n <= 13) {
            EXPECT_NEAR(usual.IncumbentCost(), ExactOptimum(m), 1e-9 * ExactOptimum(m));
        }
        CutSettings settings;
        settings.keepLeaves = true;
        settings.nearest = 1;
        BranchAndCut sparse(m, settings);
        sparse.RunFor(60);
        ASSERT_TRUE(sparse.Proven());
        EXPECT_NEAR(sparse.IncumbentCost(), usual.IncumbentCost(), 1e-9 * usual.IncumbentCost());
        if (c.n >= 30) {
            EXPECT_LT(sparse.Columns(), c.n * (c.n - 1) / 2) << "every edge came in";
        }
        const Verdict verdict =
            CheckProofText(CertificateJson(m, sparse, sparse.Incumbent()).dump(), InstanceText(m));
        EXPECT_EQ(verdict.status, 0) << verdict.output;
    }
}

}  // namespace
