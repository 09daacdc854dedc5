/*
 * Reads pictures back by scanning their text. TourSvg and ConvergenceSvg write a picture into a
 * temporary folder and return its content; Polylines and Size extract coordinates from that
 * content through Attribute, and ExpectInside compares the two. XmlProblem works separately, on
 * the markup alone.
 */
#pragma once

// What the picture tests read back from an SVG: whether it is well-formed XML, its attributes,
// its polylines and its size, and the pictures written to text.

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output/Pictures.h"
#include "output/ShownText.h"
#include "output/Svg.h"
#include "problem/Tsplib.h"
#include "tests/common/Fixtures.h"

namespace output_test {

using coordinator::BoundStep;
using coordinator::ConvergencePoint;
using coordinator::WriteConvergenceCsv;
using coordinator::WriteConvergenceSvg;
using coordinator::WriteTourSvg;
using namespace coordinator_test;

// The closing semicolon is part of the match, so "&amp" without it does not count, nor does a
// numeric reference such as "&#10;". Near the end of the text compare uses the shorter rest and
// finds no match.
inline bool StartsEntity(const std::string& text, size_t at) {
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        if (text.compare(at, std::strlen(entity), entity) == 0) return true;
    return false;
}

// Checks what a viewer needs to open the file: tags nest and close, attribute values are quoted,
// and every '&' starts one of the five XML entities. Returns "" or what is wrong.
inline std::string XmlProblem(const std::string& text) {
    // Names of the tags still open, innermost last; a closing tag must match the last one.
    std::vector<std::string> open;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && !StartsEntity(text, i)) return "bare & at " + std::to_string(i);
        if (text[i] == '>') return "stray > at " + std::to_string(i);
        if (text[i] != '<') continue;
        size_t end = i + 1;
        bool quoted = false;
        // A '>' between double quotes belongs to the value and does not end the tag. A quote that
        // is never closed therefore runs to the end of the text and is reported as an unclosed
        // tag.
        for (; end < text.size() && (quoted || text[end] != '>'); ++end) {
            if (text[end] == '"') quoted = !quoted;
            if (quoted && text[end] == '<') return "< inside a value at " + std::to_string(end);
            if (quoted && text[end] == '&' && !StartsEntity(text, end))
                return "bare & in a value at " + std::to_string(end);
        }
        if (end == text.size()) return "unclosed tag at " + std::to_string(i);
        const std::string tag = text.substr(i + 1, end - i - 1);
        const bool closing = tag[0] == '/';
        // closing counts as 1 or 0 here and skips the slash: "/g" gives "g", and so does "g
        // id=...". The search starts at 1 to pass over that slash; when it finds nothing, the huge
        // length is cut to the rest of the tag.
        const std::string name = tag.substr(closing, tag.find_first_of(" /\n", 1) - closing);
        if (closing) {
            if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
            open.pop_back();
        } else if (tag.back() != '/') {
            open.push_back(name);
        }
        // Resumes after the '>' once the loop adds one; otherwise that '>' would be taken for a
        // stray one.
        i = end;
    }
    return open.empty() ? "" : "<" + open.back() + "> never closed";
}

// The value of attribute `name` in the opening tag `tag`, or "".
inline std::string Attribute(const std::string& tag, const std::string& name) {
    // The leading space keeps "width" from matching inside "stroke-width". The 3 added below
    // covers that space, the equals sign and the opening quote.
    const size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}

inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Xy {
    double x, y;
};

// The points="..." lists of the polylines carrying `marker` in their opening tag, in file order.
inline std::vector<std::vector<Xy>> Polylines(const std::string& svg,
                                              const std::string& marker = "") {
    std::vector<std::vector<Xy>> lines;
    for (size_t at = svg.find("<polyline"); at != std::string::npos;
         at = svg.find("<polyline", at + 1)) {
        const std::string tag = svg.substr(at, svg.find('>', at) - at);
        // The empty default marker is found in every tag, so it selects all polylines.
        if (tag.find(marker) == std::string::npos) continue;
        const std::string points = Attribute(tag, "points");
        std::vector<Xy> line;
        // strtod skips the blank between pairs: "1,2 3,4" gives (1, 2), then (3, 4). p and end
        // point into points, which must therefore stay alive and unchanged during the loop.
        for (const char* p = points.c_str(); *p != '\0';) {
            char* end;
            const double x = std::strtod(p, &end);
            // Without a comma after x there is no further pair, as with a trailing blank; the
            // points read so far are kept.
            if (*end != ',') break;
            const double y = std::strtod(end + 1, &end);
            line.push_back({x, y});
            p = end;
        }
        lines.push_back(line);
    }
    return lines;
}

// Width and height from the opening tag.
inline Xy Size(const std::string& svg) {
    // Takes the text up to the first '>', so the svg tag has to come first. A missing attribute
    // gives "", which atof turns into 0.
    const std::string tag = svg.substr(0, svg.find('>'));
    return {std::atof(Attribute(tag, "width").c_str()),
            std::atof(Attribute(tag, "height").c_str())};
}

inline void ExpectInside(const std::string& svg) {
    const Xy size = Size(svg);
    // A width that is missing or unreadable comes back as 0 and stops the check here. Points
    // exactly on the edge are allowed, and a picture without polylines passes.
    ASSERT_GT(size.x, 0);
    for (const auto& line : Polylines(svg))
        for (const Xy& p : line) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, size.x);
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.y, size.y);
        }
}

inline std::string TourSvg(const problem::Instance& instance, const wxArrayInt& order,
                           double cost) {
    TempFolder folder;
    std::string error;
    EXPECT_TRUE(WriteTourSvg(folder / "tour.svg", instance, order, cost, error)) << error;
    // The picture must be the only file in the folder, so writing it may leave no helper file
    // behind.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"tour.svg"});
    return ReadText(folder / "tour.svg");
}

inline std::string ConvergenceSvg(const std::vector<ConvergencePoint>& points, double target) {
    TempFolder folder;
    std::string error;
    EXPECT_TRUE(WriteConvergenceSvg(folder / "c.svg", points, target, error)) << error;
    return ReadText(folder / "c.svg");
}

}  // namespace output_test
