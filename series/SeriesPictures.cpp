/*
 * Draws the two pictures of a series as SVG text and writes each in one go. Both share the same
 * frame, axis helpers and colours, and map seconds and values to pixels through small local
 * functions X and Y. For the time-to-target plot, TttCurvesOf first groups the runs by worker
 * count into points and a fit, and WriteTttSvg draws them on one common time scale. The
 * convergence plot works straight from the runs' curves and adds a median per count. SVG paints in
 * document order, so whatever is appended later lies on top.
 */
#include "series/SeriesPictures.h"

#include <algorithm>
#include <cmath>

#include "output/CostText.h"
#include "output/Svg.h"
#include "output/TourFile.h"

namespace coordinator {

namespace {

using namespace svg;

// The index is the place of the worker count in the series, so a count has the same colour in both
// pictures. Beyond eight counts the colours repeat: index 8 gets the first one again.
const char* Colour(std::size_t index) {
    static const char* const kColours[] = {"#1f5fa8", "#e67e22", "#2e8b57", "#c0392b",
                                           "#8e44ad", "#7f8c8d", "#d4a017", "#17a2b8"};
    return kColours[index % (sizeof kColours / sizeof kColours[0])];
}

std::string WorkersText(int workers) {
    return std::to_string(workers) + (workers == 1 ? " worker" : " workers");
}

// The frame every plot of a series shares: size, margins, and the scales within them.
struct Frame {
    // The plot area is 800 - 80 - 230 = 490 wide and 480 - 50 - 60 = 370 high. The wide right
    // margin holds the legend.
    double width = 800, height = 480;
    double left = 80, right = 230, top = 50, bottom = 60;
    double PlotW() const { return width - left - right; }
    double PlotH() const { return height - top - bottom; }
};

// style goes into the tag as it is, so it must be well-formed attributes with their quotes already
// in place.
std::string Line(double x1, double y1, double x2, double y2, const std::string& style) {
    return "<line x1=\"" + DecimalText(x1, 1) + "\" y1=\"" + DecimalText(y1, 1) + "\" x2=\"" +
           DecimalText(x2, 1) + "\" y2=\"" + DecimalText(y2, 1) + "\" " + style + "/>\n";
}

// Draws the bottom and left edges and both labels. The y label is turned about its own anchor, x
// 20 and y 50 + 370 / 2 = 235, so it stays centred on the axis; the rotation must follow if the
// anchor moves.
std::string Axes(const Frame& f, const std::string& xLabel, const std::string& yLabel) {
    std::string svg = "<g stroke=\"#999999\" stroke-width=\"1\">\n";
    svg += Line(f.left, f.top + f.PlotH(), f.left + f.PlotW(), f.top + f.PlotH(), "");
    svg += Line(f.left, f.top, f.left, f.top + f.PlotH(), "");
    svg += "</g>\n";
    svg += Text(f.left + f.PlotW() / 2, f.height - 15, XmlEscape(xLabel), "text-anchor=\"middle\"");
    svg += Text(20, f.top + f.PlotH() / 2, XmlEscape(yLabel),
                "text-anchor=\"middle\" transform=\"rotate(-90 20 " +
                    DecimalText(f.top + f.PlotH() / 2, 1) + ")\"");
    return svg;
}

std::string XTick(const Frame& f, double x, const std::string& label) {
    return Line(x, f.top + f.PlotH(), x, f.top + f.PlotH() + 5, "stroke=\"#999999\"") +
           Text(x, f.top + f.PlotH() + 20, XmlEscape(label), "text-anchor=\"middle\"");
}

// Unlike the short mark of XTick, this line crosses the whole plot as a grid line. The label sits
// 4 lower than the line so that the text looks centred on it.
std::string YTick(const Frame& f, double y, const std::string& label) {
    return Line(f.left - 5, y, f.left + f.PlotW(), y, "stroke=\"#e5e5e5\"") +
           Text(f.left - 8, y + 4, XmlEscape(label), "text-anchor=\"end\"");
}

// A linear axis of `axis` or a log one from lo to hi (powers of ten): positions and ticks.
struct TimeScale {
    bool log = false;
    Axis axis{0, 1, 0.2};
    // Gives 0 at axis.lo and 1 at axis.hi, so the two must differ. On a log axis from 0.1 to 10, a
    // time of 1 gives (0 + 1) / (1 + 1) = 0.5. Times below kShortestLogTime are raised to it, as
    // the logarithm of 0 would be minus infinity.
    double Fraction(double seconds) const {
        if (!log) return (seconds - axis.lo) / (axis.hi - axis.lo);
        const double s = std::max(seconds, kShortestLogTime);
        return (std::log10(s) - std::log10(axis.lo)) / (std::log10(axis.hi) - std::log10(axis.lo));
    }
};

TimeScale MakeTimeScale(const std::vector<double>& seconds) {
    TimeScale scale;
    scale.log = LogTimeAxis(seconds);
    // With no times there is no minimum or maximum to read, so the default axis from 0 to 1 stays.
    if (seconds.empty()) return scale;
    const auto [lo, hi] = std::minmax_element(seconds.begin(), seconds.end());
    if (scale.log) {
        // Widens the range to whole powers of ten: times up to 42 end at 100. The upper end is at
        // least one decade above the lower; if all times were exactly 10, both exponents would be
        // 1 and Fraction would divide by zero.
        const double from = std::floor(std::log10(std::max(*lo, kShortestLogTime)));
        const double to = std::ceil(std::log10(*hi));
        scale.axis = {std::pow(10.0, from), std::pow(10.0, std::max(to, from + 1)), 10};
    } else {
        // The floor of a millisecond keeps the range from being empty when all times are 0.
        scale.axis = MakeAxis(0, std::max(*hi, 1e-3));
    }
    return scale;
}

std::string TimeTicks(const Frame& f, const TimeScale& scale) {
    std::string svg;
    auto X = [&](double s) { return f.left + scale.Fraction(s) * f.PlotW(); };
    if (scale.log) {
        // The small tolerance keeps the last tick, which repeated multiplication could push just
        // past axis.hi by rounding.
        for (double s = scale.axis.lo; s <= scale.axis.hi * 1.0001; s *= 10) {
            // As many decimals as the power of ten needs: 0.01 gives 2, and 1 or more gives none.
            const int decimals = s < 1 ? static_cast<int>(std::lround(-std::log10(s))) : 0;
            svg += XTick(f, X(s), DecimalText(s, decimals));
        }
        return svg;
    }
    // The number of steps is rounded to an integer and each tick computed from k, so rounding
    // errors neither add up nor drop the last tick. The default axis gives 1 / 0.2 = 5 steps and
    // six ticks.
    const int n = static_cast<int>(std::lround((scale.axis.hi - scale.axis.lo) / scale.axis.step));
    for (int k = 0; k <= n; ++k) {
        const double s = scale.axis.lo + k * scale.axis.step;
        svg += XTick(f, X(s), DecimalText(s, Decimals(scale.axis.step)));
    }
    return svg;
}

std::string Seconds(double s) { return DecimalText(s, s < 10 ? 2 : 1); }

}  // namespace

// Makes one curve per count even when none of its runs qualifies, so that a curve's index matches
// that of its count, and with it the colour.
std::vector<TttCurve> TttCurvesOf(const std::vector<SeriesRun>& runs,
                                  const std::vector<int>& counts) {
    std::vector<TttCurve> curves;
    for (const int count : counts) {
        TttCurve curve;
        curve.workers = count;
        std::vector<std::optional<double>> times;
        for (const SeriesRun& run : runs) {
            // A counted run that missed the target is added as an empty time. It gives no dot but
            // still belongs to the total; leaving it out would make the count look more successful
            // than it was.
            if (run.workers == count && Counted(run)) times.push_back(run.toTarget);
        }
        curve.runs = static_cast<int>(times.size());
        curve.points = TttPoints(times);
        // The fit needs the number of runs as well, since the points alone don't tell how many
        // runs missed the target.
        curve.fit = FitShiftedExponential(curve.points, curve.runs);
        curves.push_back(curve);
    }
    return curves;
}

bool WriteTttSvg(const std::string& path, const std::vector<TttCurve>& curves,
                 const std::string& targetText, std::string& error) {
    const Frame f;
    // The times of all curves are pooled to get one scale, so that the counts can be compared in
    // one plot.
    std::vector<double> all;
    for (const TttCurve& c : curves) {
        for (const TttPoint& p : c.points) all.push_back(p.seconds);
    }
    const TimeScale scale = MakeTimeScale(all);
    auto X = [&](double s) { return f.left + scale.Fraction(s) * f.PlotW(); };
    // SVG's y grows downwards, so the probability is turned round: 1 lies at y 50 and 0 at y 420.
    auto Y = [&](double p) { return f.top + (1 - p) * f.PlotH(); };

    std::string svg = SvgStart(f.width, f.height);
    const std::string title = "Time to target (" + targetText + ")";
    svg += "<title>" + XmlEscape(title) + "</title>\n";
    svg += Text(f.left, 30, XmlEscape(title), "font-size=\"16\"");
    svg += TimeTicks(f, scale);
    for (int k = 0; k <= 5; ++k) svg += YTick(f, Y(k * 0.2), DecimalText(k * 0.2, 1));
    svg += Axes(f, scale.log ? "seconds to target (log scale)" : "seconds to target",
                "cumulative probability");

    double ly = f.top + 10;
    const double lx = f.left + f.PlotW() + 15;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const TttCurve& c = curves[i];
        const std::string colour = Colour(i);
        if (c.fit) {
            std::string line;
            // Takes 201 samples evenly spaced along the drawn axis. On a log axis that means even
            // steps of the exponent, since even steps in seconds would leave the short times with
            // hardly any samples.
            for (int k = 0; k <= 200; ++k) {
                const double fraction = k / 200.0;
                const double s = scale.log
                                     ? std::pow(10.0, std::log10(scale.axis.lo) +
                                                          fraction * (std::log10(scale.axis.hi) -
                                                                      std::log10(scale.axis.lo)))
                                     : scale.axis.lo + fraction * (scale.axis.hi - scale.axis.lo);
                // The fitted curve begins at its shift, so earlier samples are dropped. If that
                // drops them all, line stays empty and no polyline is written.
                if (s < c.fit->shift) continue;
                line += (line.empty() ? "" : " ") + Point(X(s), Y(c.fit->Probability(s)));
            }
            if (!line.empty())
                svg += "<polyline class=\"fit\" fill=\"none\" stroke=\"" + colour +
                       "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\" points=\"" + line +
                       "\"/>\n";
        }
        for (const TttPoint& p : c.points)
            svg += "<circle class=\"ttt\" cx=\"" + DecimalText(X(p.seconds), 1) + "\" cy=\"" +
                   DecimalText(Y(p.probability), 1) + "\" r=\"3.5\" fill=\"" + colour + "\"/>\n";

        // The legend entry takes 20 for the dot and its text, 20 more if there is a fit, and 6 as
        // a gap, so a count uses 46 or 26 in height.
        svg += "<circle cx=\"" + DecimalText(lx + 12, 1) + "\" cy=\"" + DecimalText(ly, 1) +
               "\" r=\"3.5\" fill=\"" + colour + "\"/>\n";
        svg += Text(lx + 32, ly + 4,
                    XmlEscape(WorkersText(c.workers) + ": " + std::to_string(c.points.size()) +
                              " of " + std::to_string(c.runs) + " reached"));
        ly += 20;
        if (c.fit) {
            svg += Line(lx, ly, lx + 25, ly,
                        "stroke=\"" + colour + "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"");
            svg += Text(lx + 32, ly + 4,
                        XmlEscape("fit: shift " + Seconds(c.fit->shift) + " s, mean " +
                                  Seconds(c.fit->scale) + " s"),
                        "font-size=\"11\"");
            ly += 20;
        }
        ly += 6;
    }
    // The axes are drawn all the same; the text tells an empty plot from a broken one.
    if (all.empty())
        svg += Text(f.left + f.PlotW() / 2, f.top + f.PlotH() / 2, "no run reached the target",
                    "text-anchor=\"middle\"");
    svg += "</svg>\n";
    return WriteFileAtomically(path, svg, error);
}

bool WriteSeriesConvergenceSvg(const std::string& path, const std::vector<SeriesRun>& runs,
                               const std::vector<int>& counts, std::optional<double> target,
                               std::string& error) {
    const Frame f;
    // The bounds start reversed, so lo > hi later means that no counted run had a point. last also
    // takes in runs whose curve is empty.
    double lo = INFINITY, hi = -INFINITY, last = 0;
    for (const SeriesRun& run : runs) {
        if (!Counted(run)) continue;
        last = std::max(last, run.seconds);
        for (const auto& point : run.curve) {
            lo = std::min(lo, point.second);
            hi = std::max(hi, point.second);
        }
    }
    // The target widens the range only when there are points to compare it with.
    if (target && lo <= hi) {
        lo = std::min(lo, *target);
        hi = std::max(hi, *target);
    }
    // Without any point the infinite bounds must not reach MakeAxis, so a plain range from 0 to 1
    // replaces them.
    if (lo > hi) lo = 0, hi = 1;
    // At least one second long, so that X never divides by an empty range.
    const Axis time = MakeAxis(0, std::max(last, 1.0));
    const Axis cost = MakeAxis(lo, hi);
    // Times below zero are drawn at the left edge instead of outside the frame.
    auto X = [&](double s) {
        return f.left + (std::max(s, 0.0) - time.lo) / (time.hi - time.lo) * f.PlotW();
    };
    auto Y = [&](double v) { return f.top + (cost.hi - v) / (cost.hi - cost.lo) * f.PlotH(); };

    std::string svg = SvgStart(f.width, f.height);
    svg += "<title>Best tour length over time, every run</title>\n";
    svg += Text(f.left, 30, "Best tour length over time, every run", "font-size=\"16\"");
    for (int k = 0, n = static_cast<int>(std::lround((time.hi - time.lo) / time.step)); k <= n;
         ++k) {
        const double s = time.lo + k * time.step;
        svg += XTick(f, X(s), DecimalText(s, Decimals(time.step)));
    }
    for (int k = 0, n = static_cast<int>(std::lround((cost.hi - cost.lo) / cost.step)); k <= n;
         ++k) {
        const double v = cost.lo + k * cost.step;
        svg += YTick(f, Y(v), DecimalText(v, Decimals(cost.step)));
    }
    svg += Axes(f, "seconds", "best tour length");
    if (target)
        svg += Line(f.left, Y(*target), f.left + f.PlotW(), Y(*target),
                    "class=\"target\" stroke=\"#555555\" stroke-dasharray=\"6 4\"");

    // A best-so-far holds until the next change, hence steps, drawn to the end of the run.
    auto Steps = [&](const std::vector<std::pair<double, double>>& curve, double end) {
        // Each change first extends the old value to the new time, then moves to the new value.
        // The points (1, 50) and (3, 40) with end 5 give (1, 50), (3, 50), (3, 40), (5, 40). The
        // NAN is never drawn, because previous is used only once steps holds a point.
        std::string steps;
        double previous = NAN;
        for (const auto& [seconds, value] : curve) {
            if (!steps.empty()) steps += ' ' + Point(X(seconds), Y(previous)) + ' ';
            steps += Point(X(seconds), Y(value));
            previous = value;
        }
        // The test for empty steps must come first, as curve.back() isn't allowed on an empty
        // curve.
        if (!steps.empty() && end > curve.back().first) steps += ' ' + Point(X(end), Y(previous));
        return steps;
    };
    double ly = f.top + 10;
    const double lx = f.left + f.PlotW() + 15;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::string colour = Colour(i);
        std::vector<std::vector<std::pair<double, double>>> curves;
        double end = 0;
        for (const SeriesRun& run : runs) {
            // The same filter decides what is drawn and what enters the median, so the number of
            // runs in the legend matches the faint lines.
            if (run.workers != counts[i] || !Counted(run) || run.curve.empty()) continue;
            curves.push_back(run.curve);
            // The median is extended to the end of the longest run of its count.
            end = std::max(end, run.seconds);
            svg += "<polyline class=\"run\" fill=\"none\" stroke=\"" + colour +
                   "\" stroke-opacity=\"0.3\" stroke-width=\"1\" points=\"" +
                   Steps(run.curve, run.seconds) + "\"/>\n";
        }
        // Drawn after the faint lines of its count, so it lies on top of them. The legend line
        // below is written even without a median, and then tells of 0 runs.
        const std::vector<std::pair<double, double>> median = MedianCurve(curves);
        if (!median.empty())
            svg += "<polyline class=\"median\" fill=\"none\" stroke=\"" + colour +
                   "\" stroke-width=\"3\" points=\"" + Steps(median, end) + "\"/>\n";
        svg += Line(lx, ly, lx + 25, ly, "stroke=\"" + colour + "\" stroke-width=\"3\"");
        svg += Text(lx + 32, ly + 4,
                    XmlEscape(WorkersText(counts[i]) + ": median of " +
                              std::to_string(curves.size()) + " runs"));
        ly += 22;
    }
    // ly has moved down by 22 for each count, so the target's entry falls below the last of them.
    if (target) {
        svg += Line(lx, ly, lx + 25, ly, "stroke=\"#555555\" stroke-dasharray=\"6 4\"");
        svg += Text(lx + 32, ly + 4, XmlEscape("target " + CostText(*target)));
    }
    svg += "</svg>\n";
    return WriteFileAtomically(path, svg, error);
}

}  // namespace coordinator
