#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "tests/problem/Fixtures.h"

namespace {

using problem::Instance;
using problem::ParseInstance;
using problem::TsplibError;
using namespace problem_test;

double D(const Instance& instance, int i, int j) { return instance.distances.at(i * 48 + j); }

// ---------------------------------------------------------------------------
// Distances from coordinates.

struct DistanceCase {
    std::string type;
    std::vector<std::string> nodes;  // "x y" of nodes 1, 2, ...
    int to;                          // a node paired with node 1
    double expected;                 // worked out by hand from the formulas
};

void PrintTo(const DistanceCase& c, std::ostream* os) {
    *os << c.type << " from node 1 to node " << c.to;
}

class CoordinateDistance : public testing::TestWithParam<DistanceCase> {};

TEST_P(CoordinateDistance, MatchesTheFormula) {
    const DistanceCase& c = GetParam();
    const Instance instance = ParseInstance(CoordinateInstance(c.type, c.nodes), "t.tsp");
    EXPECT_EQ(D(instance, 0, c.to - 1), c.expected);
    EXPECT_EQ(D(instance, c.to - 1, 0), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pairs, CoordinateDistance, testing::Values(
    // ATT: r = sqrt((dx² + dy²) / 10), rounded, and one more if rounding went down.
    DistanceCase{"ATT", {"0 0", "10 0"}, 2, 4},           // r = 3.16
    DistanceCase{"ATT", {"0 0", "7 9"}, 2, 4},            // r = 3.61 rounds up to 4
    DistanceCase{"ATT", {"0 0", "10 30"}, 2, 10},         // r = 10 exactly
    DistanceCase{"ATT", {"6734 1453", "2233 10"}, 2, 1495},  // att48 nodes 1 and 2
    // EUC_2D: nearest integer, halves up.
    DistanceCase{"EUC_2D", {"0 0", "3 4"}, 2, 5},
    DistanceCase{"EUC_2D", {"0 0", "1 1"}, 2, 1},
    DistanceCase{"EUC_2D", {"0 0", "1.5 2"}, 2, 3},       // 2.5 exactly
    DistanceCase{"EUC_2D", {"0 0", "-2 3"}, 2, 4},        // 3.61
    // CEIL_2D: up to the next integer.
    DistanceCase{"CEIL_2D", {"0 0", "1 1"}, 2, 2},
    DistanceCase{"CEIL_2D", {"0 0", "3 4"}, 2, 5},
    DistanceCase{"CEIL_2D", {"0 0", "0.1 0"}, 2, 1},
    // GEO: DDD.MM; burma14 nodes 1, 2 and 3, whose published distances are
    // 153 and 510, then one degree of longitude on the equator.
    DistanceCase{"GEO", {"16.47 96.10", "16.47 94.44", "20.09 92.54"}, 2, 153},
    DistanceCase{"GEO", {"16.47 96.10", "16.47 94.44", "20.09 92.54"}, 3, 510},
    DistanceCase{"GEO", {"0.0 0.0", "0.0 1.0"}, 2, 112},
    // Negative DDD.MM: the minutes take the sign of the degrees.
    DistanceCase{"GEO", {"10.30 20.45", "-10.30 -20.45"}, 2, 5155}));
// clang-format on

TEST(CoordinateInstance, KeepsTheCoordinatesAndTheHeader) {
    for (const char* type : {"ATT", "EUC_2D", "CEIL_2D", "GEO"}) {
        SCOPED_TRACE(type);
        const Instance instance =
            ParseInstance(CoordinateInstance(type, {"1.5 -2.25", "3 4"}), "t.tsp");
        EXPECT_EQ(instance.source, "t.tsp");
        EXPECT_EQ(instance.name, "sample");
        EXPECT_EQ(instance.edgeWeightType, type);
        ASSERT_TRUE(instance.hasCoordinates());
        ASSERT_EQ(instance.x.size(), 48u);
        EXPECT_EQ(instance.x[0], 1.5);
        EXPECT_EQ(instance.y[0], -2.25);
        EXPECT_EQ(instance.x[47], 100 + 3 * 48);
        EXPECT_EQ(instance.y[47], 48);
        ASSERT_EQ(instance.distances.size(), 48u * 48u);
        for (int i = 0; i < 48; ++i) {
            EXPECT_EQ(D(instance, i, i), 0) << "city " << i;
            for (int j = 0; j < i; ++j) ASSERT_EQ(D(instance, i, j), D(instance, j, i));
        }
    }
}

TEST(CoordinateInstance, NodesMayComeInAnyOrder) {
    std::vector<std::string> lines = SplitLines(CoordinateInstance("EUC_2D", {"0 0", "3 4"}));
    std::swap(lines[5], lines[52]);  // node 1 last, node 48 first
    const Instance instance = ParseInstance(JoinLines(lines), "t.tsp");
    EXPECT_EQ(instance.x[0], 0);
    EXPECT_EQ(instance.x[47], 100 + 3 * 48);
    EXPECT_EQ(D(instance, 0, 1), 5);
}

// ---------------------------------------------------------------------------
// Explicit weights in every layout.

// A symmetric matrix whose off-diagonal entries all differ, so that a weight
// landing in the wrong cell cannot go unnoticed.
double Weight(int i, int j) {
    if (i == j) return 0;
    const int low = std::min(i, j), high = std::max(i, j);
    return 1 + low * 48 + high;
}

struct FormatCase {
    std::string format;
    bool byColumn;  // the outer loop runs over columns
    std::function<bool(int row, int column)> listed;
    std::size_t count;
};

std::string ExplicitInstance(const FormatCase& c, int perLine) {
    std::string text =
        "NAME: formats\nTYPE: TSP\nDIMENSION: 48\nEDGE_WEIGHT_TYPE: EXPLICIT\n"
        "EDGE_WEIGHT_FORMAT: " +
        c.format + "\nEDGE_WEIGHT_SECTION\n";
    std::size_t written = 0;
    for (int outer = 0; outer < 48; ++outer) {
        for (int inner = 0; inner < 48; ++inner) {
            const int row = c.byColumn ? inner : outer, column = c.byColumn ? outer : inner;
            if (!c.listed(row, column)) continue;
            text += std::to_string(static_cast<int>(Weight(row, column)));
            text += ++written % perLine == 0 ? "\n" : " ";
        }
    }
    EXPECT_EQ(written, c.count) << c.format;
    return text + "\nEOF\n";
}

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.format; }

class ExplicitFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ExplicitFormat, ReadsBackTheMatrix) {
    // Line breaks carry no meaning: one weight per line, a ragged 7, or all
    // on one line.
    for (const int perLine : {1, 7, 5000}) {
        SCOPED_TRACE("weights per line: " + std::to_string(perLine));
        const Instance instance = ParseInstance(ExplicitInstance(GetParam(), perLine), "f.tsp");
        EXPECT_EQ(instance.edgeWeightType, "EXPLICIT");
        EXPECT_FALSE(instance.hasCoordinates());
        for (int i = 0; i < 48; ++i) {
            for (int j = 0; j < 48; ++j) {
                ASSERT_EQ(D(instance, i, j), Weight(i, j)) << "at " << i << ", " << j;
            }
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Formats, ExplicitFormat, testing::Values(
    FormatCase{"FULL_MATRIX",    false, [](int, int) { return true; },  2304},
    FormatCase{"UPPER_ROW",      false, [](int r, int c) { return c > r; },  1128},
    FormatCase{"LOWER_ROW",      false, [](int r, int c) { return c < r; },  1128},
    FormatCase{"UPPER_DIAG_ROW", false, [](int r, int c) { return c >= r; }, 1176},
    FormatCase{"LOWER_DIAG_ROW", false, [](int r, int c) { return c <= r; }, 1176},
    FormatCase{"UPPER_COL",      true,  [](int r, int c) { return c > r; },  1128},
    FormatCase{"LOWER_COL",      true,  [](int r, int c) { return c < r; },  1128},
    FormatCase{"UPPER_DIAG_COL", true,  [](int r, int c) { return c >= r; }, 1176},
    FormatCase{"LOWER_DIAG_COL", true,  [](int r, int c) { return c <= r; }, 1176}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.format; });
// clang-format on

// A FULL_MATRIX whose leg from i to j costs 100 i + j (off the diagonal), or the same both ways.
std::string FullMatrixText(const std::string& type, const std::string& diagonal,
                           bool oneWay = true) {
    std::string text = "NAME: full\nTYPE: " + type +
                       "\nDIMENSION: 48\nEDGE_WEIGHT_TYPE: EXPLICIT\n"
                       "EDGE_WEIGHT_FORMAT: FULL_MATRIX\nEDGE_WEIGHT_SECTION\n";
    for (int i = 0; i < 48; ++i) {
        for (int j = 0; j < 48; ++j) {
            const int weight = oneWay ? 100 * i + j : 100 * std::min(i, j) + std::max(i, j);
            text += (i == j ? diagonal : std::to_string(weight)) + " ";
        }
        text += "\n";
    }
    return text + "EOF\n";
}

struct FullMatrixCase {
    std::string type;
    std::string diagonal;  // what the file holds there: no leg of any tour, so it is read as 0
    bool oneWay;
    bool asymmetric;
};

void PrintTo(const FullMatrixCase& c, std::ostream* os) {
    *os << c.type << ", diagonal " << c.diagonal << (c.oneWay ? ", one way" : ", both ways");
}

class FullMatrix : public testing::TestWithParam<FullMatrixCase> {};

TEST_P(FullMatrix, KeepsEachDirectionAndClearsTheDiagonal) {
    const FullMatrixCase& c = GetParam();
    const Instance instance =
        ParseInstance(FullMatrixText(c.type, c.diagonal, c.oneWay), "full.tsp");
    EXPECT_EQ(instance.type, c.type);
    EXPECT_EQ(instance.isAsymmetric(), c.asymmetric);
    EXPECT_EQ(D(instance, 1, 2), 102);
    EXPECT_EQ(D(instance, 2, 1), c.oneWay ? 201 : 102);
    EXPECT_EQ(D(instance, 47, 0), c.oneWay ? 4700 : 47);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(D(instance, i, i), 0) << "city " << i;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Diagonals, FullMatrix, testing::Values(
    FullMatrixCase{"ATSP", "9999999", true, true},    // ry48p
    FullMatrixCase{"ATSP", "100000000", true, true},  // ftv47
    FullMatrixCase{"ATSP", "0", true, true},
    FullMatrixCase{"ATSP", "1e308", true, true},      // outside the overflow rule
    FullMatrixCase{"ATSP", "-1", false, false},       // the same both ways: symmetric after all
    FullMatrixCase{"TSP", "9999", true, true},        // asymmetric under TYPE: TSP, as given
    FullMatrixCase{"TSP", "0", false, false}));
// clang-format on

TEST(ExplicitInstance, KeepsDisplayDataAsCoordinates) {
    std::vector<std::string> lines = SplitLines(UpperRowInstance());
    lines.insert(lines.begin() + 4, "DISPLAY_DATA_TYPE : TWOD_DISPLAY");
    lines.pop_back();  // EOF
    lines.push_back("DISPLAY_DATA_SECTION");
    for (int node = 1; node <= 48; ++node) {
        lines.push_back(std::to_string(node) + " " + std::to_string(node * 10) + ".5 -" +
                        std::to_string(node));
    }
    const Instance instance = ParseInstance(JoinLines(lines), "d.tsp");
    ASSERT_TRUE(instance.hasCoordinates());
    EXPECT_EQ(instance.x[0], 10.5);
    EXPECT_EQ(instance.y[47], -48);
    EXPECT_EQ(D(instance, 0, 1), 2);  // the weights still rule
}

// ---------------------------------------------------------------------------
// How lenient the reader is with the shape of the text.

TEST(Layout, AcceptsTheSpellingsOfKeywordLines) {
    const Instance reference = ParseInstance(CoordinateInstance("ATT"), "t.tsp");
    struct Variant {
        int line;
        std::string text;
    };
    // clang-format off
    const std::vector<Variant> variants = {
        {2, "TYPE: TSP"}, {2, "TYPE :TSP"}, {2, "TYPE:TSP"}, {2, "   TYPE   :   TSP   "},
        {2, "TYPE\t:\tTSP"}, {2, "TYPE TSP"}, {2, "type : tsp"}, {2, ""},
        {3, "DIMENSION:48"}, {3, "DIMENSION : +48"},
        {4, "EDGE_WEIGHT_TYPE: att"},
        {5, "NODE_COORD_SECTION:"}, {5, "NODE_COORD_SECTION :"}, {5, "  NODE_COORD_SECTION  "},
        {6, "\t1   103 \t 1 "}, {6, "1 +103.0 1e0"},
        {54, ""}, {54, "EOF\nanything at all after EOF"},
    };
    // clang-format on
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.text);
        const Instance instance =
            ParseInstance(WithLines(CoordinateInstance("ATT"), {{v.line, v.text}}), "t.tsp");
        EXPECT_EQ(instance.distances, reference.distances);
        EXPECT_EQ(instance.edgeWeightType, "ATT");
    }
}

TEST(Layout, AcceptsWindowsLineEndsAndBlankLines) {
    const std::string text = CoordinateInstance("EUC_2D", {"0 0", "3 4"});
    std::string crlf;
    for (const std::string& line : SplitLines(text)) crlf += line + "\r\n\r\n";
    const Instance instance = ParseInstance(crlf, "t.tsp");
    EXPECT_EQ(instance.name, "sample");
    EXPECT_EQ(D(instance, 0, 1), 5);
}

TEST(Layout, KeepsNameAndEveryComment) {
    const std::string text =
        WithLines(CoordinateInstance("EUC_2D"),
                  {{1, "NAME : my: instance \nCOMMENT : first\nCOMMENT: second"}});
    const Instance instance = ParseInstance(text, "t.tsp");
    EXPECT_EQ(instance.name, "my: instance");
    EXPECT_EQ(instance.comment, "first\nsecond");
}

TEST(Layout, IgnoresCoordinateTypeDeclarations) {
    for (const std::string declaration :
         {"NODE_COORD_TYPE : TWOD_COORDS", "NODE_COORD_TYPE : SOMETHING_NEW",
          "DISPLAY_DATA_TYPE : COORD_DISPLAY", "DISPLAY_DATA_TYPE : NO_DISPLAY",
          "EDGE_WEIGHT_FORMAT : FUNCTION"}) {
        SCOPED_TRACE(declaration);
        const std::string text = WithLines(CoordinateInstance("EUC_2D", {"0 0", "3 4"}),
                                           {{4, "EDGE_WEIGHT_TYPE : EUC_2D\n" + declaration}});
        EXPECT_EQ(D(ParseInstance(text, "t.tsp"), 0, 1), 5);
    }
}

// ---------------------------------------------------------------------------
// The compiled-in instance and the files shipped with the sources.

TEST(BuiltinInstance, EqualsAtt48FromTheFile) {
    const Instance& builtin = problem::BuiltinInstance();
    const Instance file = problem::ReadInstance(TABU48_SOURCE_DIR "/instances/att48.tsp");
    EXPECT_EQ(builtin.source, "built-in att48");
    EXPECT_EQ(builtin.name, "att48");
    EXPECT_EQ(builtin.name, file.name);
    EXPECT_EQ(builtin.comment, file.comment);
    EXPECT_EQ(builtin.edgeWeightType, "ATT");
    EXPECT_EQ(builtin.x, file.x);
    EXPECT_EQ(builtin.y, file.y);
    EXPECT_EQ(builtin.distances, file.distances);
    EXPECT_EQ(&builtin, &problem::BuiltinInstance()) << "parsed once, then shared";
}

TEST(ShippedInstances, TheAsymmetricOnesAreFullMatrices) {
    // The first weights of each file, and the leg back; ftv47 has 48 nodes despite its name.
    const struct {
        const char* file;
        double zeroToOne, oneToZero;
    } cases[] = {{"ry48p.atsp", 1593, 1619}, {"ftv47.atsp", 39, 41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Instance instance =
            problem::ReadInstance(std::string(TABU48_SOURCE_DIR "/instances/") + c.file);
        EXPECT_EQ(instance.type, "ATSP");
        EXPECT_TRUE(instance.isAsymmetric());
        EXPECT_EQ(D(instance, 0, 1), c.zeroToOne);
        EXPECT_EQ(D(instance, 1, 0), c.oneToZero);
        EXPECT_EQ(D(instance, 0, 0), 0);
    }
}

TEST(ShippedInstances, Gr48IsALowerDiagonalMatrix) {
    const Instance gr48 = problem::ReadInstance(TABU48_SOURCE_DIR "/instances/gr48.tsp");
    EXPECT_EQ(gr48.name, "gr48");
    EXPECT_EQ(gr48.edgeWeightType, "EXPLICIT");
    // The first weights of the file: 0 / 593 0 / 409 258 0.
    EXPECT_EQ(D(gr48, 1, 0), 593);
    EXPECT_EQ(D(gr48, 0, 1), 593);
    EXPECT_EQ(D(gr48, 2, 0), 409);
    EXPECT_EQ(D(gr48, 2, 1), 258);
    EXPECT_EQ(D(gr48, 0, 2), 409);
}

}  // namespace
