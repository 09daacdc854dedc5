#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "output/CostText.h"
#include "output/Pictures.h"
#include "output/Svg.h"
#include "output/Tour.h"
#include "output/TourFile.h"
#include "problem/Odleglosc.h"

namespace coordinator {

namespace {

using namespace svg;

std::string TourTitle(const problem::Instance& instance, double cost) {
    const std::string name = instance.name.empty() ? "tour" : instance.name;
    return XmlEscape(name) + ": length " + (std::isfinite(cost) ? CostText(cost) : "unknown");
}

// The arrowhead that legs end in, or pass cities with, where the direction of travel matters.
std::string ArrowHead() {
    return "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" "
           "markerWidth=\"7\" markerHeight=\"7\" orient=\"auto\">"
           "<path d=\"M 0 0 L 10 5 L 0 10 z\" fill=\"#1f5fa8\"/></marker></defs>\n";
}

// The cities of an instance: its matrix is N x N.
int CitiesOf(const problem::Instance& instance) {
    int n = 0;
    while (static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1) <=
           instance.distances.size())
        ++n;
    return n;
}

// Without coordinates, what the tour is: the cities round a ring in visiting order, clockwise from
// city 1. Up to kRingLabelledCities each leg is an arrow with its cost, the dearest quarter in red;
// past it the labels would overlap (a leg is under 30 pixels long), so only the dearest quarter
// is drawn, in red, over the ring of cities.
std::string RingPicture(const problem::Instance& instance, int cities, const wxArrayInt& order,
                        double cost) {
    const double width = 640, height = 700, cx = 320, cy = 380, radius = 250;
    std::vector<int> ring{0};
    for (const int city : order) ring.push_back(city);
    const int n = static_cast<int>(ring.size());
    const bool labelled = n <= kRingLabelledCities;
    const auto leg = [&](int k) {
        return instance.distances[static_cast<std::size_t>(ring[k]) * cities + ring[(k + 1) % n]];
    };
    std::vector<double> legs;
    for (int k = 0; k < n; ++k) legs.push_back(leg(k));
    std::vector<double> sorted = legs;
    std::sort(sorted.begin(), sorted.end());
    const double dear = sorted[(3 * n) / 4];
    const auto at = [&](double k, double r) {
        const double angle = 2 * M_PI * k / n - M_PI / 2;
        return std::pair{cx + r * std::cos(angle), cy + r * std::sin(angle)};
    };

    std::string svg = SvgStart(width, height);
    svg += "<title>" + TourTitle(instance, cost) + "</title>\n";
    svg += Text(20, 30, TourTitle(instance, cost), "font-size=\"16\"");
    svg += Text(20, 55,
                "No city coordinates: the cities stand round a ring in visiting order, "
                "clockwise from city 1;");
    svg += Text(20, 75,
                labelled ? "each leg is an arrow marked with its cost, the dearest "
                           "quarter in red."
                         : "the dearest quarter of the legs is drawn, in red, with "
                           "arrows in the direction of travel.");
    svg += ArrowHead();
    if (!labelled) {
        svg += "<circle cx=\"" + DecimalText(cx, 1) + "\" cy=\"" + DecimalText(cy, 1) + "\" r=\"" +
               DecimalText(radius, 1) + "\" fill=\"none\" stroke=\"#cccccc\"/>\n";
    }
    for (int k = 0; k < n; ++k) {
        const bool red = legs[k] >= dear;
        if (!labelled && !red) continue;
        // Stop short of the next city's dot, so that the arrowhead shows.
        const auto [x1, y1] = at(k, radius);
        const auto [x2, y2] = at(k + 1, radius);
        const double dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
        const double cut = std::min(5.0, length / 3) / length;
        svg += "<line class=\"leg\" x1=\"" + DecimalText(x1 + dx * cut, 1) + "\" y1=\"" +
               DecimalText(y1 + dy * cut, 1) + "\" x2=\"" + DecimalText(x2 - dx * cut, 1) +
               "\" y2=\"" + DecimalText(y2 - dy * cut, 1) + "\" stroke=\"" +
               (red ? "#c0392b" : "#1f5fa8") +
               "\" stroke-width=\"1.5\" marker-end=\"url(#arrow)\"/>\n";
    }
    for (int k = 0; k < n; ++k) {
        const auto [x, y] = at(k, radius);
        if (labelled) {
            const auto [lx, ly] = at(k + 0.5, radius - 24);  // inside the ring, beside its leg
            svg += Text(lx, ly + 4, CostText(legs[k]),
                        "font-size=\"9\" text-anchor=\"middle\" fill=\"#555555\"");
        }
        svg += "<circle cx=\"" + DecimalText(x, 1) + "\" cy=\"" + DecimalText(y, 1) + "\" r=\"" +
               (k == 0     ? "5"
                : labelled ? "2.5"
                           : "1") +
               "\" fill=\"" + (k == 0 ? "#c0392b" : "#333333") + "\"/>\n";
        if (labelled || k == 0) {
            const auto [tx, ty] = at(k, radius + 16);
            svg += Text(tx, ty + 4, std::to_string(ring[k] + 1),
                        "font-size=\"10\" text-anchor=\"middle\"");
        }
    }
    svg += "</svg>\n";
    return svg;
}

// The radius of a city's dot: at most 2.5 pixels, and at most 0.4 of the median distance from a
// dot to its nearest neighbour, so that at a thousand cities the dots still stand apart (a few
// cities on one point share a dot whatever its size; the median is not moved by them).
double DotRadius(const std::vector<std::pair<double, double>>& dots) {
    std::vector<double> nearest;
    nearest.reserve(dots.size());
    for (std::size_t i = 0; i < dots.size(); ++i) {
        double best = INFINITY;
        for (std::size_t j = 0; j < dots.size(); ++j) {
            if (j == i) continue;
            best = std::min(
                best, std::hypot(dots[i].first - dots[j].first, dots[i].second - dots[j].second));
        }
        nearest.push_back(best);
    }
    std::nth_element(nearest.begin(), nearest.begin() + nearest.size() / 2, nearest.end());
    const double median = nearest[nearest.size() / 2];
    return std::clamp(0.4 * median, 0.5, 2.5);
}

}  // namespace

bool WriteTourSvg(const std::string& path, const problem::Instance& instance,
                  const wxArrayInt& order, double cost, std::string& error) {
    const int n = CitiesOf(instance);
    if (!IsTourOrder(order, n)) {
        error = path + ": cannot write: the tour is not a visiting order of cities 1.." +
                std::to_string(n - 1);
        return false;
    }
    if (!instance.hasCoordinates())
        return WriteFileAtomically(path, RingPicture(instance, n, order, cost), error);
    const size_t cities = instance.x.size();
    if (cities != static_cast<size_t>(n) || instance.y.size() != cities) {
        error = path + ": cannot write: the instance has coordinates for " +
                std::to_string(cities) + " cities, not " + std::to_string(n);
        return false;
    }
    // Across and up, as a map shows them (see the header for GEO).
    const bool geo = instance.edgeWeightType == "GEO";
    const std::vector<double>& across = geo ? instance.y : instance.x;
    const std::vector<double>& up = geo ? instance.x : instance.y;
    for (size_t c = 0; c < cities; ++c) {
        if (!std::isfinite(across[c]) || !std::isfinite(up[c])) {
            error = path + ": cannot write: city " + std::to_string(c) +
                    " has a coordinate that is not a finite number";
            return false;
        }
    }
    const auto [minX, maxX] = std::minmax_element(across.begin(), across.end());
    const auto [minY, maxY] = std::minmax_element(up.begin(), up.end());
    // One scale for both directions keeps the shape; cities all on one line still get a picture.
    const double spanX = std::max(*maxX - *minX, 1e-9), spanY = std::max(*maxY - *minY, 1e-9);
    // Past 100 cities the drawing grows with the square root of their number, so that each city
    // keeps about the room it has at 100 (2,400 pixels across at 1,002 cities).
    const double grow = std::max(1.0, std::sqrt(n / 100.0));
    const double scale = std::min(760 * grow / spanX, 520 * grow / spanY);
    const double margin = 20, top = 50;
    const double width = std::max(spanX * scale + 2 * margin, 360.0);
    const double height = spanY * scale + top + margin;
    auto at = [&](int city) {
        return std::pair{margin + (across[city] - *minX) * scale, top + (*maxY - up[city]) * scale};
    };

    std::string svg = SvgStart(width, height);
    svg += "<title>" + TourTitle(instance, cost) + "</title>\n";
    svg += Text(margin, 30, TourTitle(instance, cost), "font-size=\"16\"");
    std::vector<std::pair<double, double>> dots;
    for (int city = 0; city < n; ++city) dots.push_back(at(city));
    const double radius = DotRadius(dots);
    // The closed tour: the start city, the others, the start again.
    std::string points;
    auto add = [&](int city) {
        const auto [x, y] = at(city);
        if (!points.empty()) points += ' ';
        points += Point(x, y);
    };
    add(0);
    for (const int city : order) add(city);
    add(0);
    // Where legs cost differently each way, arrows at the cities give the direction of travel.
    const bool arrows = instance.isAsymmetric();
    if (arrows) svg += ArrowHead();
    // Legs thinner than the dots, so that the dots show where the legs crowd.
    const double stroke = std::min(1.5, 0.6 * radius);
    svg += "<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"" + DecimalText(stroke, 1) +
           "\" points=\"" + points + "\"" + (arrows ? " marker-mid=\"url(#arrow)\"" : "") + "/>\n";
    svg += "<g fill=\"#333333\">\n";
    for (int city = 1; city < n; ++city) {
        const auto [x, y] = dots[static_cast<std::size_t>(city)];
        svg += "<circle cx=\"" + DecimalText(x, 1) + "\" cy=\"" + DecimalText(y, 1) + "\" r=\"" +
               DecimalText(radius, 1) + "\"/>\n";
    }
    svg += "</g>\n";
    const auto [dx, dy] = at(0);
    svg += "<rect class=\"start\" x=\"" + DecimalText(dx - 5, 1) + "\" y=\"" +
           DecimalText(dy - 5, 1) + "\" width=\"10\" height=\"10\" fill=\"#c0392b\"/>\n";
    svg += Text(dx + 8, dy - 8, "start (city 1)", "fill=\"#c0392b\"");
    svg += "</svg>\n";
    return WriteFileAtomically(path, svg, error);
}

}  // namespace coordinator
