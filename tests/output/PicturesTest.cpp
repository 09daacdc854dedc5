#include <random>

#include "tests/output/PictureProbes.h"

using namespace output_test;

TEST(TourSvg, DrawsTheClosedTourFromItsStart) {
    const problem::Instance& att48 = problem::BuiltinInstance();
    const wxArrayInt order = OptimalAtt48();
    const std::string svg = TourSvg(att48, order, 10628);
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_EQ(XmlProblem(svg), "");
    EXPECT_NE(svg.find("<title>att48: length 10628</title>"), std::string::npos);
    const auto lines = Polylines(svg);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<Xy>& tour = lines[0];
    ASSERT_EQ(tour.size(), 49u);
    EXPECT_EQ(tour.front().x, tour.back().x);
    EXPECT_EQ(tour.front().y, tour.back().y);
    EXPECT_EQ(Count(svg, "<circle"), 47);
    EXPECT_EQ(Count(svg, "class=\"start\""), 1);
    EXPECT_EQ(Count(svg, ">start (city 1)<"), 1);
    EXPECT_EQ(Count(svg, "depot"), 0) << "a closed tour has no depot";
    ExpectInside(svg);

    // North up: of the first two cities on the tour, the one further north is drawn higher, and
    // the one further east more to the right.
    const int a = order[0], b = order[1];
    EXPECT_EQ(att48.y[a] > att48.y[b], tour[1].y < tour[2].y);
    EXPECT_EQ(att48.x[a] > att48.x[b], tour[1].x > tour[2].x);
}

TEST(TourSvg, GeoInstancesPutLongitudeAcross) {
    // GEO holds latitude in x, longitude in y. Cities on a line going east at one latitude.
    problem::Instance geo = problem::BuiltinInstance();
    geo.edgeWeightType = "GEO";
    for (int city = 0; city < 48; ++city) {
        geo.x[city] = 50.0;
        geo.y[city] = city;
    }
    const auto lines = Polylines(TourSvg(geo, Identity(), 94));
    ASSERT_EQ(lines.size(), 1u);
    for (size_t k = 1; k + 1 < lines[0].size(); ++k) {
        EXPECT_GT(lines[0][k].x, lines[0][k - 1].x);
        EXPECT_EQ(lines[0][k].y, lines[0][0].y);
    }
}

TEST(TourSvg, EscapesTheInstanceName) {
    problem::Instance named = problem::BuiltinInstance();
    named.name = "a<b & \"c\" 'd'>";
    const std::string svg = TourSvg(named, Identity(), 1);
    EXPECT_EQ(XmlProblem(svg), "");
    EXPECT_NE(svg.find("a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;: length 1"),
              std::string::npos);
}

// An XML parser's verdict, not a look at the tags: a byte XML 1.0 refuses (a control character,
// a byte that is no UTF-8) fails the whole file, in every viewer.
bool ParsesAsXml(const std::string& svg) {
    const wxLogNull quiet;
    wxMemoryInputStream in(svg.data(), svg.size());
    wxXmlDocument document;
    return document.Load(in) && document.GetRoot() != nullptr;
}

TEST(TourSvg, HostileNamesLeaveWellFormedXml) {
    for (const std::string name : {"gr\xE9", "\x1B[31mred\x1B[0m", "bell\x07 nul\x01",
                                   "\xC2\x85\xEF\xBF\xBE", "half \xE2\x98", "<b>&amp;\xFF</b>"}) {
        problem::Instance named = problem::BuiltinInstance();
        named.name = name;
        const std::string svg = TourSvg(named, Identity(), 1);
        EXPECT_TRUE(ParsesAsXml(svg)) << coordinator::ShownText(name);
        EXPECT_NE(svg.find(coordinator::svg::XmlEscape(name)), std::string::npos);
    }
    EXPECT_TRUE(ParsesAsXml(TourSvg(problem::BuiltinInstance(), Identity(), 1)))
        << "the check itself takes a good file";
    EXPECT_FALSE(ParsesAsXml("<svg>\x1B</svg>")) << "the check itself refuses a control character";
}

TEST(TourSvg, CitiesOnOnePointStillFitThePicture) {
    // No spread to scale by: the scale must not divide by zero.
    problem::Instance same = problem::BuiltinInstance();
    std::fill(same.x.begin(), same.x.end(), 3.0);
    std::fill(same.y.begin(), same.y.end(), 4.0);
    const std::string svg = TourSvg(same, Identity(), 0);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    ExpectInside(svg);
}

// Without coordinates the tour is drawn round a ring in visiting order, each leg an arrow with its
// cost in the direction of travel.
TEST(TourSvg, WithoutCoordinatesDrawsTheTourRoundARing) {
    problem::Instance plain = problem::BuiltinInstance();
    plain.name = "one way";
    plain.x.clear();
    plain.y.clear();
    for (int i = 0; i < 48; ++i)
        for (int j = 0; j < 48; ++j) plain.distances[i * 48 + j] = i == j ? 0 : 1000 + 10 * i + j;
    const std::string svg = TourSvg(plain, Identity(), 12345);
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_EQ(XmlProblem(svg), "");
    EXPECT_NE(svg.find("one way: length 12345"), std::string::npos);
    EXPECT_NE(svg.find("No city coordinates"), std::string::npos);
    EXPECT_EQ(Count(svg, "<line class=\"leg\""), 48);
    EXPECT_EQ(Count(svg, "marker-end=\"url(#arrow)\""), 48);
    // City 1 goes to city 2 at 1001, not 1010; city 48 back to city 1 at 1470.
    EXPECT_NE(svg.find(">1001<"), std::string::npos);
    EXPECT_EQ(svg.find(">1010<"), std::string::npos);
    EXPECT_NE(svg.find(">1470<"), std::string::npos);
}

TEST(TourSvg, RefusesBadInput) {
    problem::Instance short_ = problem::BuiltinInstance();
    short_.x.resize(47);
    problem::Instance notANumber = problem::BuiltinInstance();
    notANumber.y[9] = NAN;
    wxArrayInt twice = Identity();
    twice[1] = 1;
    const struct {
        const char* what;
        const problem::Instance& instance;
        wxArrayInt order;
        const char* reason;
    } cases[] = {
        {"47 coordinates", short_, Identity(),
         "the instance has coordinates for 47 cities, not 48"},
        {"NaN coordinate", notANumber, Identity(),
         "city 9 has a coordinate that is not a finite number"},
        {"not a tour", problem::BuiltinInstance(), twice,
         "the tour is not a visiting order of cities 1..47"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WriteTourSvg(folder / "t.svg", c.instance, c.order, 1, error)) << c.what;
        EXPECT_EQ(error, folder / "t.svg" + ": cannot write: " + c.reason);
    }
    EXPECT_TRUE(folder.Names().empty());
}

TEST(TourSvg, UnwritablePlaceIsReported) {
    TempFolder folder;
    std::string error;
    EXPECT_FALSE(
        WriteTourSvg(folder / "no/t.svg", problem::BuiltinInstance(), Identity(), 1, error));
    EXPECT_EQ(error, folder / "no/t.svg" + ": cannot write: No such file or directory");
}

TEST(ConvergenceSvg, DrawsAnyNumberOfPoints) {
    const struct {
        const char* what;
        std::vector<ConvergencePoint> points;
        double target;
        int series;  // polylines expected
    } cases[] = {
        {"no points", {}, 0, 0},
        {"no points, a target", {}, 10628, 0},
        {"one point at the start", {{0, 30000, 30000}}, 0, 2},
        {"one point later", {{12.5, 30000, 11000}}, 10628, 2},
        {"flat", {{1, 20000, 20000}, {2, 20000, 20000}, {3, 20000, 20000}}, 0, 2},
        {"many", {{0.5, 50000, 12000}, {10, 24000, 10900}, {60, 23000, 10628}}, 10628, 2},
        {"fractional", {{0.001, 3.25, 3.125}, {0.002, 3.0, 2.9}}, 2.5, 2},
        {"no value yet", {{0, INFINITY, NAN}, {5, 30000, 11000}}, 0, 2},
        {"never a value", {{0, INFINITY, INFINITY}}, 0, 0},
        {"out of order in time", {{9, 20000, 11000}, {1, 30000, 12000}}, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string svg = ConvergenceSvg(c.points, c.target);
        EXPECT_EQ(svg.rfind("<svg", 0), 0u);
        EXPECT_EQ(XmlProblem(svg), "");
        EXPECT_EQ(svg.find("nan"), std::string::npos);
        EXPECT_EQ(svg.find("inf"), std::string::npos);
        EXPECT_EQ(Polylines(svg, "class=\"series\"").size(), static_cast<size_t>(c.series));
        EXPECT_EQ(Count(svg, "class=\"target\""), c.target > 0 ? 1 : 0);
        EXPECT_EQ(Count(svg, "no reports yet"), c.points.empty() ? 1 : 0);
        EXPECT_GE(Count(svg, "class=\"tick\""), 4);
        ExpectInside(svg);
    }
}

TEST(ConvergenceSvg, BestSoFarIsDrawnInSteps) {
    const std::string svg = ConvergenceSvg({{0, 100, 90}, {10, 80, 70}}, 0);
    const auto lines = Polylines(svg, "class=\"series\"");
    ASSERT_EQ(lines.size(), 2u);
    for (const std::vector<Xy>& line : lines) {
        ASSERT_EQ(line.size(), 3u);
        EXPECT_EQ(line[0].y, line[1].y);  // the first best holds until the second report
        EXPECT_LT(line[0].x, line[1].x);
        EXPECT_EQ(line[1].x, line[2].x);  // then drops at once
        EXPECT_GT(line[2].y, line[1].y);  // lower cost, lower in the picture
    }
    // The polished line lies under the search line.
    EXPECT_GT(lines[1][0].y, lines[0][0].y);
}

TEST(ConvergenceSvg, TicksAreLabelledInRoundNumbers) {
    const std::string svg =
        ConvergenceSvg({{0, 50000, 12000}, {30, 20000, 11000}, {60, 11000, 10628}}, 10628);
    for (const char* label : {">0</text>", ">20</text>", ">40</text>", ">60</text>",
                              ">10000</text>", ">30000</text>", ">50000</text>"})
        EXPECT_EQ(Count(svg, label), 1) << label;
    EXPECT_NE(svg.find(">seconds</text>"), std::string::npos);
    EXPECT_NE(svg.find(">target 10628</text>"), std::string::npos);
}

TEST(ConvergenceCsv, OneRowPerPoint) {
    TempFolder folder;
    std::string error;
    const std::vector<ConvergencePoint> points = {
        {0, 52103, 10653}, {1.5, 10628.25, 0.1}, {2.0004, INFINITY, NAN}, {1e-4, 1e7, 12345.678}};
    ASSERT_TRUE(WriteConvergenceCsv(folder / "c.csv", points, error)) << error;
    EXPECT_EQ(ReadText(folder / "c.csv"),
              "seconds,search_best,polished_best\n"
              "0.000,52103,10653\n"
              "1.500,10628.25,0.1\n"
              "2.000,,\n"
              "0.000,10000000,12345.678\n");
}

TEST(ConvergenceCsv, NoPointsGiveTheHeaderAlone) {
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(WriteConvergenceCsv(folder / "c.csv", {}, error)) << error;
    EXPECT_EQ(ReadText(folder / "c.csv"), "seconds,search_best,polished_best\n");
}

TEST(ConvergenceFiles, UnwritablePlaceIsReported) {
    TempFolder folder;
    const std::string path = folder / "missing/c";
    std::string error;
    EXPECT_FALSE(WriteConvergenceCsv(path, {}, error));
    EXPECT_EQ(error, path + ": cannot write: No such file or directory");
    error.clear();
    EXPECT_FALSE(WriteConvergenceSvg(path, {}, 0, error));
    EXPECT_EQ(error, path + ": cannot write: No such file or directory");
}

TEST(ConvergenceSvg, DrawsTheLowerBoundBelowTheLines) {
    TempFolder folder;
    std::string error;
    const std::vector<ConvergencePoint> points = {{0.5, 2400, 2300}, {1.5, 2300, 2200}};
    ASSERT_TRUE(WriteConvergenceSvg(folder / "c.svg", points, 0, error, 2183)) << error;
    const std::string svg = ReadText(folder / "c.svg");
    EXPECT_NE(svg.find("class=\"bound\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("lower bound 2183"), std::string::npos) << svg;
    EXPECT_EQ(ConvergenceSvg(points, 0).find("lower bound"), std::string::npos)
        << "no bound, no line";
}

// The bound as it rose: a step line from its first value to the run's end, each rise a step up,
// its lowest value inside the plot although the final bound is above it.
TEST(ConvergenceSvg, DrawsTheBoundAsItRose) {
    TempFolder folder;
    std::string error;
    const std::vector<ConvergencePoint> points = {{0.5, 1200, 1000}, {1.5, 1100, 999}};
    const std::vector<BoundStep> steps = {{0.0, 819}, {2.0, 870}, {4.0, 894}};
    ASSERT_TRUE(WriteConvergenceSvg(folder / "c.svg", points, 0, error, 894, 6.0, steps)) << error;
    const std::string svg = ReadText(folder / "c.svg");
    const auto bound = Polylines(svg, "class=\"bound\"");
    ASSERT_EQ(bound.size(), 1u) << svg;
    const std::vector<Xy>& line = bound[0];
    ASSERT_EQ(line.size(), 6u) << "three values, each held until the next or the end";
    for (std::size_t k = 1; k < line.size(); ++k) {
        EXPECT_GE(line[k].x, line[k - 1].x);
        EXPECT_LE(line[k].y, line[k - 1].y) << "the bound only rises";
    }
    EXPECT_LT(line.back().y, line.front().y);
    EXPECT_GT(line.back().x, line[line.size() - 2].x) << "held to the end";
    EXPECT_LE(line.front().y, 400.5) << "819 within the plot (its bottom is at y = 400)";
    EXPECT_NE(svg.find("lower bound 894"), std::string::npos) << svg;
}

// A run that improved last at 0.47 s but ran 6 s: the lines hold their last values to 6 s, and the
// time axis reaches it. The legend's longest label fits inside the picture.
TEST(ConvergenceSvg, DrawsTheLinesToTheRunsEndAndTheWholeLegend) {
    TempFolder folder;
    std::string error;
    const std::vector<ConvergencePoint> points = {{0.1, 12000, 11000}, {0.47, 11000, 10628}};
    ASSERT_TRUE(WriteConvergenceSvg(folder / "c.svg", points, 0, error, 1777.9249999999995, 6.0))
        << error;
    const std::string svg = ReadText(folder / "c.svg");
    const auto lines = Polylines(svg);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(WriteConvergenceSvg(folder / "short.svg", points, 0, error)) << error;
    const auto shortLines = Polylines(ReadText(folder / "short.svg"));
    ASSERT_EQ(shortLines.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        // Without the end the line stops at the plot's right edge only by chance of scale; with
        // it, the last point lies at the end's x, level with the value before.
        EXPECT_EQ(lines[k].back().y, lines[k][lines[k].size() - 2].y);
        EXPECT_GT(lines[k].back().x, lines[k][lines[k].size() - 2].x);
    }
    EXPECT_NE(svg.find(">6<"), std::string::npos) << "a tick at 6 s";
    // 8 px a character of the label, from where the legend's text starts.
    const std::string label = "lower bound 1777.9249999999995";
    EXPECT_NE(svg.find(label), std::string::npos);
    EXPECT_GE(Size(svg).x, 800 - 170 + 15 + 32 + 8.0 * label.size());
}
