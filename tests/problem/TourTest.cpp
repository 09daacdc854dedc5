#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "problem/Tsplib.h"
#include "tests/problem/Fixtures.h"

namespace {

using problem::ParseTour;
using problem::TsplibError;
using namespace problem_test;

std::vector<int> Identity() {
    std::vector<int> cities(48);
    for (int i = 0; i < 48; ++i) cities[i] = i;
    return cities;
}

TEST(Tour, ReadsNodesAsZeroBasedCities) {
    EXPECT_EQ(ParseTour(IdentityTour(), "t.tour"), Identity());
}

TEST(Tour, KeepsTheVisitingOrder) {
    std::string text = "TYPE : TOUR\nTOUR_SECTION\n";
    for (int node = 48; node >= 1; --node) text += std::to_string(node) + "\n";
    std::vector<int> reversed = Identity();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(ParseTour(text + "-1\n", "t.tour"), reversed);
}

TEST(Tour, AcceptsTheWaysAToursEnds) {
    const std::string tour = IdentityTour();
    const struct {
        std::string what, text;
    } cases[] = {
        {"no EOF", WithLines(tour, {{54, ""}})},
        {"EOF without -1", WithLines(tour, {{53, ""}})},
        {"neither -1 nor EOF", WithLines(tour, {{53, ""}, {54, ""}})},
        {"the -1 closing the list of tours", WithLines(tour, {{53, "-1\n-1"}})},
        {"several nodes a line", WithLines(tour, {{5, "1 2 3"}, {6, ""}, {7, ""}})},
        {"-1 after the last node on its line", WithLines(tour, {{52, "48 -1"}, {53, ""}})},
        {"no header but the section", WithLines(tour, {{1, ""}, {2, ""}, {3, ""}})},
        {"Windows line ends",
         [&] {
             std::string crlf;
             for (const std::string& line : SplitLines(tour)) crlf += line + "\r\n";
             return crlf;
         }()},
        {"spacing variants", WithLines(tour, {{2, "TYPE:TOUR"}, {4, " TOUR_SECTION :"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseTour(c.text, "t.tour"), Identity());
    }
}

// The plain running sum of the problem definition: from city 0 along the
// tour and back to city 0.
double RunningSum(const problem::Instance& instance, const std::vector<int>& tour) {
    double length = 0;
    for (int k = 0; k + 1 < 48; ++k) length += instance.distances[tour[k] * 48 + tour[k + 1]];
    return length + instance.distances[tour[47] * 48 + tour[0]];
}

TEST(OptimalTour, HasThePublishedLength) {
    const struct {
        const char* instance;
        const char* tour;
        double length;
    } cases[] = {
        {"/instances/att48.tsp", "/instances/att48.opt.tour", 10628},
        {"/instances/gr48.tsp", "/instances/gr48.opt.tour", 5046},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tour);
        const problem::Instance instance =
            problem::ReadInstance(std::string(TABU48_SOURCE_DIR) + c.instance);
        const std::vector<int> tour = problem::ReadTour(std::string(TABU48_SOURCE_DIR) + c.tour);
        ASSERT_EQ(tour.size(), 48u);
        EXPECT_EQ(tour[0], 0);
        std::vector<int> sorted = tour;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, Identity());
        EXPECT_EQ(RunningSum(instance, tour), c.length);
        EXPECT_EQ(problem::TourLength(instance, tour), c.length);
    }
}

TEST(TourLength, ClosesTheTourAndChecksItsInput) {
    const problem::Instance instance =
        problem::ParseInstance(CoordinateInstance("EUC_2D", {"0 0", "3 4", "3 0"}), "t.tsp");
    std::vector<int> tour = Identity();
    EXPECT_EQ(problem::TourLength(instance, tour), RunningSum(instance, tour));
    std::rotate(tour.begin(), tour.begin() + 5, tour.end());
    EXPECT_EQ(problem::TourLength(instance, tour), RunningSum(instance, Identity()));

    const std::vector<std::vector<int>> bad = {{},
                                               std::vector<int>(47, 0),
                                               [] {
                                                   std::vector<int> t = Identity();
                                                   t[3] = 48;
                                                   return t;
                                               }(),
                                               [] {
                                                   std::vector<int> t = Identity();
                                                   t[3] = -1;
                                                   return t;
                                               }()};
    for (const std::vector<int>& t : bad) {
        EXPECT_THROW(problem::TourLength(instance, t), std::invalid_argument);
    }
}

struct BadTour {
    std::string what;
    std::string text;
    std::string message;  // expected within what(), "bad.tour:<line>: ..." included
};

void PrintTo(const BadTour& bad, std::ostream* os) { *os << bad.what; }

class BadTourFile : public testing::TestWithParam<BadTour> {};

TEST_P(BadTourFile, IsReportedWithItsLine) {
    const BadTour& bad = GetParam();
    try {
        ParseTour(bad.text, "bad.tour");
        FAIL() << "accepted: " << bad.what;
    } catch (const TsplibError& error) {
        EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
            << "  what(): " << error.what() << "\nexpected: " << bad.message;
        EXPECT_EQ(error.file(), "bad.tour");
        EXPECT_EQ(std::string(error.what()).rfind("bad.tour:" + std::to_string(error.line()), 0),
                  0u);
    }
}

std::string Tour(const std::map<int, std::string>& edits) {
    return WithLines(IdentityTour(), edits);
}

std::string Blank(int from, int to) {
    std::map<int, std::string> edits;
    for (int line = from; line <= to; ++line) edits[line] = "";
    return Tour(edits);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tours, BadTourFile, testing::Values(
    BadTour{"an instance", "NAME : x\nTYPE : TSP\n",
            "bad.tour:2: TYPE 'TSP' is not a tour; a tour file has TYPE: TOUR"},
    BadTour{"dimension below the nodes", Tour({{3, "DIMENSION : 47"}}),
            "bad.tour:52: node '48' is out of range; nodes are numbered 1 to 47"},
    BadTour{"dimension above the limit", Tour({{3, "DIMENSION : 3001"}}),
            "bad.tour:3: DIMENSION is 3001, above this program's limit of 3000 cities"},
    BadTour{"dimension not a number", Tour({{3, "DIMENSION : many"}}),
            "bad.tour:3: DIMENSION 'many' is not a whole number"},
    BadTour{"type without value", Tour({{2, "TYPE :"}}), "bad.tour:2: TYPE has no value"},
    BadTour{"no tour section", Blank(4, 53), "bad.tour:0: missing TOUR_SECTION"},
    BadTour{"repeated tour section", Tour({{54, "TOUR_SECTION"}}),
            "bad.tour:54: TOUR_SECTION given twice (first on line 4)"},
    BadTour{"text after the section keyword", Tour({{4, "TOUR_SECTION 1"}}),
            "bad.tour:4: unexpected '1' after TOUR_SECTION"},
    BadTour{"nodes before the section", Tour({{1, "1 2"}}),
            "bad.tour:1: expected a keyword, found '1'; the nodes go after TOUR_SECTION"},
    BadTour{"instance section", Tour({{1, "NODE_COORD_SECTION"}}),
            "bad.tour:1: unknown or unsupported keyword 'NODE_COORD_SECTION' in a tour file"},
    BadTour{"repeated node", Tour({{10, "5"}}),
            "bad.tour:10: node 5 appears twice in the tour (first on line 9)"},
    BadTour{"node 49", Tour({{10, "49"}}),
            "bad.tour:10: node '49' is out of range; nodes are numbered 1 to 48"},
    BadTour{"node 0", Tour({{10, "0"}}), "bad.tour:10: node '0' is out of range"},
    BadTour{"node -2", Tour({{10, "-2"}}), "bad.tour:10: node '-2' is out of range"},
    BadTour{"huge node", Tour({{10, "123456789012345678901234567890"}}),
            "bad.tour:10: node '123456789012345678901234567890' is out of range"},
    BadTour{"node not whole", Tour({{10, "6.0"}}),
            "bad.tour:10: tour entry '6.0' is not a whole number"},
    BadTour{"a node missing before -1", Tour({{52, ""}}),
            "bad.tour:53: the tour lists 47 nodes, but its DIMENSION is 48; node 48 is missing"},
    BadTour{"a node missing without -1", Tour({{20, ""}, {53, ""}}),
            "bad.tour:52: the tour lists 47 nodes, but its DIMENSION is 48; node 16 is missing"},
    BadTour{"an empty tour", Blank(5, 52), "bad.tour:53: the tour lists 0 nodes"},
    BadTour{"an empty section at the end", Blank(5, 54), "bad.tour:4: the tour lists 0 nodes"},
    BadTour{"a second tour", Tour({{54, "1 2 3"}}),
            "bad.tour:54: the tour goes on after its closing -1"},
    BadTour{"a third -1", Tour({{54, "-1 -1"}}),
            "bad.tour:54: the tour goes on after its closing -1"}),
    [](const testing::TestParamInfo<BadTour>& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });
// clang-format on

}  // namespace
