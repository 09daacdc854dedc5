// Bad input: every message names the source, the line and the fault.

#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "problem/Tsplib.h"
#include "tests/problem/Fixtures.h"

namespace {

using problem::Instance;
using problem::ParseInstance;
using problem::TsplibError;
using namespace problem_test;

struct BadFile {
    std::string what;
    std::string text;
    std::string message;  // expected within what(), "bad.tsp:<line>: ..." included
};

void PrintTo(const BadFile& bad, std::ostream* os) { *os << bad.what; }

std::string CaseName(const testing::TestParamInfo<BadFile>& info) {
    std::string name = info.param.what;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class BadInstance : public testing::TestWithParam<BadFile> {};

TEST_P(BadInstance, IsReportedWithItsLine) {
    const BadFile& bad = GetParam();
    try {
        ParseInstance(bad.text, "bad.tsp");
        FAIL() << "accepted: " << bad.what;
    } catch (const TsplibError& error) {
        EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
            << "  what(): " << error.what() << "\nexpected: " << bad.message;
        EXPECT_EQ(error.file(), "bad.tsp");
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
        const std::string prefix = "bad.tsp:" + std::to_string(error.line()) + ": ";
        EXPECT_EQ(std::string(error.what()).rfind(prefix, 0), 0u) << error.what();
    }
}

const std::string kCoordinates = CoordinateInstance("EUC_2D");
const std::string kWeights = UpperRowInstance();

std::string Coordinates(const std::map<int, std::string>& edits) {
    return WithLines(kCoordinates, edits);
}

std::string Weights(const std::map<int, std::string>& edits) { return WithLines(kWeights, edits); }

std::map<int, std::string> Blank(int from, int to) {
    std::map<int, std::string> edits;
    for (int line = from; line <= to; ++line) edits[line] = "";
    return edits;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Header, BadInstance, testing::Values(
    BadFile{"empty file", "", "bad.tsp:0: missing DIMENSION"},
    BadFile{"no dimension at all", "TYPE : TSP\nEDGE_WEIGHT_TYPE : ATT\n",
            "bad.tsp:0: missing DIMENSION"},
    BadFile{"repeated dimension", Coordinates({{4, "DIMENSION : 48\nEDGE_WEIGHT_TYPE : EUC_2D"}}),
            "bad.tsp:4: DIMENSION given twice (first on line 3)"},
    BadFile{"dimension larger than the data", Coordinates({{3, "DIMENSION : 52"}}),
            "bad.tsp:5: NODE_COORD_SECTION lists 48 of the 52 nodes; node 49 is missing"},
    BadFile{"dimension smaller than the data", Coordinates({{3, "DIMENSION : 47"}}),
            "bad.tsp:53: node '48' is out of range; nodes are numbered 1 to 47"},
    BadFile{"dimension below five", Coordinates({{3, "DIMENSION : 4"}}),
            "bad.tsp:3: DIMENSION is 4, but this program needs 5 to 3000 cities (with fewer than "
            "5, a tour has fewer than three neighbours to search)"},
    BadFile{"dimension negative", Coordinates({{3, "DIMENSION : -48"}}),
            "bad.tsp:3: DIMENSION is -48, but this program needs 5 to 3000 cities"},
    BadFile{"huge dimension", Coordinates({{3, "DIMENSION : 99999999999999999999"}}),
            "bad.tsp:3: DIMENSION is 99999999999999999999, but"},
    BadFile{"dimension not a number", Coordinates({{3, "DIMENSION : 48.0"}}),
            "bad.tsp:3: DIMENSION '48.0' is not a whole number"},
    BadFile{"dimension without value", Coordinates({{3, "DIMENSION :"}}),
            "bad.tsp:3: DIMENSION has no value"},
    BadFile{"unsupported type", Coordinates({{2, "TYPE : HCP"}}),
            "bad.tsp:2: TYPE 'HCP' is not supported; this program reads TYPE: TSP and TYPE: ATSP "
            "instances"},
    BadFile{"asymmetric type from coordinates", Coordinates({{2, "TYPE : ATSP"}}),
            "bad.tsp:4: TYPE ATSP needs EDGE_WEIGHT_TYPE EXPLICIT with EDGE_WEIGHT_FORMAT "
            "FULL_MATRIX, not EDGE_WEIGHT_TYPE EUC_2D"},
    BadFile{"a tour given as instance", Coordinates({{2, "TYPE : TOUR"}}),
            "bad.tsp:2: TYPE 'TOUR' is not supported"},
    BadFile{"repeated type", Coordinates({{1, "TYPE : TSP"}}),
            "bad.tsp:2: TYPE given twice (first on line 1)"},
    BadFile{"unsupported weight type", Coordinates({{4, "EDGE_WEIGHT_TYPE : MAN_2D"}}),
            "bad.tsp:4: unsupported EDGE_WEIGHT_TYPE 'MAN_2D' (supported: ATT, EUC_2D, "
            "CEIL_2D, GEO, EXPLICIT)"},
    BadFile{"missing weight type", Coordinates({{4, ""}}),
            "bad.tsp:0: missing EDGE_WEIGHT_TYPE"},
    BadFile{"unknown keyword", Coordinates({{1, "FOO : bar"}}),
            "bad.tsp:1: unknown or unsupported keyword 'FOO'"},
    BadFile{"fixed edges", Coordinates({{54, "FIXED_EDGES_SECTION\n1 2\n-1"}}),
            "bad.tsp:54: FIXED_EDGES_SECTION is not supported: this program's search cannot keep "
            "edges fixed"},
    BadFile{"unsupported section", Coordinates({{54, "EDGE_DATA_SECTION\n1 2\n-1"}}),
            "bad.tsp:54: unknown or unsupported keyword 'EDGE_DATA_SECTION'"},
    BadFile{"type with more than a remark", Coordinates({{2, "TYPE : TSP tour"}}),
            "bad.tsp:2: TYPE 'TSP tour' is not supported"},
    BadFile{"numbers before any section", Coordinates({{2, "1 2 3"}}),
            "bad.tsp:2: expected a keyword, found '1'"},
    BadFile{"binary garbage", Coordinates({{2, std::string("\x01\x02 x", 4)}}),
            "bad.tsp:2: expected a keyword, found '?" "?'"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(Coordinates, BadInstance, testing::Values(
    BadFile{"section before dimension", Coordinates({{3, ""}}),
            "bad.tsp:5: NODE_COORD_SECTION comes before DIMENSION"},
    BadFile{"no coordinate section", Coordinates(Blank(5, 53)),
            "bad.tsp:4: EDGE_WEIGHT_TYPE EUC_2D computes distances from coordinates, but the "
            "file has no NODE_COORD_SECTION"},
    BadFile{"text after section keyword", Coordinates({{5, "NODE_COORD_SECTION : 3"}}),
            "bad.tsp:5: unexpected '3' after NODE_COORD_SECTION"},
    BadFile{"repeated section", Coordinates({{54, "NODE_COORD_SECTION"}}),
            "bad.tsp:54: NODE_COORD_SECTION given twice (first on line 5)"},
    BadFile{"node number too large", Coordinates({{10, "49 1 1"}}),
            "bad.tsp:10: node '49' is out of range; nodes are numbered 1 to 48"},
    BadFile{"node number zero", Coordinates({{10, "0 1 1"}}), "bad.tsp:10: node '0' is out of range"},
    BadFile{"node number negative", Coordinates({{10, "-5 1 1"}}),
            "bad.tsp:10: node '-5' is out of range"},
    BadFile{"node number not whole", Coordinates({{10, "5.0 1 1"}}),
            "bad.tsp:10: node number '5.0' is not a whole number"},
    BadFile{"node number a word", Coordinates({{10, "five 1 1"}}),
            "bad.tsp:10: expected a node number or a keyword, found 'five'"},
    BadFile{"repeated node", Coordinates({{10, "4 1 1"}}),
            "bad.tsp:10: node 4 is listed twice in NODE_COORD_SECTION (first on line 9)"},
    BadFile{"missing node", Coordinates({{10, ""}}),
            "bad.tsp:5: NODE_COORD_SECTION lists 47 of the 48 nodes; node 5 is missing"},
    BadFile{"section cut short by EOF", Coordinates({{30, "EOF"}}),
            "bad.tsp:5: NODE_COORD_SECTION lists 24 of the 48 nodes; node 25 is missing"},
    BadFile{"no coordinates", Coordinates({{10, "5"}}), "bad.tsp:10: node 5 has no x coordinate"},
    BadFile{"one coordinate", Coordinates({{10, "5 1"}}), "bad.tsp:10: node 5 has no y coordinate"},
    BadFile{"x not a number", Coordinates({{10, "5 1,5 2"}}),
            "bad.tsp:10: the x coordinate of node 5, '1,5', is not a number"},
    BadFile{"y not a number", Coordinates({{10, "5 1 two"}}),
            "bad.tsp:10: the y coordinate of node 5, 'two', is not a number"},
    BadFile{"infinite coordinate", Coordinates({{10, "5 inf 2"}}),
            "bad.tsp:10: the x coordinate of node 5, 'inf', is not a finite number"},
    BadFile{"nan coordinate", Coordinates({{10, "5 1 NaN"}}),
            "bad.tsp:10: the y coordinate of node 5, 'NaN', is not a finite number"},
    BadFile{"overflowing coordinate", Coordinates({{10, "5 1e999 2"}}),
            "bad.tsp:10: the x coordinate of node 5, '1e999', is out of range"},
    BadFile{"three coordinates", Coordinates({{10, "5 1 2 3"}}),
            "bad.tsp:10: unexpected '3' after the coordinates of node 5"},
    BadFile{"distance overflows", Coordinates({{6, "1 1e200 0"}}),
            "bad.tsp:7: the distance from node 1 to node 2 is too large to compute"},
    BadFile{"weights with coordinates", Coordinates({{54, "EDGE_WEIGHT_SECTION\n1"}}),
            "bad.tsp:54: EDGE_WEIGHT_SECTION given, but EDGE_WEIGHT_TYPE EUC_2D computes the "
            "distances from coordinates"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(Weights, BadInstance, testing::Values(
    BadFile{"unsupported format", Weights({{5, "EDGE_WEIGHT_FORMAT : DIAGONAL"}}),
            "bad.tsp:5: unsupported EDGE_WEIGHT_FORMAT 'DIAGONAL' (supported: FULL_MATRIX, "
            "UPPER_ROW, LOWER_ROW, UPPER_DIAG_ROW, LOWER_DIAG_ROW, UPPER_COL, LOWER_COL, "
            "UPPER_DIAG_COL, LOWER_DIAG_COL, or FUNCTION)"},
    BadFile{"asymmetric type in a layout of one weight a pair", Weights({{2, "TYPE : ATSP"}}),
            "bad.tsp:5: TYPE ATSP needs EDGE_WEIGHT_FORMAT FULL_MATRIX, the one layout with a "
            "weight for each direction, not UPPER_ROW"},
    BadFile{"asymmetric type without a format", Weights({{2, "TYPE : ATSP"}, {5, ""}}),
            "bad.tsp:4: EDGE_WEIGHT_TYPE EXPLICIT needs an EDGE_WEIGHT_FORMAT"},
    BadFile{"no format", Weights({{5, ""}}),
            "bad.tsp:4: EDGE_WEIGHT_TYPE EXPLICIT needs an EDGE_WEIGHT_FORMAT, and the file "
            "gives none"},
    BadFile{"function format", Weights({{5, "EDGE_WEIGHT_FORMAT : FUNCTION"}}),
            "bad.tsp:5: EDGE_WEIGHT_FORMAT FUNCTION does not go with EDGE_WEIGHT_TYPE EXPLICIT"},
    BadFile{"no weight section", Weights(Blank(6, 53)),
            "bad.tsp:4: EDGE_WEIGHT_TYPE EXPLICIT needs an EDGE_WEIGHT_SECTION, and the file "
            "has none"},
    BadFile{"weight section before dimension", Weights({{3, ""}}),
            "bad.tsp:6: EDGE_WEIGHT_SECTION comes before DIMENSION"},
    BadFile{"one weight short", Weights({{53, ""}}),
            "bad.tsp:52: EDGE_WEIGHT_SECTION ends after 1127 weights, but UPPER_ROW needs 1128 "
            "for 48 cities"},
    BadFile{"empty weight section", Weights(Blank(7, 53)),
            "bad.tsp:6: EDGE_WEIGHT_SECTION ends after 0 weights"},
    BadFile{"one weight too many", Weights({{53, "94 777"}}),
            "bad.tsp:53: EDGE_WEIGHT_SECTION holds more than the 1128 weights UPPER_ROW needs "
            "for 48 cities; the first extra one is '777'"},
    BadFile{"a row too many", Weights({{54, "5 6 7\n8"}}),
            "bad.tsp:54: EDGE_WEIGHT_SECTION holds more than the 1128 weights"},
    BadFile{"weight not a number", Weights({{8, "5 1x 7"}}),
            "bad.tsp:8: weight '1x' is not a number"},
    BadFile{"weight a word", Weights({{8, "lots 5"}}),
            "bad.tsp:8: expected a weight or a keyword, found 'lots'"},
    BadFile{"infinite weight", Weights({{8, "5 -inf"}}),
            "bad.tsp:8: weight '-inf' is not a finite number"},
    BadFile{"nan weight opening a line", Weights({{8, "nan 5"}}),
            "bad.tsp:8: weight 'nan' is not a finite number"},
    BadFile{"overflowing weight", Weights({{8, "1e400"}}),
            "bad.tsp:8: weight '1e400' is out of range"},
    BadFile{"weight whose tours overflow", Weights({{53, "1.7e308"}}),
            "bad.tsp:53: weight '1.7e308' is too large: a symmetric matrix of 48 cities takes "
            "weights up to 23456248059221 in magnitude"},
    BadFile{"negative weight whose tours overflow", Weights({{53, "-1e307"}}),
            "bad.tsp:53: weight '-1e307' is too large"}),
    CaseName);
// clang-format on

TEST(BadInstanceFile, NamesThePath) {
    const std::string missing = testing::TempDir() + "tabu48_no_such_dir/none.tsp";
    const std::string directory = TABU48_SOURCE_DIR "/instances";
    const struct {
        std::string path, message;
    } cases[] = {
        {missing, missing + ":0: cannot open the file: No such file or directory"},
        {directory, directory + ":0: cannot read the file"},
    };
    for (const auto& c : cases) {
        for (const bool tour : {false, true}) {
            SCOPED_TRACE(c.path + (tour ? " as a tour" : " as an instance"));
            try {
                if (tour) {
                    problem::ReadTour(c.path);
                } else {
                    problem::ReadInstance(c.path);
                }
                ADD_FAILURE() << "accepted";
            } catch (const TsplibError& error) {
                EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
                EXPECT_EQ(error.line(), 0);
            }
        }
    }
}

TEST(BadInstanceFile, ReportsItsPathAndLine) {
    const TempFile file("dimension.tsp", Coordinates({{3, "DIMENSION : 3001"}}));
    try {
        problem::ReadInstance(file.path());
        FAIL() << "accepted";
    } catch (const TsplibError& error) {
        EXPECT_EQ(error.file(), file.path());
        EXPECT_EQ(error.line(), 3);
        EXPECT_EQ(std::string(error.what()),
                  file.path() +
                      ":3: DIMENSION is 3001, above this program's limit of 3000 cities: its "
                      "distance matrix alone would take 69 MiB in every task of the run");
    }
}

}  // namespace
