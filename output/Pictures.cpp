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

// The convergence picture's layout: the plot, with room left of it for the cost ticks, right of
// it for the legend, and below it for the time ticks.
constexpr double kWidth = 800, kHeight = 460;
constexpr double kLeft = 90, kRight = 170, kTop = 50, kBottom = 60;
constexpr double kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;

// The convergence plot's scales: seconds across, cost up.
struct ConvergenceFrame {
    Axis time, cost;

    double X(double seconds) const {
        return kLeft + (seconds - time.lo) / (time.hi - time.lo) * kPlotW;
    }
    double Y(double value) const { return kTop + (cost.hi - value) / (cost.hi - cost.lo) * kPlotH; }
};

// A cost the bests are measured against, drawn across the plot: the target or the lower bound.
struct Level {
    double value;
    const char* name;  // its class in the plot
    const char* look;  // its stroke, the same in the plot and the legend
    std::string label;
};

// A best-so-far of the points, drawn as one step line.
struct StepSeries {
    double ConvergencePoint::*value;
    const char* label;
    const char* colour;
};

constexpr StepSeries kStepSeries[] = {
    {&ConvergencePoint::searchBest, "search best", "#1f5fa8"},
    {&ConvergencePoint::improvedBest, "polished best", "#e67e22"}};

// Reports may arrive out of order in time; the lines are drawn along time.
std::vector<ConvergencePoint> AlongTime(const std::vector<ConvergencePoint>& points) {
    std::vector<ConvergencePoint> sorted(points);
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const ConvergencePoint& a, const ConvergencePoint& b) { return a.seconds < b.seconds; });
    return sorted;
}

std::vector<Level> Levels(double target, double bound) {
    std::vector<Level> levels;
    if (target > 0 && std::isfinite(target))
        levels.push_back({target, "target", "stroke=\"#555555\" stroke-dasharray=\"6 4\"",
                          "target " + ExactText(target)});
    if (std::isfinite(bound))
        levels.push_back({bound, "bound", "stroke=\"#2e8b57\" stroke-dasharray=\"2 3\"",
                          "lower bound " + ExactText(bound)});
    return levels;
}

// Scales that take in every finite cost and every level.
ConvergenceFrame FrameFor(const std::vector<ConvergencePoint>& sorted,
                          const std::vector<Level>& levels, double endSeconds,
                          const std::vector<BoundStep>& boundSteps) {
    double lastSecond = std::isfinite(endSeconds) ? endSeconds : 0, lo = INFINITY, hi = -INFINITY;
    for (const ConvergencePoint& p : sorted) {
        if (std::isfinite(p.seconds)) lastSecond = std::max(lastSecond, p.seconds);
        for (const double v : {p.searchBest, p.improvedBest}) {
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    for (const Level& level : levels) {
        lo = std::min(lo, level.value);
        hi = std::max(hi, level.value);
    }
    if (boundSteps.size() >= 2)
        for (const BoundStep& step : boundSteps)
            if (std::isfinite(step.lower)) lo = std::min(lo, step.lower);
    if (lo > hi) lo = 0, hi = 1;  // nothing to show yet
    return ConvergenceFrame{MakeAxis(0, std::max(lastSecond, 1.0)), MakeAxis(lo, hi)};
}

// The attributes of a line's two ends.
std::string Ends(double x1, double y1, double x2, double y2) {
    return "x1=\"" + DecimalText(x1, 1) + "\" y1=\"" + DecimalText(y1, 1) + "\" x2=\"" +
           DecimalText(x2, 1) + "\" y2=\"" + DecimalText(y2, 1) + "\"";
}

int Ticks(const Axis& axis) {
    return static_cast<int>(std::lround((axis.hi - axis.lo) / axis.step));
}

// Ticks under the time axis; across the plot a light grid line at each cost tick.
std::string GridAndTicks(const ConvergenceFrame& f) {
    std::string svg;
    for (int k = 0, n = Ticks(f.time); k <= n; ++k) {
        const double s = f.time.lo + k * f.time.step, x = f.X(s);
        svg += "<line class=\"tick\" " + Ends(x, kTop + kPlotH, x, kTop + kPlotH + 5) +
               " stroke=\"#999999\"/>\n";
        svg += Text(x, kTop + kPlotH + 20, DecimalText(s, Decimals(f.time.step)),
                    "text-anchor=\"middle\"");
    }
    for (int k = 0, n = Ticks(f.cost); k <= n; ++k) {
        const double v = f.cost.lo + k * f.cost.step, y = f.Y(v);
        svg += "<line class=\"tick\" " + Ends(kLeft - 5, y, kLeft + kPlotW, y) +
               " stroke=\"#e5e5e5\"/>\n";
        svg += Text(kLeft - 8, y + 4, DecimalText(v, Decimals(f.cost.step)), "text-anchor=\"end\"");
    }
    return svg;
}

std::string AxesAndNames() {
    const double baseline = kTop + kPlotH, middle = kTop + kPlotH / 2;
    std::string svg = "<g stroke=\"#999999\" stroke-width=\"1\">\n";
    svg += "<line " + Ends(kLeft, baseline, kLeft + kPlotW, baseline) + "/>\n";
    svg += "<line " + Ends(kLeft, kTop, kLeft, baseline) + "/>\n";
    svg += "</g>\n";
    svg += Text(kLeft + kPlotW / 2, kHeight - 15, "seconds", "text-anchor=\"middle\"");
    svg +=
        Text(20, middle, "best tour length",
             "text-anchor=\"middle\" transform=\"rotate(-90 20 " + DecimalText(middle, 1) + ")\"");
    return svg;
}

// The bound as it rose: a step line from its first value, held to the end.
std::string BoundSteps(const ConvergenceFrame& f, const Level& level,
                       const std::vector<BoundStep>& steps, double endSeconds) {
    std::string points;
    double lastX = kLeft;
    std::string lastY;
    auto add = [&points](double x, const std::string& y) {
        points += (points.empty() ? "" : " ") + DecimalText(x, 1) + "," + y;
    };
    for (const BoundStep& step : steps) {
        if (!std::isfinite(step.lower) || !std::isfinite(step.seconds)) continue;
        const double x = f.X(std::max(step.seconds, 0.0));
        if (!lastY.empty()) add(x, lastY);  // the old value held until now
        lastY = DecimalText(f.Y(step.lower), 1);
        add(x, lastY);
        lastX = x;
    }
    const double endX = std::isfinite(endSeconds) ? f.X(endSeconds) : kLeft + kPlotW;
    if (!lastY.empty() && endX > lastX) add(endX, lastY);
    return "<polyline class=\"" + std::string(level.name) + "\" points=\"" + points +
           "\" fill=\"none\" " + level.look + "/>\n";
}

std::string LevelLines(const ConvergenceFrame& f, const std::vector<Level>& levels,
                       const std::vector<BoundStep>& boundSteps, double endSeconds) {
    std::string svg;
    for (const Level& level : levels) {
        if (std::string(level.name) == "bound" && boundSteps.size() >= 2) {
            svg += BoundSteps(f, level, boundSteps, endSeconds);
            continue;
        }
        const double y = f.Y(level.value);
        svg += "<line class=\"" + std::string(level.name) + "\" " +
               Ends(kLeft, y, kLeft + kPlotW, y) + " " + level.look + "/>\n";
    }
    return svg;
}

// A best-so-far value holds until the next report changes it, hence steps, and the last one holds
// to the run's end (endSeconds, when known). A lone point makes no visible line, so the last value
// of each series is also marked with a dot.
std::string StepLines(const ConvergenceFrame& f, const std::vector<ConvergencePoint>& sorted,
                      double endSeconds) {
    std::string svg;
    for (const StepSeries& line : kStepSeries) {
        std::string steps;
        double previous = NAN, lastX = 0, lastY = 0;
        for (const ConvergencePoint& p : sorted) {
            const double v = p.*line.value;
            if (!std::isfinite(v) || !std::isfinite(p.seconds)) continue;
            const double x = f.X(std::max(p.seconds, 0.0));
            if (!steps.empty()) steps += ' ' + Point(x, f.Y(previous)) + ' ';
            steps += Point(x, f.Y(v));
            previous = v;
            lastX = x;
            lastY = f.Y(v);
        }
        if (steps.empty()) continue;
        if (std::isfinite(endSeconds) && f.X(endSeconds) > lastX) {
            lastX = f.X(endSeconds);
            steps += ' ' + Point(lastX, lastY);
        }
        svg += "<polyline class=\"series\" fill=\"none\" stroke=\"" + std::string(line.colour) +
               "\" stroke-width=\"2\" points=\"" + steps + "\"/>\n";
        svg += "<circle cx=\"" + DecimalText(lastX, 1) + "\" cy=\"" + DecimalText(lastY, 1) +
               "\" r=\"3\" fill=\"" + line.colour + "\"/>\n";
    }
    if (sorted.empty())
        svg +=
            Text(kLeft + kPlotW / 2, kTop + kPlotH / 2, "no reports yet", "text-anchor=\"middle\"");
    return svg;
}

// Where the legend's longest label ends (a generous 8 px a character): the picture is at least
// that wide, so that a long cost such as "lower bound 1777.9249999999995" is not cut off.
double LegendEnd(const std::vector<Level>& levels) {
    std::size_t longest = 0;
    for (const StepSeries& line : kStepSeries)
        longest = std::max(longest, std::string(line.label).size());
    for (const Level& level : levels) longest = std::max(longest, level.label.size());
    return std::max(kWidth, kLeft + kPlotW + 15 + 32 + 8.0 * static_cast<double>(longest) + 10);
}

// Right of the plot: a short stretch of each line, and what it is.
std::string Legend(const std::vector<Level>& levels) {
    const double x = kLeft + kPlotW + 15;
    double y = kTop + 10;
    std::string svg;
    auto entry = [&](const std::string& look, const std::string& label) {
        svg += "<line " + Ends(x, y, x + 25, y) + " " + look + "/>\n";
        svg += Text(x + 32, y + 4, label);
        y += 22;
    };
    for (const StepSeries& line : kStepSeries)
        entry("stroke=\"" + std::string(line.colour) + "\" stroke-width=\"2\"", line.label);
    for (const Level& level : levels) entry(level.look, level.label);
    return svg;
}

}  // namespace

bool WriteConvergenceSvg(const std::string& path, const std::vector<ConvergencePoint>& points,
                         double target, std::string& error, double bound, double endSeconds,
                         const std::vector<BoundStep>& boundSteps) {
    const std::vector<ConvergencePoint> sorted = AlongTime(points);
    const std::vector<Level> levels = Levels(target, bound);
    const ConvergenceFrame frame = FrameFor(sorted, levels, endSeconds, boundSteps);
    std::string svg = SvgStart(LegendEnd(levels), kHeight);
    svg += "<title>Best tour length over time</title>\n";
    svg += Text(kLeft, 30, "Best tour length over time", "font-size=\"16\"");
    svg += GridAndTicks(frame);  // first, so that the axes are drawn over the grid lines
    svg += AxesAndNames();
    svg += LevelLines(frame, levels, boundSteps, endSeconds);
    svg += StepLines(frame, sorted, endSeconds);
    svg += Legend(levels);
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
