#include "problem/Tsplib.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "problem/Odleglosc.h"
#include "problem/TsplibRules.h"
#include "problem/TsplibText.h"

namespace problem {

namespace detail {
// Generated at configure time from instances/att48.tsp.
std::string_view BuiltinInstanceText();
}  // namespace detail

TsplibError::TsplibError(const std::string& file, int line, const std::string& what)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + what),
      file_(file),
      line_(line) {}

namespace {

using namespace tsplib;

// ---------------------------------------------------------------------------

// NODE_COORD_SECTION or DISPLAY_DATA_SECTION: one "node x y" line per node.
struct CoordinateTable {
    explicit CoordinateTable(const char* sectionName)
        : name(sectionName), x(kN), y(kN), lineOf(kN, 0) {}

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
            if (upper != "TSP") {
                Fail(line, "TYPE " + Quote(value) +
                               " is not supported; this program reads TYPE: TSP instances");
            }
        } else if (key == "DIMENSION") {
            CheckDimension(line, value);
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
                                                "EDGE_WEIGHT_SECTION"};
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
        const auto listed = kN - std::count(table->lineOf.begin(), table->lineOf.end(), 0);
        Fail(table->headerLine, std::string(table->name) + " lists " + std::to_string(listed) +
                                    " of the " + kCityCount + " nodes; node " +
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
        if (parsed == Parsed::kOutOfRange || node < 1 || node > kN) {
            Fail(line, "node " + Quote(tokens[0]) + " is out of range; nodes are numbered 1 to " +
                           kCityCount);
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
                case Parsed::kOutOfRange:
                    Fail(line, "weight " + Quote(token) + " is out of range");
                case Parsed::kOk:
                    break;
            }
            if (!std::isfinite(value))
                Fail(line, "weight " + Quote(token) + " is not a finite number");
            // One past the longest format is all the error for a long section needs.
            if (weights_.size() <= static_cast<std::size_t>(kN * kN)) {
                weights_.push_back({token, line});
            }
        }
    }

    void Finish() {
        if (dimensionLine_ == 0) Fail(0, "missing DIMENSION");
        if (typeOfWeightsLine_ == 0) Fail(0, "missing EDGE_WEIGHT_TYPE");
        const std::string& type = instance_.edgeWeightType;
        instance_.distances.assign(kN * kN, 0.0);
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

    void FillFromWeights() {
        if (formatLine_ == 0) {
            Fail(typeOfWeightsLine_,
                 "EDGE_WEIGHT_TYPE EXPLICIT needs an EDGE_WEIGHT_FORMAT, and the file gives none");
        }
        if (format_ == "FUNCTION") {
            Fail(formatLine_,
                 "EDGE_WEIGHT_FORMAT FUNCTION does not go with EDGE_WEIGHT_TYPE EXPLICIT; "
                 "give the layout of EDGE_WEIGHT_SECTION (" +
                     FormatList() + ")");
        }
        if (weightsLine_ == 0) {
            Fail(typeOfWeightsLine_,
                 "EDGE_WEIGHT_TYPE EXPLICIT needs an EDGE_WEIGHT_SECTION, and the file has none");
        }
        const std::vector<Cell> cells = FormatCells(format_);
        const std::string needed = std::to_string(cells.size());
        if (weights_.size() > cells.size()) {
            const Weight& extra = weights_[cells.size()];
            Fail(extra.line, "EDGE_WEIGHT_SECTION holds more than the " + needed + " weights " +
                                 format_ + " needs for " + kCityCount +
                                 " cities; the first extra one is " + Quote(extra.token));
        }
        if (weights_.size() < cells.size()) {
            const int line = weights_.empty() ? weightsLine_ : weights_.back().line;
            Fail(line, "EDGE_WEIGHT_SECTION ends after " + std::to_string(weights_.size()) +
                           " weights, but " + format_ + " needs " + needed + " for " + kCityCount +
                           " cities");
        }
        std::vector<double>& d = instance_.distances;
        const bool symmetric = format_ != "FULL_MATRIX";
        std::size_t largest = 0;
        double largestSize = -1;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            double value = 0;
            ParseReal(weights_[k].token, value);
            d[cells[k].row * kN + cells[k].column] = value;
            if (symmetric) d[cells[k].column * kN + cells[k].row] = value;
            if (cells[k].row != cells[k].column && std::fabs(value) > largestSize) {
                largest = k;
                largestSize = std::fabs(value);
            }
        }
        // A tour's length is a sum of kN weights; with kN times the largest still finite, no
        // such sum, in any order, leaves the finite numbers. (Distances from coordinates stay
        // far below that: their squares must already be finite.)
        if (!std::isfinite(kN * largestSize)) {
            Fail(weights_[largest].line, "weight " + Quote(weights_[largest].token) +
                                             " is too large: a tour of " + kCityCount +
                                             " such edges has no finite length");
        }
        // Published matrices put 0 or a large "forbidden" value on the
        // diagonal. No tour uses it, but move evaluation may add and subtract
        // it for neighbouring cities, so it is 0 as with coordinates.
        for (int i = 0; i < kN; ++i) d[i * kN + i] = 0.0;
    }

    void FillFromCoordinates() {
        instance_.x = coordinates_.x;
        instance_.y = coordinates_.y;
        const std::string& type = instance_.edgeWeightType;
        const std::vector<double>& x = instance_.x;
        const std::vector<double>& y = instance_.y;
        std::vector<double>& d = instance_.distances;
        for (int i = 0; i < kN; ++i) {
            for (int j = i + 1; j < kN; ++j) {
                const double dx = x[i] - x[j], dy = y[i] - y[j];
                double distance = 0;
                if (type == "ATT") {
                    distance = PseudoEuclideanDistance(dx, dy);
                } else if (type == "EUC_2D") {
                    distance = EuclideanDistance(dx, dy);
                } else if (type == "CEIL_2D") {
                    distance = CeilingDistance(dx, dy);
                } else {
                    distance = GeographicalDistance(x[i], y[i], x[j], y[j]);
                }
                if (!std::isfinite(distance)) {
                    Fail(coordinates_.lineOf[j],
                         "the distance from node " + std::to_string(i + 1) + " to node " +
                             std::to_string(j + 1) +
                             " is too large to compute; check their coordinates");
                }
                d[i * kN + j] = d[j * kN + i] = distance;
            }
        }
    }

    Instance instance_;
    Section section_ = Section::kNone;

    // The line each keyword appeared on; 0 while it has not.
    int nameLine_ = 0, typeLine_ = 0, dimensionLine_ = 0, typeOfWeightsLine_ = 0, formatLine_ = 0,
        nodeCoordTypeLine_ = 0, displayDataTypeLine_ = 0, weightsLine_ = 0;
    std::string format_;

    CoordinateTable coordinates_{"NODE_COORD_SECTION"};
    CoordinateTable display_{"DISPLAY_DATA_SECTION"};
    std::vector<Weight> weights_;
};

}  // namespace

Instance ParseInstance(const std::string& text, const std::string& sourceName) {
    return InstanceParser(text, sourceName).Parse();
}

Instance ReadInstance(const std::string& path) { return ParseInstance(ReadWholeFile(path), path); }

std::string ReadInstanceText(const std::string& path) { return ReadWholeFile(path); }

std::string_view BuiltinInstanceText() { return detail::BuiltinInstanceText(); }

const Instance& BuiltinInstance() {
    static const Instance builtin =
        ParseInstance(std::string(detail::BuiltinInstanceText()), "built-in att48");
    return builtin;
}

void Install(const Instance& instance) {
    if (instance.distances.size() != static_cast<std::size_t>(kN * kN)) {
        throw std::invalid_argument("problem::Install: the instance holds " +
                                    std::to_string(instance.distances.size()) +
                                    " distances instead of " + std::to_string(kN * kN));
    }
    std::copy(instance.distances.begin(), instance.distances.end(), Odleglosc);
}

double TourLength(const Instance& instance, const std::vector<int>& tour) {
    if (tour.size() != static_cast<std::size_t>(kN) ||
        instance.distances.size() != static_cast<std::size_t>(kN * kN)) {
        throw std::invalid_argument("problem::TourLength: needs a tour of " + kCityCount +
                                    " cities and an instance of " + kCityCount);
    }
    for (const int city : tour) {
        if (city < 0 || city >= kN) {
            throw std::invalid_argument("problem::TourLength: city " + std::to_string(city) +
                                        " is out of range");
        }
    }
    double length = 0;
    for (int k = 0; k + 1 < kN; ++k) length += instance.distances[tour[k] * kN + tour[k + 1]];
    return length + instance.distances[tour[kN - 1] * kN + tour[0]];
}

}  // namespace problem