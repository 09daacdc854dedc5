#pragma once

// Small TSPLIB texts the problem tests build on, and a temporary file for the
// functions that only take a path.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace problem_test {

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Replaces lines by their 1-based number in the original text. An empty
// replacement leaves a blank line, so the numbers of later lines stay put.
inline std::string WithLines(const std::string& text, const std::map<int, std::string>& edits) {
    std::vector<std::string> lines = SplitLines(text);
    for (const auto& [number, replacement] : edits) {
        EXPECT_GE(number, 1);
        EXPECT_LE(number, static_cast<int>(lines.size()));
        lines.at(number - 1) = replacement;
    }
    return JoinLines(lines);
}

// A coordinate instance of 48 nodes: `first` gives "x y" of the first nodes,
// the rest sit on a line far from them. Line layout:
//   1 NAME, 2 TYPE, 3 DIMENSION, 4 EDGE_WEIGHT_TYPE, 5 NODE_COORD_SECTION,
//   node k on line 5 + k, 54 EOF.
inline std::string CoordinateInstance(const std::string& type,
                                      const std::vector<std::string>& first = {}) {
    std::vector<std::string> lines = {"NAME : sample", "TYPE : TSP", "DIMENSION : 48",
                                      "EDGE_WEIGHT_TYPE : " + type, "NODE_COORD_SECTION"};
    for (int node = 1; node <= 48; ++node) {
        const std::string xy = node <= static_cast<int>(first.size())
                                   ? first[node - 1]
                                   : std::to_string(100 + 3 * node) + " " + std::to_string(node);
        lines.push_back(std::to_string(node) + " " + xy);
    }
    lines.push_back("EOF");
    return JoinLines(lines);
}

// An EXPLICIT instance in UPPER_ROW format, weight(i, j) = 1 + i + j. Lines:
//   1 NAME, 2 TYPE, 3 DIMENSION, 4 EDGE_WEIGHT_TYPE, 5 EDGE_WEIGHT_FORMAT,
//   6 EDGE_WEIGHT_SECTION, row i (47 - i weights) on line 7 + i, 54 EOF.
inline std::string UpperRowInstance() {
    std::vector<std::string> lines = {"NAME : sample",
                                      "TYPE : TSP",
                                      "DIMENSION : 48",
                                      "EDGE_WEIGHT_TYPE : EXPLICIT",
                                      "EDGE_WEIGHT_FORMAT : UPPER_ROW",
                                      "EDGE_WEIGHT_SECTION"};
    for (int i = 0; i < 47; ++i) {
        std::string row;
        for (int j = i + 1; j < 48; ++j) row += std::to_string(1 + i + j) + " ";
        lines.push_back(row);
    }
    lines.push_back("EOF");
    return JoinLines(lines);
}

// The tour 1, 2, ..., 48. Lines: 1 NAME, 2 TYPE, 3 DIMENSION, 4 TOUR_SECTION,
// node k on line 4 + k, 53 -1, 54 EOF.
inline std::string IdentityTour() {
    std::vector<std::string> lines = {"NAME : sample.tour", "TYPE : TOUR", "DIMENSION : 48",
                                      "TOUR_SECTION"};
    for (int node = 1; node <= 48; ++node) lines.push_back(std::to_string(node));
    lines.push_back("-1");
    lines.push_back("EOF");
    return JoinLines(lines);
}

// A file under the test temporary directory, removed again at scope exit.
class TempFile {
public:
    TempFile(const std::string& name, const std::string& content)
        : path_(testing::TempDir() + "tabu48_problem_" + std::to_string(getpid()) + "_" + name) {
        std::ofstream out(path_, std::ios::binary);
        out << content;
        EXPECT_TRUE(out.good()) << "cannot write " << path_;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace problem_test
