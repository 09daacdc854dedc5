#include "output/Pictures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "output/CostText.h"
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

}  // namespace

bool WriteTourSvg(const std::string& path, const problem::Instance& instance,
                  const wxArrayInt& order, double cost, std::string& error) {
    if (!IsTourOrder(order)) {
        error = path + ": cannot write: the tour is not a visiting order of cities 1..47";
        return false;
    }
    if (!instance.hasCoordinates()) {
        const double width = 560, height = 110;
        std::string svg = SvgStart(width, height);
        svg += "<title>" + TourTitle(instance, cost) + "</title>\n";
        svg += Text(20, 35, TourTitle(instance, cost), "font-size=\"16\"");
        svg += Text(20, 75, "No picture: this instance gives distances only, no city coordinates.");
        svg += "</svg>\n";
        return WriteFileAtomically(path, svg, error);
    }
    const size_t cities = instance.x.size();
    if (cities != static_cast<size_t>(kCities) || instance.y.size() != cities) {
        error = path + ": cannot write: the instance has coordinates for " +
                std::to_string(cities) + " cities, not 48";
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
    const double scale = std::min(760 / spanX, 520 / spanY);
    const double margin = 20, top = 50;
    const double width = std::max(spanX * scale + 2 * margin, 360.0);
    const double height = spanY * scale + top + margin;
    auto at = [&](int city) {
        return std::pair{margin + (across[city] - *minX) * scale, top + (*maxY - up[city]) * scale};
    };

    std::string svg = SvgStart(width, height);
    svg += "<title>" + TourTitle(instance, cost) + "</title>\n";
    svg += Text(margin, 30, TourTitle(instance, cost), "font-size=\"16\"");
    // The closed tour: the start city, the 47 others, the start again.
    std::string points;
    auto add = [&](int city) {
        const auto [x, y] = at(city);
        if (!points.empty()) points += ' ';
        points += Point(x, y);
    };
    add(0);
    for (const int city : order) add(city);
    add(0);
    svg += "<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"1.5\" points=\"" + points +
           "\"/>\n";
    svg += "<g fill=\"#333333\">\n";
    for (int city = 1; city < kCities; ++city) {
        const auto [x, y] = at(city);
        svg += "<circle cx=\"" + DecimalText(x, 1) + "\" cy=\"" + DecimalText(y, 1) +
               "\" r=\"2.5\"/>\n";
    }
    svg += "</g>\n";
    const auto [dx, dy] = at(0);
    svg += "<rect class=\"start\" x=\"" + DecimalText(dx - 5, 1) + "\" y=\"" +
           DecimalText(dy - 5, 1) + "\" width=\"10\" height=\"10\" fill=\"#c0392b\"/>\n";
    svg += Text(dx + 8, dy - 8, "start (city 1)", "fill=\"#c0392b\"");
    svg += "</svg>\n";
    return WriteFileAtomically(path, svg, error);
}

bool WriteConvergenceSvg(const std::string& path, const std::vector<ConvergencePoint>& points,
                         double target, std::string& error, double bound) {
    const bool hasTarget = target > 0 && std::isfinite(target);
    const bool hasBound = std::isfinite(bound);
    // Reports may arrive out of order in time; the lines are drawn along time.
    std::vector<ConvergencePoint> sorted(points);
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const ConvergencePoint& a, const ConvergencePoint& b) { return a.seconds < b.seconds; });

    double lastSecond = 0, lo = INFINITY, hi = -INFINITY;
    for (const ConvergencePoint& p : sorted) {
        if (std::isfinite(p.seconds)) lastSecond = std::max(lastSecond, p.seconds);
        for (const double v : {p.searchBest, p.improvedBest}) {
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (hasTarget) {
        lo = std::min(lo, target);
        hi = std::max(hi, target);
    }
    if (hasBound) {
        lo = std::min(lo, bound);
        hi = std::max(hi, bound);
    }
    if (lo > hi) lo = 0, hi = 1;  // nothing to show yet
    const Axis time = MakeAxis(0, std::max(lastSecond, 1.0));
    const Axis cost = MakeAxis(lo, hi);

    const double width = 800, height = 460;
    const double left = 90, right = 170, top = 50, bottom = 60;
    const double plotW = width - left - right, plotH = height - top - bottom;
    auto X = [&](double s) { return left + (s - time.lo) / (time.hi - time.lo) * plotW; };
    auto Y = [&](double v) { return top + (cost.hi - v) / (cost.hi - cost.lo) * plotH; };

    std::string svg = SvgStart(width, height);
    svg += "<title>Best tour length over time</title>\n";
    svg += Text(left, 30, "Best tour length over time", "font-size=\"16\"");

    // Grid and ticks first, so that the axes are drawn over the grid lines.
    auto ticks = [](const Axis& axis) {
        return static_cast<int>(std::lround((axis.hi - axis.lo) / axis.step));
    };
    for (int k = 0, n = ticks(time); k <= n; ++k) {
        const double s = time.lo + k * time.step, x = X(s);
        svg += "<line class=\"tick\" x1=\"" + DecimalText(x, 1) + "\" y1=\"" +
               DecimalText(top + plotH, 1) + "\" x2=\"" + DecimalText(x, 1) + "\" y2=\"" +
               DecimalText(top + plotH + 5, 1) + "\" stroke=\"#999999\"/>\n";
        svg += Text(x, top + plotH + 20, DecimalText(s, Decimals(time.step)),
                    "text-anchor=\"middle\"");
    }
    for (int k = 0, n = ticks(cost); k <= n; ++k) {
        const double v = cost.lo + k * cost.step, y = Y(v);
        svg += "<line class=\"tick\" x1=\"" + DecimalText(left - 5, 1) + "\" y1=\"" +
               DecimalText(y, 1) + "\" x2=\"" + DecimalText(left + plotW, 1) + "\" y2=\"" +
               DecimalText(y, 1) + "\" stroke=\"#e5e5e5\"/>\n";
        svg += Text(left - 8, y + 4, DecimalText(v, Decimals(cost.step)), "text-anchor=\"end\"");
    }
    svg += "<g stroke=\"#999999\" stroke-width=\"1\">\n";
    svg += "<line x1=\"" + DecimalText(left, 1) + "\" y1=\"" + DecimalText(top + plotH, 1) +
           "\" x2=\"" + DecimalText(left + plotW, 1) + "\" y2=\"" + DecimalText(top + plotH, 1) +
           "\"/>\n";
    svg += "<line x1=\"" + DecimalText(left, 1) + "\" y1=\"" + DecimalText(top, 1) + "\" x2=\"" +
           DecimalText(left, 1) + "\" y2=\"" + DecimalText(top + plotH, 1) + "\"/>\n";
    svg += "</g>\n";
    svg += Text(left + plotW / 2, height - 15, "seconds", "text-anchor=\"middle\"");
    svg += Text(20, top + plotH / 2, "best tour length",
                "text-anchor=\"middle\" transform=\"rotate(-90 20 " +
                    DecimalText(top + plotH / 2, 1) + ")\"");

    if (hasTarget) {
        svg += "<line class=\"target\" x1=\"" + DecimalText(left, 1) + "\" y1=\"" +
               DecimalText(Y(target), 1) + "\" x2=\"" + DecimalText(left + plotW, 1) + "\" y2=\"" +
               DecimalText(Y(target), 1) + "\" stroke=\"#555555\" stroke-dasharray=\"6 4\"/>\n";
    }
    if (hasBound) {
        svg += "<line class=\"bound\" x1=\"" + DecimalText(left, 1) + "\" y1=\"" +
               DecimalText(Y(bound), 1) + "\" x2=\"" + DecimalText(left + plotW, 1) + "\" y2=\"" +
               DecimalText(Y(bound), 1) + "\" stroke=\"#2e8b57\" stroke-dasharray=\"2 3\"/>\n";
    }

    // A best-so-far value holds until the next report changes it, hence steps. A lone point
    // makes no visible line, so the last value of each series is also marked with a dot.
    struct Series {
        double ConvergencePoint::*value;
        const char* label;
        const char* colour;
    };
    const Series series[] = {{&ConvergencePoint::searchBest, "search best", "#1f5fa8"},
                             {&ConvergencePoint::improvedBest, "polished best", "#e67e22"}};
    for (const Series& line : series) {
        std::string steps;
        double previous = NAN, lastX = 0, lastY = 0;
        for (const ConvergencePoint& p : sorted) {
            const double v = p.*line.value;
            if (!std::isfinite(v) || !std::isfinite(p.seconds)) continue;
            const double x = X(std::max(p.seconds, 0.0));
            if (!steps.empty()) steps += ' ' + Point(x, Y(previous)) + ' ';
            steps += Point(x, Y(v));
            previous = v;
            lastX = x;
            lastY = Y(v);
        }
        if (steps.empty()) continue;
        svg += "<polyline class=\"series\" fill=\"none\" stroke=\"" + std::string(line.colour) +
               "\" stroke-width=\"2\" points=\"" + steps + "\"/>\n";
        svg += "<circle cx=\"" + DecimalText(lastX, 1) + "\" cy=\"" + DecimalText(lastY, 1) +
               "\" r=\"3\" fill=\"" + line.colour + "\"/>\n";
    }
    if (sorted.empty())
        svg += Text(left + plotW / 2, top + plotH / 2, "no reports yet", "text-anchor=\"middle\"");

    // Legend, right of the plot.
    const double lx = left + plotW + 15;
    double ly = top + 10;
    for (const Series& line : series) {
        svg += "<line x1=\"" + DecimalText(lx, 1) + "\" y1=\"" + DecimalText(ly, 1) + "\" x2=\"" +
               DecimalText(lx + 25, 1) + "\" y2=\"" + DecimalText(ly, 1) + "\" stroke=\"" +
               line.colour + "\" stroke-width=\"2\"/>\n";
        svg += Text(lx + 32, ly + 4, line.label);
        ly += 22;
    }
    if (hasTarget) {
        svg += "<line x1=\"" + DecimalText(lx, 1) + "\" y1=\"" + DecimalText(ly, 1) + "\" x2=\"" +
               DecimalText(lx + 25, 1) + "\" y2=\"" + DecimalText(ly, 1) +
               "\" stroke=\"#555555\" stroke-dasharray=\"6 4\"/>\n";
        svg += Text(lx + 32, ly + 4, "target " + ExactText(target));
        ly += 22;
    }
    if (hasBound) {
        svg += "<line x1=\"" + DecimalText(lx, 1) + "\" y1=\"" + DecimalText(ly, 1) + "\" x2=\"" +
               DecimalText(lx + 25, 1) + "\" y2=\"" + DecimalText(ly, 1) +
               "\" stroke=\"#2e8b57\" stroke-dasharray=\"2 3\"/>\n";
        svg += Text(lx + 32, ly + 4, "lower bound " + ExactText(bound));
    }
    svg += "</svg>\n";
    return WriteFileAtomically(path, svg, error);
}

bool WriteConvergenceCsv(const std::string& path, const std::vector<ConvergencePoint>& points,
                         std::string& error) {
    auto costField = [](double v) -> std::string {
        if (!std::isfinite(v)) return "";
        return v == std::floor(v) ? DecimalText(v, 0) : ExactText(v);
    };
    std::string csv = "seconds,search_best,polished_best\n";
    for (const ConvergencePoint& p : points) {
        csv += (std::isfinite(p.seconds) ? DecimalText(p.seconds, 3) : "") + "," +
               costField(p.searchBest) + "," + costField(p.improvedBest) + "\n";
    }
    return WriteFileAtomically(path, csv, error);
}

}  // namespace coordinator
