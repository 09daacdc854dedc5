#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cuts/Separation.h"
#include "tests/cuts/EveryTour.h"
#include "tests/tsp/SmallInstances.h"

using namespace coordinator;
using namespace coordinator_test;

namespace {

struct Point {
    std::string name;
    int n;
    std::vector<SupportEdge> support;
};

Point TwoTriangles() {
    return {"two triangles", 6, {{0, 1, 1}, {1, 2, 1}, {0, 2, 1}, {3, 4, 1}, {4, 5, 1}, {3, 5, 1}}};
}

// The triangles again, joined by two edges of 1/4: connected, yet each triangle is left by 1/2.
Point TrianglesJoinedWeakly() {
    return {"triangles joined weakly",
            6,
            {{0, 1, 1},
             {1, 2, 1},
             {0, 2, 0.75},
             {3, 4, 1},
             {4, 5, 1},
             {3, 5, 0.75},
             {0, 3, 0.25},
             {2, 5, 0.25}}};
}

Point Tour() {
    return {
        "a tour",
        8,
        {{0, 5, 1}, {5, 2, 1}, {2, 7, 1}, {7, 1, 1}, {1, 4, 1}, {4, 6, 1}, {6, 3, 1}, {3, 0, 1}}};
}

// Two triangles of 1/2 joined by a perfect matching of 1: every cut is crossed twice at least,
// and the comb with handle {0, 1, 2} and the matching's edges as teeth is violated by 1.
Point ClassicComb() {
    return {"classic comb",
            6,
            {{0, 1, 0.5},
             {1, 2, 0.5},
             {0, 2, 0.5},
             {3, 4, 0.5},
             {4, 5, 0.5},
             {3, 5, 0.5},
             {0, 3, 1},
             {1, 4, 1},
             {2, 5, 1}}};
}

// The classic point with each edge of the matching made a path of two edges of 1 through a city
// of its own (6, 7, 8).
Point LongTeeth() {
    return {"long teeth",
            9,
            {{0, 1, 0.5},
             {1, 2, 0.5},
             {0, 2, 0.5},
             {3, 4, 0.5},
             {4, 5, 0.5},
             {3, 5, 0.5},
             {0, 6, 1},
             {6, 3, 1},
             {1, 7, 1},
             {7, 4, 1},
             {2, 8, 1},
             {8, 5, 1}}};
}

// The classic point with each city i of the second triangle split into an edge (i, i + 3) of 1,
// each half joined to the handle's city by 1/2. No blossom is violated (every edge leaving a
// handle carries 1/2), but the comb with handle {0, 1, 2} and teeth {0, 3, 6}, {1, 4, 7},
// {2, 5, 8} is, by 1: with the edges of 1 shrunk it is the classic point.
Point SplitTeeth() {
    return {"split teeth",
            9,
            {{0, 1, 0.5},
             {1, 2, 0.5},
             {0, 2, 0.5},
             {0, 3, 0.5},
             {0, 6, 0.5},
             {1, 4, 0.5},
             {1, 7, 0.5},
             {2, 5, 0.5},
             {2, 8, 0.5},
             {3, 6, 1},
             {4, 7, 1},
             {5, 8, 1},
             {3, 7, 0.5},
             {4, 8, 0.5},
             {5, 6, 0.5}}};
}

// A mix of random tours: a point of the tour polytope, so no valid cut is violated.
Point MixOfTours(int n, std::uint32_t seed, int tours) {
    std::mt19937 engine(seed);
    std::map<std::pair<int, int>, double> x;
    for (int t = 0; t < tours; ++t) {
        const Cycle cycle = ShuffledCycle(n, static_cast<std::uint32_t>(engine()));
        for (int k = 0; k < n; ++k) {
            const int a = cycle[static_cast<std::size_t>(k)];
            const int b = cycle[static_cast<std::size_t>((k + 1) % n)];
            x[{std::min(a, b), std::max(a, b)}] += 1.0 / tours;
        }
    }
    Point point{"mix of " + std::to_string(tours) + " tours on " + std::to_string(n) + ", seed " +
                    std::to_string(seed),
                n,
                {}};
    for (const auto& [ab, value] : x) point.support.push_back({ab.first, ab.second, value});
    return point;
}

std::vector<Point> AllPoints() {
    std::vector<Point> points{
        TwoTriangles(), TrianglesJoinedWeakly(), Tour(), ClassicComb(), LongTeeth(), SplitTeeth()};
    for (std::uint32_t seed = 1; seed <= 6; ++seed)
        points.push_back(
            MixOfTours(6 + static_cast<int>(seed % 4), seed, 2 + static_cast<int>(seed % 3)));
    return points;
}

bool DegreesAreTwo(const Point& point) {
    std::vector<double> degree(static_cast<std::size_t>(point.n));
    for (const SupportEdge& e : point.support) {
        degree[static_cast<std::size_t>(e.i)] += e.x;
        degree[static_cast<std::size_t>(e.j)] += e.x;
    }
    return std::all_of(degree.begin(), degree.end(),
                       [](double d) { return std::fabs(d - 2) < 1e-9; });
}

// The least x(delta(S)) over every set S of cities but none and all.
double LeastCut(const Point& point) {
    double least = std::numeric_limits<double>::infinity();
    for (unsigned set = 1; set + 1 < (1u << point.n); ++set) {
        double crossing = 0;
        for (const SupportEdge& e : point.support)
            if ((set >> e.i & 1u) != (set >> e.j & 1u)) crossing += e.x;
        least = std::min(least, crossing);
    }
    return least;
}

// The least slack of any blossom: over every handle, the edges leaving it each either a tooth
// (costing 1 - x) or not (costing x), an odd number of teeth. Below 1 means violated.
double LeastBlossomSlack(const Point& point) {
    double least = std::numeric_limits<double>::infinity();
    for (unsigned set = 1; set + 1 < (1u << point.n); ++set) {
        double even = 0, odd = std::numeric_limits<double>::infinity();
        for (const SupportEdge& e : point.support) {
            if ((set >> e.i & 1u) == (set >> e.j & 1u)) continue;
            const double asTooth = 1 - e.x, asNot = e.x;
            const double nextEven = std::min(even + asNot, odd + asTooth);
            odd = std::min(odd + asNot, even + asTooth);
            even = nextEven;
        }
        least = std::min(least, odd);
    }
    return least;
}

bool Contains(const std::vector<int>& set, int city) {
    return std::find(set.begin(), set.end(), city) != set.end();
}

TEST(SeparationTest, TheHandWorkedPointsAreOnTheDegreeEquations) {
    for (const Point& point : AllPoints()) EXPECT_TRUE(DegreesAreTwo(point)) << point.name;
}

TEST(SeparationTest, DisjointTrianglesAreEachCutOff) {
    const Point point = TwoTriangles();
    const std::vector<TourCut> cuts = SubtourCuts(point.n, point.support);
    ASSERT_FALSE(cuts.empty());
    for (const TourCut& cut : cuts) {
        ASSERT_EQ(cut.sets.size(), 1u);
        EXPECT_EQ(cut.rhs, 2);
        EXPECT_TRUE(cut.sets[0] == std::vector<int>({0, 1, 2}) ||
                    cut.sets[0] == std::vector<int>({3, 4, 5}));
        EXPECT_EQ(cut.Violation(point.support, point.n), 2);
    }
}

// Connected, so the cut comes from the cut tree rather than from the components.
TEST(SeparationTest, ATriangleLeftByHalfIsCutOffThoughTheSupportIsConnected) {
    const Point point = TrianglesJoinedWeakly();
    const std::vector<TourCut> cuts = SubtourCuts(point.n, point.support);
    ASSERT_FALSE(cuts.empty());
    for (const TourCut& cut : cuts) {
        ASSERT_EQ(cut.sets.size(), 1u);
        EXPECT_TRUE(cut.sets[0] == std::vector<int>({0, 1, 2}) ||
                    cut.sets[0] == std::vector<int>({3, 4, 5}));
        EXPECT_NEAR(cut.Violation(point.support, point.n), 1.5, 1e-12);
    }
}

TEST(SeparationTest, ATourViolatesNoCut) {
    const Point point = Tour();
    EXPECT_TRUE(SubtourCuts(point.n, point.support).empty());
    EXPECT_TRUE(BlossomCuts(point.n, point.support).empty());
}

TEST(SeparationTest, TheClassicCombIsFoundWhereNoSubtourCutIsViolated) {
    const Point point = ClassicComb();
    EXPECT_EQ(LeastCut(point), 2);
    EXPECT_TRUE(SubtourCuts(point.n, point.support).empty());
    const std::vector<TourCut> cuts = BlossomCuts(point.n, point.support);
    bool found = false;
    for (const TourCut& cut : cuts) {
        const std::vector<int>& handle = cut.sets[0];
        if (handle != std::vector<int>({0, 1, 2}) && handle != std::vector<int>({3, 4, 5}))
            continue;
        found = true;
        ASSERT_EQ(cut.sets.size(), 4u);
        EXPECT_EQ(cut.rhs, 10);
        for (std::size_t t = 1; t < cut.sets.size(); ++t) {
            const std::vector<int>& tooth = cut.sets[t];
            ASSERT_EQ(tooth.size(), 2u);
            EXPECT_NE(Contains(handle, tooth[0]), Contains(handle, tooth[1]));
        }
        EXPECT_NEAR(cut.Violation(point.support, point.n), 1, 1e-12);
    }
    EXPECT_TRUE(found);
}

TEST(SeparationTest, TheClassicCombIsFoundWithItsTeethLengthened) {
    const Point point = LongTeeth();
    EXPECT_GE(LeastCut(point), 2 - 1e-12);
    EXPECT_TRUE(SubtourCuts(point.n, point.support).empty());
    const std::vector<TourCut> cuts = BlossomCuts(point.n, point.support);
    ASSERT_FALSE(cuts.empty());
    double most = 0;
    for (const TourCut& cut : cuts) most = std::max(most, cut.Violation(point.support, point.n));
    EXPECT_NEAR(most, 1, 1e-12);
}

// Here blossoms alone find nothing: the comb needs teeth of three cities.
TEST(SeparationTest, ACombOnlyTheShrunkGraphShowsIsFound) {
    const Point point = SplitTeeth();
    EXPECT_GE(LeastCut(point), 2 - 1e-12);
    EXPECT_GE(LeastBlossomSlack(point), 1 - 1e-12);
    EXPECT_TRUE(SubtourCuts(point.n, point.support).empty());
    const std::vector<TourCut> cuts = BlossomCuts(point.n, point.support);
    ASSERT_FALSE(cuts.empty());
    bool found = false;
    for (const TourCut& cut : cuts) {
        if (cut.sets[0] != std::vector<int>({0, 1, 2}) &&
            cut.sets[0] != std::vector<int>({3, 4, 5, 6, 7, 8}))
            continue;
        found = true;
        ASSERT_EQ(cut.sets.size(), 4u);
        for (std::size_t t = 1; t < cut.sets.size(); ++t) EXPECT_EQ(cut.sets[t].size(), 3u);
        EXPECT_NEAR(cut.Violation(point.support, point.n), 1, 1e-12);
    }
    EXPECT_TRUE(found);
}

TEST(SeparationTest, PointsOfTheTourPolytopeViolateNoCut) {
    for (const Point& point : AllPoints()) {
        if (point.name.rfind("mix", 0) != 0) continue;
        EXPECT_TRUE(SubtourCuts(point.n, point.support).empty()) << point.name;
        EXPECT_TRUE(BlossomCuts(point.n, point.support).empty()) << point.name;
    }
}

// Whatever the point and the threshold, each cut returned is violated by more than the threshold,
// well formed, returned once, and valid: no tour violates it.
TEST(SeparationTest, EveryCutIsValidAndViolatedByMoreThanAsked) {
    long checked = 0;
    for (const Point& point : AllPoints()) {
        for (const double minViolation : {1e-6, 0.5, 0.999, 1.0, 1.5, 2.0}) {
            std::vector<TourCut> cuts = SubtourCuts(point.n, point.support, minViolation);
            for (TourCut& cut : BlossomCuts(point.n, point.support, minViolation))
                cuts.push_back(std::move(cut));
            std::set<std::vector<std::vector<int>>> seen;
            for (const TourCut& cut : cuts) {
                SCOPED_TRACE(point.name + ", at least " + std::to_string(minViolation));
                ++checked;
                EXPECT_GT(cut.Violation(point.support, point.n), minViolation);
                EXPECT_TRUE(seen.insert(cut.sets).second) << "returned twice";
                for (const std::vector<int>& set : cut.sets) {
                    EXPECT_TRUE(std::is_sorted(set.begin(), set.end()));
                    EXPECT_TRUE(std::adjacent_find(set.begin(), set.end()) == set.end());
                    EXPECT_FALSE(set.empty());
                    EXPECT_LT(static_cast<int>(set.size()), point.n);
                    EXPECT_TRUE(set.empty() || (set.front() >= 0 && set.back() < point.n));
                }
                double least = std::numeric_limits<double>::infinity();
                ForEveryTour(point.n, [&](const Cycle& cycle) {
                    std::vector<SupportEdge> tour;
                    for (int k = 0; k < point.n; ++k)
                        tour.push_back({cycle[static_cast<std::size_t>(k)],
                                        cycle[static_cast<std::size_t>((k + 1) % point.n)], 1});
                    least = std::min(least, cut.Lhs(tour, point.n));
                });
                EXPECT_GE(least, cut.rhs) << "a tour violates the cut";
            }
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
