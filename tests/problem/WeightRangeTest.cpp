// The range of weights a file may hold, n |w| <= 2^50 on a symmetric matrix and n^2 |w| <= 2^49
// on an asymmetric one (problem/WeightRange.h): at its edges, and on the diagonal, which holds
// no leg and so may hold any number.

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "problem/Tsplib.h"
#include "problem/WeightRange.h"
#include "tests/problem/Fixtures.h"

namespace {

using problem::Instance;
using problem::ParseInstance;
using problem::TsplibError;
using namespace problem_test;

// A FULL_MATRIX of whole weights 1..1000 from a fixed rule, each direction its own unless
// `bothWays`; then one leg (both directions when bothWays) or a diagonal cell replaced by
// `token`. Row i is on line 7 + i.
std::string Matrix(bool bothWays, int from, int to, const std::string& token) {
    std::string text = std::string("NAME: range\nTYPE: ") + (bothWays ? "TSP" : "ATSP") +
                       "\nDIMENSION: 48\nEDGE_WEIGHT_TYPE: EXPLICIT\n"
                       "EDGE_WEIGHT_FORMAT: FULL_MATRIX\nEDGE_WEIGHT_SECTION\n";
    for (int i = 0; i < 48; ++i) {
        for (int j = 0; j < 48; ++j) {
            const int a = bothWays ? std::min(i, j) : i, b = bothWays ? std::max(i, j) : j;
            std::string cell = i == j ? "0" : std::to_string(1 + (a * 37 + b * 101) % 1000);
            if ((i == from && j == to) || (bothWays && i == to && j == from)) cell = token;
            text += cell + " ";
        }
        text += "\n";
    }
    return text + "EOF\n";
}

struct RangeCase {
    std::string what;
    bool bothWays;
    std::string token;    // on the leg from city 1 to city 2 (TSPLIB nodes 2 and 3), line 8
    std::string message;  // empty: accepted, and read as that number
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.what; }

std::string CaseName(const testing::TestParamInfo<RangeCase>& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class WeightRange : public testing::TestWithParam<RangeCase> {};

TEST_P(WeightRange, HoldsAtItsEdges) {
    const RangeCase& c = GetParam();
    const std::string text = Matrix(c.bothWays, 1, 2, c.token);
    if (c.message.empty()) {
        const Instance instance = ParseInstance(text, "range.tsp");
        EXPECT_EQ(instance.distances[1 * 48 + 2], std::stod(c.token));
        EXPECT_EQ(instance.isAsymmetric(), !c.bothWays);
        return;
    }
    try {
        ParseInstance(text, "range.tsp");
        FAIL() << "accepted: " << c.what;
    } catch (const TsplibError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
        EXPECT_EQ(error.line(), 8);
    }
}

const std::string kAsymmetric =
    "is too large: an asymmetric matrix of 48 cities takes weights up to 244335917283 in "
    "magnitude (2^49 / 48^2), the range its proof of optimality handles exactly";
const std::string kSymmetric =
    "is too large: a symmetric matrix of 48 cities takes weights up to 23456248059221 in "
    "magnitude (2^50 / 48), the range its proof of optimality handles exactly";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Legs, WeightRange, testing::Values(
    RangeCase{"asymmetric just inside", false, "244335917283", ""},
    RangeCase{"asymmetric negative just inside", false, "-244335917283", ""},
    RangeCase{"asymmetric 1e11", false, "1e11", ""},
    RangeCase{"asymmetric just outside", false, "244335917284",
              "range.tsp:8: weight '244335917284' " + kAsymmetric},
    RangeCase{"asymmetric negative just outside", false, "-244335917284",
              "range.tsp:8: weight '-244335917284' " + kAsymmetric},
    RangeCase{"asymmetric 1e12", false, "1e12", "range.tsp:8: weight '1e12' " + kAsymmetric},
    RangeCase{"asymmetric 1e300", false, "1e300", "range.tsp:8: weight '1e300' " + kAsymmetric},
    RangeCase{"asymmetric 1e306", false, "1e306", "range.tsp:8: weight '1e306' " + kAsymmetric},
    RangeCase{"asymmetric 3e306", false, "3e306", "range.tsp:8: weight '3e306' " + kAsymmetric},
    RangeCase{"asymmetric fractional outside", false, "244335917283.6",
              "range.tsp:8: weight '244335917283.6' " + kAsymmetric},
    RangeCase{"symmetric just inside", true, "23456248059221", ""},
    RangeCase{"symmetric 1e12 and some", true, "1000000000999", ""},
    RangeCase{"symmetric just outside", true, "23456248059222",
              "range.tsp:8: weight '23456248059222' " + kSymmetric},
    RangeCase{"symmetric 1e25", true, "1e25", "range.tsp:8: weight '1e25' " + kSymmetric},
    RangeCase{"symmetric 1e26", true, "1e26", "range.tsp:8: weight '1e26' " + kSymmetric},
    RangeCase{"symmetric 1e300", true, "1e300", "range.tsp:8: weight '1e300' " + kSymmetric},
    RangeCase{"infinite", false, "inf", "range.tsp:8: weight 'inf' is not a finite number"},
    RangeCase{"overflowing", false, "1e400", "range.tsp:8: weight '1e400' is out of range"}),
    CaseName);
// clang-format on

TEST(WeightRange, IsAFunctionOfTheCities) {
    EXPECT_EQ(problem::LargestWeight(48, true), 0x1p50 / 48);
    EXPECT_EQ(problem::LargestWeight(48, false), 0x1p49 / (48 * 48));
    // Ten times the cities: a tenth of the weight, a hundredth when asymmetric.
    EXPECT_DOUBLE_EQ(problem::LargestWeight(480, true) * 10, problem::LargestWeight(48, true));
    EXPECT_DOUBLE_EQ(problem::LargestWeight(480, false) * 100, problem::LargestWeight(48, false));
}

// No tour takes the diagonal: whatever number it holds, out of range or not a number at all,
// it reads as 0, and the range looks at the legs alone.
TEST(WeightRange, TheDiagonalMayHoldAnyNumber) {
    for (const std::string token : {"nan", "-nan", "inf", "-inf", "1e400", "-1e999", "1e300"}) {
        SCOPED_TRACE(token);
        const Instance instance = ParseInstance(Matrix(false, 5, 5, token), "diagonal.tsp");
        for (int i = 0; i < 48; ++i) EXPECT_EQ(instance.distances[i * 48 + i], 0.0);
    }
    try {
        ParseInstance(Matrix(false, 5, 5, "lots"), "diagonal.tsp");
        FAIL() << "a word on the diagonal was accepted";
    } catch (const TsplibError& error) {
        EXPECT_EQ(error.line(), 12);
    }
}

// Distances from coordinates are held to the symmetric range too.
TEST(WeightRange, HoldsForDistancesFromCoordinates) {
    const std::string far = CoordinateInstance("EUC_2D", {"0 0", "23456248059222 0"});
    try {
        ParseInstance(far, "far.tsp");
        FAIL() << "accepted";
    } catch (const TsplibError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "far.tsp:7: the distance from node 1 to node 2, 23456248059222, " + kSymmetric);
    }
    const std::string near = CoordinateInstance("EUC_2D", {"0 0", "23456248059221 0"});
    EXPECT_EQ(ParseInstance(near, "near.tsp").distances[1], 23456248059221.0);
}

// A matrix of weights that are not whole is proven to a share of its tours' costs, with some
// tolerances that are absolute: all of its weights tiny, a proof closed on a tour 62 % dearer
// than the cheapest. It needs a weight of 1 or more; whole weights, and real ones beside a
// large one, are taken as they are.
TEST(WeightRangeOfRealWeights, AMatrixOfTinyRealWeightsIsRefusedAtItsFirstSuchWeight) {
    struct Case {
        std::string what;
        double scale;  // every weight of the 1..1000 matrix times this
        bool refused;
    };
    for (const Case& c : {Case{"a millionth", 1e-6, true}, Case{"1e-15", 1e-15, true},
                          Case{"a thousandth: the largest is 1", 1e-3, false},
                          Case{"whole", 1, false}, Case{"a tenth", 0.1, false}}) {
        SCOPED_TRACE(c.what);
        std::string text = Matrix(true, 0, 0, "0");
        // Each weight on lines 7.. is rewritten scaled, in the shortest form that reads back.
        std::string scaled;
        std::size_t at = text.find("EDGE_WEIGHT_SECTION\n") + 20;
        scaled = text.substr(0, at);
        for (std::size_t end; (end = text.find_first_of(" \n", at)) != std::string::npos;
             at = end + 1) {
            const std::string token = text.substr(at, end - at);
            if (token == "EOF") break;
            if (!token.empty()) {
                char cell[40];
                std::snprintf(cell, sizeof cell, "%.17g", std::stod(token) * c.scale);
                scaled += cell;
            }
            scaled += text[end];
        }
        scaled += "EOF\n";
        if (!c.refused) {
            EXPECT_NO_THROW(ParseInstance(scaled, "tiny.tsp"));
            continue;
        }
        try {
            ParseInstance(scaled, "tiny.tsp");
            FAIL() << "accepted";
        } catch (const TsplibError& error) {
            EXPECT_EQ(error.line(), 7);
            EXPECT_NE(std::string(error.what()).find("no weight reaches 1 in magnitude"),
                      std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
