#pragma once

// Reads the text of a TSPLIB instance: its keywords and
// sections, line by line; building the distance matrix from what was read is
// in TsplibMatrix.cpp. Only Tsplib.cpp and TsplibMatrix.cpp include this.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "problem/Tsplib.h"
#include "problem/TsplibRules.h"
#include "problem/TsplibText.h"

namespace problem::tsplib {

// NODE_COORD_SECTION or DISPLAY_DATA_SECTION: one "node x y" line per node.
struct CoordinateTable {
    explicit CoordinateTable(const char* sectionName) : name(sectionName) {}

    // Room for the DIMENSION's cities, once it is read.
    void Size(int cities) {
        x.assign(cities, 0.0);
        y.assign(cities, 0.0);
        lineOf.assign(cities, 0);
    }

    const char* name;
    int headerLine = 0;  // 0 while the file has shown no such section
    std::vector<double> x, y;
    std::vector<int> lineOf;  // per city; 0 until its line is read
};

class InstanceParser : public Parser {
public:
    InstanceParser(std::string_view text, const std::string& source) : Parser(text, source) {
        instance_.source = source;
    }

    Instance Parse() {
        LineReader lines(text_);
        while (lines.Next()) {
            const int line = lines.number();
            const std::string_view text = lines.text();
            if (section_ != Section::kNone && !StartsWithKeyword(text)) {
                if (section_ == Section::kWeights) {
                    WeightLine(line, text);
                } else {
                    CoordinateLine(section_ == Section::kCoordinates ? coordinates_ : display_,
                                   line, text);
                }
                continue;
            }
            if (!Keyword(line, text)) break;
        }
        EndSection();
        Finish();
        return std::move(instance_);
    }

private:
    enum class Section { kNone, kCoordinates, kDisplay, kWeights };

    struct Weight {
        std::string_view token;
        int line;
    };

    // Ends the open section, if any. Returns false at EOF, after which
    // nothing is read.
    bool Keyword(int line, std::string_view text) {
        const KeywordLine keyword = SplitKeyword(text);
        const std::string& key = keyword.key;
        const std::string_view value = keyword.value;

        // A word that is no keyword, read where data may go, is more likely
        // bad data than a keyword this reader lacks; either way the line is
        // at fault before the section it cut short.
        if (!IsKnownKeyword(key)) {
            const std::string_view first = Split(text).front();
            if (!IsLetter(first[0])) {
                Fail(line, "expected a keyword, found " + Quote(first) +
                               "; data goes after a section keyword such as NODE_COORD_SECTION");
            }
            if (section_ != Section::kNone && !LooksLikeKeyword(first.substr(0, first.find(':')))) {
                const char* expected = section_ == Section::kWeights ? "a weight" : "a node number";
                Fail(line,
                     std::string("expected ") + expected + " or a keyword, found " + Quote(first));
            }
            Fail(line, "unknown or unsupported keyword " + Quote(key));
        }
        EndSection();

        if (key == "EOF") return false;
        if (key == "NAME") {
            Once(nameLine_, line, key);
            instance_.name = std::string(value);
            return true;
        }
        if (key == "COMMENT") {
            // Several COMMENT lines occur in published instances; keep them all.
            if (!instance_.comment.empty()) instance_.comment += '\n';
            instance_.comment += std::string(value);
            return true;
        }
        if (key == "NODE_COORD_SECTION") {
            BeginSection(line, key, value, coordinates_.headerLine);
            section_ = Section::kCoordinates;
            return true;
        }
        if (key == "DISPLAY_DATA_SECTION") {
            BeginSection(line, key, value, display_.headerLine);
            section_ = Section::kDisplay;
            return true;
        }
        if (key == "FIXED_EDGES_SECTION") {
            // A tour through fixed edges is another problem (a path, as in linhp318): the search
            // moves every city, so it could not keep them.
            Fail(line,
                 "FIXED_EDGES_SECTION is not supported: this program's search cannot keep edges "
                 "fixed, so it would solve a different problem");
        }
        if (key == "EDGE_WEIGHT_SECTION") {
            BeginSection(line, key, value, weightsLine_);
            section_ = Section::kWeights;
            return true;
        }

        // What is left are the "KEY : value" lines that may appear once.
        int& seenOn = key == "TYPE"                 ? typeLine_
                      : key == "DIMENSION"          ? dimensionLine_
                      : key == "EDGE_WEIGHT_TYPE"   ? typeOfWeightsLine_
                      : key == "EDGE_WEIGHT_FORMAT" ? formatLine_
                      : key == "NODE_COORD_TYPE"    ? nodeCoordTypeLine_
                                                    : displayDataTypeLine_;
        Once(seenOn, line, key);
        if (value.empty()) Fail(line, key + " has no value");

        const std::string upper = Upper(value);
        if (key == "TYPE") {
            const std::string type = TypeWord(upper);
            if (type != "TSP" && type != "ATSP") {
                Fail(line, "TYPE " + Quote(value) +
                               " is not supported; this program reads TYPE: TSP and TYPE: ATSP "
                               "instances");
            }
            instance_.type = type;
        } else if (key == "DIMENSION") {
            cities_ = CheckDimension(line, value);
            citiesText_ = std::to_string(cities_);
            coordinates_.Size(cities_);
            display_.Size(cities_);
        } else if (key == "EDGE_WEIGHT_TYPE") {
            if (upper != "ATT" && upper != "EUC_2D" && upper != "CEIL_2D" && upper != "GEO" &&
                upper != "EXPLICIT") {
                Fail(line, "unsupported EDGE_WEIGHT_TYPE " + Quote(value) +
                               " (supported: ATT, EUC_2D, CEIL_2D, GEO, EXPLICIT)");
            }
            instance_.edgeWeightType = upper;
        } else if (key == "EDGE_WEIGHT_FORMAT") {
            if (upper != "FUNCTION" && !IsFormat(upper)) {
                Fail(line, "unsupported EDGE_WEIGHT_FORMAT " + Quote(value) +
                               " (supported: " + FormatList() + ", or FUNCTION)");
            }
            format_ = upper;
        }
        // NODE_COORD_TYPE and DISPLAY_DATA_TYPE add nothing the sections do not
        // show: a section that does not hold "node x y" lines fails on its own.
        return true;
    }

    // The type's word, before a remark in brackets some files add ("TSP (M.~Hofmeister)"); empty
    // when more follows than such a remark.
    static std::string TypeWord(const std::string& value) {
        const std::size_t space = value.find_first_of(" \t");
        if (space == std::string::npos) return value;
        const std::string_view rest = Trim(std::string_view(value).substr(space));
        if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')')
            return value.substr(0, space);
        return std::string();
    }

    static bool IsKnownKeyword(const std::string& key) {
        static const char* const kKeywords[] = {"EOF",
                                                "NAME",
                                                "COMMENT",
                                                "TYPE",
                                                "DIMENSION",
                                                "EDGE_WEIGHT_TYPE",
                                                "EDGE_WEIGHT_FORMAT",
                                                "NODE_COORD_TYPE",
                                                "DISPLAY_DATA_TYPE",
                                                "NODE_COORD_SECTION",
                                                "DISPLAY_DATA_SECTION",
                                                "EDGE_WEIGHT_SECTION",
                                                "FIXED_EDGES_SECTION"};
        return std::find(std::begin(kKeywords), std::end(kKeywords), key) != std::end(kKeywords);
    }

    // TSPLIB keywords are upper case with underscores; "five" or "x1" in a
    // data section are not meant as keywords.
    static bool LooksLikeKeyword(std::string_view word) {
        return std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        });
    }

    void BeginSection(int line, const std::string& key, std::string_view value, int& seenOn) {
        if (!value.empty()) Fail(line, "unexpected " + Quote(value) + " after " + key);
        if (dimensionLine_ == 0) {
            Fail(line, key + " comes before DIMENSION; DIMENSION must be given first");
        }
        Once(seenOn, line, key);
    }

    void EndSection() {
        const CoordinateTable* table = section_ == Section::kCoordinates ? &coordinates_
                                       : section_ == Section::kDisplay   ? &display_
                                                                         : nullptr;
        section_ = Section::kNone;
        if (table == nullptr) return;
        const auto missing = std::find(table->lineOf.begin(), table->lineOf.end(), 0);
        if (missing == table->lineOf.end()) return;
        const auto listed = cities_ - std::count(table->lineOf.begin(), table->lineOf.end(), 0);
        Fail(table->headerLine, std::string(table->name) + " lists " + std::to_string(listed) +
                                    " of the " + citiesText_ + " nodes; node " +
                                    std::to_string(missing - table->lineOf.begin() + 1) +
                                    " is missing");
    }

    void CoordinateLine(CoordinateTable& table, int line, std::string_view text) {
        const std::vector<std::string_view> tokens = Split(text);
        long long node = 0;
        const Parsed parsed = ParseWhole(tokens[0], node);
        if (parsed == Parsed::kNotNumber) {
            Fail(line, "node number " + Quote(tokens[0]) + " is not a whole number");
        }
        if (parsed == Parsed::kOutOfRange || node < 1 || node > cities_) {
            Fail(line, "node " + Quote(tokens[0]) + " is out of range; nodes are numbered 1 to " +
                           citiesText_);
        }
        const int city = static_cast<int>(node - 1);
        const std::string nodeName = "node " + std::to_string(node);
        if (table.lineOf[city] != 0) {
            Fail(line, nodeName + " is listed twice in " + table.name + " (first on line " +
                           std::to_string(table.lineOf[city]) + ")");
        }
        const char* const axes[] = {"x", "y"};
        double* const targets[] = {&table.x[city], &table.y[city]};
        for (int axis = 0; axis < 2; ++axis) {
            const std::string what =
                std::string("the ") + axes[axis] + " coordinate of " + nodeName;
            if (tokens.size() < static_cast<std::size_t>(axis) + 2) {
                Fail(line, nodeName + " has no " + axes[axis] + " coordinate");
            }
            const std::string_view token = tokens[axis + 1];
            switch (ParseReal(token, *targets[axis])) {
                case Parsed::kNotNumber:
                    Fail(line, what + ", " + Quote(token) + ", is not a number");
                case Parsed::kOutOfRange:
                    Fail(line, what + ", " + Quote(token) + ", is out of range");
                case Parsed::kOk:
                    break;
            }
            if (!std::isfinite(*targets[axis])) {
                Fail(line, what + ", " + Quote(token) + ", is not a finite number");
            }
        }
        if (tokens.size() > 3) {
            Fail(line, "unexpected " + Quote(tokens[3]) + " after the coordinates of " + nodeName);
        }
        table.lineOf[city] = line;
    }

    void WeightLine(int line, std::string_view text) {
        for (const std::string_view token : Split(text)) {
            double value = 0;
            switch (ParseReal(token, value)) {
                case Parsed::kNotNumber:
                    Fail(line, "weight " + Quote(token) + " is not a number");
                case Parsed::kOutOfRange:  // fine on the diagonal: FillFromWeights decides
                case Parsed::kOk:
                    break;
            }
            // One past the longest format is all the error for a long section needs.
            if (weights_.size() <= Cells()) {
                weights_.push_back({token, line});
            }
        }
    }

    void Finish() {
        if (dimensionLine_ == 0) Fail(0, "missing DIMENSION");
        if (typeOfWeightsLine_ == 0) Fail(0, "missing EDGE_WEIGHT_TYPE");
        const std::string& type = instance_.edgeWeightType;
        if (instance_.type == "ATSP") CheckAsymmetricLayout();
        instance_.cities = cities_;
        instance_.distances.assign(Cells(), 0.0);
        if (type == "EXPLICIT") {
            FillFromWeights();
            // Coordinates for display only; the weights stay authoritative.
            const CoordinateTable& shown = coordinates_.headerLine != 0 ? coordinates_ : display_;
            if (shown.headerLine != 0) {
                instance_.x = shown.x;
                instance_.y = shown.y;
            }
            return;
        }
        if (weightsLine_ != 0) {
            Fail(weightsLine_, "EDGE_WEIGHT_SECTION given, but EDGE_WEIGHT_TYPE " + type +
                                   " computes the distances from coordinates");
        }
        if (coordinates_.headerLine == 0) {
            Fail(typeOfWeightsLine_, "EDGE_WEIGHT_TYPE " + type +
                                         " computes distances from coordinates, but the file "
                                         "has no NODE_COORD_SECTION");
        }
        FillFromCoordinates();
    }

    // Every other layout, and every distance function, gives one weight for both directions.
    void CheckAsymmetricLayout() const {
        if (instance_.edgeWeightType != "EXPLICIT") {
            Fail(typeOfWeightsLine_,
                 "TYPE ATSP needs EDGE_WEIGHT_TYPE EXPLICIT with "
                 "EDGE_WEIGHT_FORMAT FULL_MATRIX, not EDGE_WEIGHT_TYPE " +
                     instance_.edgeWeightType);
        }
        if (formatLine_ != 0 && format_ != "FULL_MATRIX") {
            Fail(formatLine_,
                 "TYPE ATSP needs EDGE_WEIGHT_FORMAT FULL_MATRIX, the one layout "
                 "with a weight for each direction, not " +
                     format_);
        }
    }

    // Building the matrix from what was read (TsplibMatrix.cpp).
    void FillFromWeights();
    // A weight off the diagonal as a finite double, or the file's line saying why not.
    double OffDiagonalWeight(const Weight& weight) const;
    void FillFromCoordinates();

    std::size_t Cells() const {
        return static_cast<std::size_t>(cities_) * static_cast<std::size_t>(cities_);
    }

    Instance instance_;
    Section section_ = Section::kNone;
    int cities_ = 0;  // DIMENSION, once read
    std::string citiesText_;

    // The line each keyword appeared on; 0 while it has not.
    int nameLine_ = 0, typeLine_ = 0, dimensionLine_ = 0, typeOfWeightsLine_ = 0, formatLine_ = 0,
        nodeCoordTypeLine_ = 0, displayDataTypeLine_ = 0, weightsLine_ = 0;
    std::string format_;

    CoordinateTable coordinates_{"NODE_COORD_SECTION"};
    CoordinateTable display_{"DISPLAY_DATA_SECTION"};
    std::vector<Weight> weights_;
};

}  // namespace problem::tsplib
