// The tour picture at sizes other than 48: every city drawn, dots that stay apart, the ring's
// labels.

#include <cstdint>
#include <random>

#include "tests/output/PictureProbes.h"

using namespace output_test;

namespace {

// The cities 1..cities-1 in order: a tour of an instance of that size.
wxArrayInt InOrder(int cities) {
    wxArrayInt order;
    for (int city = 1; city < cities; ++city) order.Add(city);
    return order;
}

// cities on a jittered square grid from a fixed seed, no two closer than a third of a cell:
// EUC_2D distances, rounded as TSPLIB rounds them.
problem::Instance Scattered(int cities, std::uint32_t seed) {
    problem::Instance instance;
    instance.name = "scattered";
    instance.edgeWeightType = "EUC_2D";
    std::mt19937 engine(seed);
    const int side = static_cast<int>(std::ceil(std::sqrt(cities)));
    for (int c = 0; c < cities; ++c) {
        instance.x.push_back(30.0 * (c % side) + static_cast<double>(engine() % 10));
        instance.y.push_back(30.0 * (c / side) + static_cast<double>(engine() % 10));
    }
    for (int i = 0; i < cities; ++i)
        for (int j = 0; j < cities; ++j)
            instance.distances.push_back(std::floor(
                std::hypot(instance.x[i] - instance.x[j], instance.y[i] - instance.y[j]) + 0.5));
    return instance;
}

// Every <circle .../> as its centre and radius.
struct Dot {
    double x, y, r;
};
std::vector<Dot> Dots(const std::string& svg) {
    std::vector<Dot> dots;
    for (size_t at = svg.find("<circle"); at != std::string::npos;
         at = svg.find("<circle", at + 1)) {
        const std::string tag = svg.substr(at, svg.find('>', at) - at);
        dots.push_back({std::stod(Attribute(tag, "cx")), std::stod(Attribute(tag, "cy")),
                        std::stod(Attribute(tag, "r"))});
    }
    return dots;
}

}  // namespace

// At any size every city has its dot and the tour passes each once; the dots are no larger than
// keeps them apart, and as large as at 48 where there is room.
TEST(TourSvg, DrawsEveryCityAtAnySize) {
    for (const int cities : {5, 17, 100, 1002}) {
        SCOPED_TRACE(std::to_string(cities) + " cities");
        const std::string svg = TourSvg(Scattered(cities, 7), InOrder(cities), 1);
        EXPECT_EQ(XmlProblem(svg), "");
        const auto lines = Polylines(svg);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].size(), static_cast<size_t>(cities + 1)) << "from the start and back";
        ExpectInside(svg);
        const std::vector<Dot> dots = Dots(svg);
        ASSERT_EQ(dots.size(), static_cast<size_t>(cities - 1)) << "the start is a square";
        double closest = INFINITY;
        for (size_t i = 0; i < dots.size(); ++i)
            for (size_t j = i + 1; j < dots.size(); ++j)
                closest =
                    std::min(closest, std::hypot(dots[i].x - dots[j].x, dots[i].y - dots[j].y));
        for (const Dot& dot : dots) {
            EXPECT_EQ(dot.r, dots[0].r);
            EXPECT_LE(dot.r, 2.5);
            EXPECT_LT(2 * dot.r, closest) << "two dots touch";
        }
        if (cities <= 100) {
            EXPECT_EQ(dots[0].r, 2.5);
        }
        // Past 100 cities the drawing grows so that each city keeps its room.
        // (a square of cities: 520 pixels high and across up to 100 cities, 1,650 at 1,002)
        if (cities <= 100) {
            EXPECT_LE(Size(svg).x, 800);
        } else {
            EXPECT_GT(Size(svg).x, 1600);
        }
    }
}

// Up to kRingLabelledCities each leg of the ring is an arrow with its cost; past it the legs lose
// their labels and only the dearest quarter is drawn, in red.
TEST(TourSvg, RingPictureLabelsLegsUpToItsSize) {
    for (const int cities :
         {5, 17, coordinator::kRingLabelledCities, coordinator::kRingLabelledCities + 1, 535}) {
        SCOPED_TRACE(std::to_string(cities) + " cities");
        problem::Instance ring;
        ring.name = "ring";
        ring.edgeWeightType = "EXPLICIT";
        // Every leg its own cost, none a city's number: from i to j, 1000 i + j + 5000.
        for (int i = 0; i < cities; ++i)
            for (int j = 0; j < cities; ++j)
                ring.distances.push_back(i == j ? 0 : 1000.0 * i + j + 5000);
        const std::string svg = TourSvg(ring, InOrder(cities), 1);
        EXPECT_EQ(XmlProblem(svg), "");
        const bool labelled = cities <= coordinator::kRingLabelledCities;
        const int drawn = labelled ? cities : cities - (3 * cities) / 4;
        EXPECT_EQ(Count(svg, "<line class=\"leg\""), drawn);
        EXPECT_EQ(Count(svg, "stroke=\"#c0392b\" stroke-width=\"1.5\" marker-end"),
                  cities - (3 * cities) / 4)
            << "the dearest quarter in red";
        // City 1 to city 2 costs 5001; the last city back to city 1 1000 (cities - 1) + 5000.
        EXPECT_EQ(svg.find(">5001<") != std::string::npos, labelled);
        EXPECT_EQ(
            svg.find(">" + std::to_string(1000 * (cities - 1) + 5000) + "<") != std::string::npos,
            labelled);
        EXPECT_EQ(Count(svg, "<circle"), cities + (labelled ? 0 : 1)) << "a dot a city";
    }
}

TEST(TourSvg, RefusesAnOrderOfAnotherSize) {
    TempFolder folder;
    std::string error;
    EXPECT_FALSE(WriteTourSvg(folder / "t.svg", Scattered(17, 1), Identity(), 1, error));
    EXPECT_EQ(error, folder / "t.svg" +
                         ": cannot write: the tour is not a visiting order of cities 1..16");
    EXPECT_FALSE(WriteTourSvg(folder / "t.svg", problem::BuiltinInstance(), InOrder(17), 1, error));
    EXPECT_EQ(error, folder / "t.svg" +
                         ": cannot write: the tour is not a visiting order of cities 1..47");
    EXPECT_TRUE(folder.Names().empty());
}
