#include "cuts/ProofCertificate.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "cuts/BranchAndCut.h"

namespace coordinator {

namespace {

// Relative difference of two costs that are the same but for the order of their additions.
constexpr double kSameCost = 1e-12;

nlohmann::json Cities(const std::vector<int>& cities) {
    nlohmann::json out = nlohmann::json::array();
    for (const int city : cities) out.push_back(city + 1);
    return out;
}

nlohmann::json Multipliers(const ClosedLeaf& leaf) {
    nlohmann::json cutDuals = nlohmann::json::array();
    for (const auto& [index, multiplier] : leaf.cutDuals) cutDuals.push_back({index, multiplier});
    return {{"degreeDuals", leaf.degreeDuals}, {"cutDuals", std::move(cutDuals)}};
}

}  // namespace

double CertifySeconds(int n) {
    const double scale = std::max(1.0, n / 100.0);
    return 10.0 * scale * scale * scale;
}

std::optional<ProofCertificate> CertifyOptimum(const CostMatrix& m, const Cycle& tour,
                                               double seconds, const std::function<bool()>& goOn) {
    const int n = m.Size();
    const Cycle started = StartAtDepot(tour);
    if (!m.Symmetric() || n > kMostCutCities || !IsCycle(started, n)) return std::nullopt;
    CutSettings settings;
    settings.keepLeaves = true;
    BranchAndCut proof(m, settings);
    proof.OfferTour(started);
    while (!proof.Finished() && proof.Seconds() < seconds) {
        if (goOn && !goOn()) return std::nullopt;
        proof.Step();
    }
    // Branch and cut proves its own incumbent. On real weights it may take the same tour the
    // other way round, or another as cheap, a rounding error cheaper: the bounds that prove the
    // one prove the other, up to the tolerance the run proves to. A tour cheaper than that
    // means the tour given was not optimal.
    const double cost = CycleCost(m, started);
    if (!proof.Proven() || proof.IncumbentCost() < cost - kSameCost * std::fabs(cost))
        return std::nullopt;
    ProofCertificate certificate;
    certificate.seconds = proof.Seconds();
    certificate.nodes = proof.Nodes();
    certificate.json = CertificateJson(m, proof, started);
    return certificate;
}

nlohmann::json CertificateJson(const CostMatrix& m, const BranchAndCut& proof,
                               const Cycle& started) {
    const int n = m.Size();
    nlohmann::json weights = nlohmann::json::array();
    for (int i = 0; i < n; ++i) {
        nlohmann::json row = nlohmann::json::array();
        for (int j = 0; j < n; ++j) row.push_back(m(i, j));
        weights.push_back(std::move(row));
    }
    nlohmann::json cuts = nlohmann::json::array();
    for (const TourCut& cut : proof.Cuts()) {
        nlohmann::json sets = nlohmann::json::array();
        for (const std::vector<int>& set : cut.sets) sets.push_back(Cities(set));
        cuts.push_back({{"sets", std::move(sets)}, {"rhs", cut.rhs}});
    }
    // The edges fixed in every subproblem by the root's reduced costs all rest on the root's
    // multipliers: written once, with each edge and the value it is fixed to.
    nlohmann::json root = nullptr;
    nlohmann::json fixed = nlohmann::json::array();
    nlohmann::json leaves = nlohmann::json::array();
    std::vector<long> leafIndex;  // Leaves() -> leaves, the root's fixes left out
    for (const ClosedLeaf& leaf : proof.Leaves()) {
        leafIndex.push_back(static_cast<long>(leaves.size()));
        if (leaf.rootFix) {
            if (root.is_null()) root = Multipliers(leaf);
            for (const auto& [i, j] : leaf.fixedToOne) fixed.push_back({i + 1, j + 1, 0});
            for (const auto& [i, j] : leaf.fixedToZero) fixed.push_back({i + 1, j + 1, 1});
            continue;
        }
        nlohmann::json entry = Multipliers(leaf);
        entry["bound"] = leaf.bound;
        leaves.push_back(std::move(entry));
    }
    // The tree itself, so that a check that every tour lies in a leaf need only walk it.
    nlohmann::json tree = nlohmann::json::array();
    for (const BranchNode& node : proof.Tree()) {
        if (node.leaf >= 0) {
            tree.push_back({{"leaf", leafIndex[static_cast<std::size_t>(node.leaf)]}});
        } else {
            const auto& [i, j] = node.split;
            tree.push_back({{"split", {i + 1, j + 1}}, {"zero", node.zero}, {"one", node.one}});
        }
    }
    return {{"format", "tabu48 proof 2"},    {"cities", n},
            {"weights", std::move(weights)}, {"tour", Cities(started)},
            {"cost", CycleCost(m, started)}, {"cuts", std::move(cuts)},
            {"root", std::move(root)},       {"fixed", std::move(fixed)},
            {"tree", std::move(tree)},       {"leaves", std::move(leaves)}};
}

}  // namespace coordinator
