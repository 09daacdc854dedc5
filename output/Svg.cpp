#include "output/Svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "output/CostText.h"
#include "output/ShownText.h"

namespace coordinator::svg {

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (const char c : ShownText(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Point(double x, double y) { return DecimalText(x, 1) + "," + DecimalText(y, 1); }

std::string SvgStart(double width, double height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + DecimalText(width, 0) +
           "\" height=\"" + DecimalText(height, 0) + "\" viewBox=\"0 0 " + DecimalText(width, 0) +
           " " + DecimalText(height, 0) +
           "\" font-family=\"sans-serif\" font-size=\"13\">\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

std::string Text(double x, double y, const std::string& escaped, const std::string& extra) {
    return "<text x=\"" + DecimalText(x, 1) + "\" y=\"" + DecimalText(y, 1) + "\"" +
           (extra.empty() ? "" : " " + extra) + ">" + escaped + "</text>\n";
}

// A tick step of 1, 2 or 5 times a power of ten, giving about `ticks` intervals over span.
double NiceStep(double span, int ticks) {
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (raw <= m * power) return m * power;
    return 10 * power;
}

// Decimals that tell ticks `step` apart: none for whole steps, one for 0.5, two for 0.25...
int Decimals(double step) {
    int decimals = 0;
    while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) -
                                     std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    return decimals;
}

// Widens [lo, hi] to whole steps; a range of a single value (one report, a flat line) is padded
// first so that no scale divides by zero.
Axis MakeAxis(double lo, double hi) {
    if (!(hi - lo > 1e-9 * std::max(1.0, std::fabs(hi)))) {
        const double pad = std::max(1.0, std::fabs(hi) * 0.01);
        lo -= pad;
        hi += pad;
    }
    const double step = NiceStep(hi - lo, 5);
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

}  // namespace coordinator::svg
