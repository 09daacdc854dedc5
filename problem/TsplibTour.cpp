/*
 * Turns the text of a TSPLIB tour file into a list of zero-based cities in visiting order, or
 * throws a TsplibError naming the line at fault. Parse sends each line either to Keyword, for the
 * header, or token by token to Entry, for the tour. Entry rejects bad, out-of-range and repeated
 * nodes as they come, and CheckComplete then finds any that are missing. A DIMENSION is optional,
 * but must come before TOUR_SECTION, since it sets the range that entries are checked against.
 */
#include <algorithm>

#include "problem/TsplibText.h"

namespace problem {

namespace {

using namespace tsplib;

class TourParser : public Parser {
public:
    // Until a DIMENSION shrinks it, lineOf_ has a slot for every node up to kMostCities, the limit
    // Entry then applies.
    TourParser(std::string_view text, const std::string& source)
        : Parser(text, source), lineOf_(kMostCities, 0) {}

    std::vector<int> Parse() {
        LineReader lines(text_);
        while (lines.Next()) {
            const int line = lines.number();
            const std::string_view text = lines.text();
            // The tour may be broken over lines anywhere, so tokens count and line ends do not.
            if (inSection_ && !StartsWithKeyword(text)) {
                for (const std::string_view token : Split(text)) Entry(line, token);
                continue;
            }
            EndSection();
            if (!Keyword(line, text)) break;
        }
        // Covers a text that stops inside the section, with neither -1 nor EOF; after a keyword it
        // does nothing.
        EndSection();
        if (sectionLine_ == 0) Fail(0, "missing TOUR_SECTION");
        // Moves the member out, so a parser serves for one Parse.
        return std::move(tour_);
    }

private:
    bool Keyword(int line, std::string_view text) {
        const KeywordLine keyword = SplitKeyword(text);
        const std::string& key = keyword.key;
        const std::string_view value = keyword.value;
        if (key == "EOF") return false;
        if (key == "NAME") {
            Once(nameLine_, line, key);
        } else if (key == "COMMENT") {
            // Free text, may repeat.
        } else if (key == "TOUR_SECTION") {
            if (!value.empty()) Fail(line, "unexpected " + Quote(value) + " after " + key);
            Once(sectionLine_, line, key);
            inSection_ = true;
        } else if ((key == "TYPE" || key == "DIMENSION") && value.empty()) {
            Fail(line, key + " has no value");
        } else if (key == "TYPE") {
            Once(typeLine_, line, key);
            if (Upper(value) != "TOUR") {
                Fail(line, "TYPE " + Quote(value) + " is not a tour; a tour file has TYPE: TOUR");
            }
        } else if (key == "DIMENSION") {
            Once(dimensionLine_, line, key);
            if (sectionLine_ != 0) {
                Fail(line, "DIMENSION comes after TOUR_SECTION; it must be given first");
            }
            dimension_ = CheckDimension(line, value);
            // This clears all marks, which is harmless only because no entry has been read yet.
            // Its size matches the range check in Entry, which keeps the index there in bounds.
            lineOf_.assign(dimension_, 0);
        } else if (IsLetter(TrimLeft(text)[0])) {
            Fail(line, "unknown or unsupported keyword " + Quote(key) + " in a tour file");
        } else {
            // LineReader skips blank lines, so there is a first token to quote.
            Fail(line, "expected a keyword, found " + Quote(Split(text).front()) +
                           "; the nodes go after TOUR_SECTION");
        }
        return true;
    }

    void Entry(int line, std::string_view token) {
        // In "1 2 3 -1 -1" the first -1 sets terminated_ and the second closed_; anything further
        // fails.
        if (terminated_) {
            // TSPLIB closes the list of tours with one more -1.
            if (token == "-1" && !closed_) {
                closed_ = true;
                return;
            }
            Fail(line, "the tour goes on after its closing -1; a tour file here holds one tour");
        }
        long long node = 0;
        const Parsed parsed = ParseWhole(token, node);
        if (parsed == Parsed::kNotNumber) {
            Fail(line, "tour entry " + Quote(token) + " is not a whole number");
        }
        // Must precede the range check, which would reject -1 as a node.
        if (parsed == Parsed::kOk && node == -1) {
            terminated_ = true;
            CheckComplete(line);
            return;
        }
        const long long most = dimension_ != 0 ? dimension_ : kMostCities;
        if (parsed == Parsed::kOutOfRange || node < 1 || node > most) {
            Fail(line, "node " + Quote(token) + " is out of range; nodes are numbered 1 to " +
                           std::to_string(most) +
                           (dimension_ != 0 ? "" : ", the most cities this program takes"));
        }
        const int city = static_cast<int>(node - 1);
        if (lineOf_[city] != 0) {
            Fail(line, "node " + std::to_string(node) +
                           " appears twice in the tour (first on line " +
                           std::to_string(lineOf_[city]) + ")");
        }
        lineOf_[city] = line;
        lastLine_ = line;
        tour_.push_back(city);
    }

    void EndSection() {
        // Without a -1 the check is still due; it blames the last line with a node, or the
        // section's heading if there was none.
        if (inSection_ && !terminated_) CheckComplete(lastLine_ != 0 ? lastLine_ : sectionLine_);
        inSection_ = false;
    }

    // Every node 1..DIMENSION once; without a DIMENSION, every node 1..count, so that the tour
    // says its own size.
    void CheckComplete(int line) const {
        const std::size_t cities = dimension_ != 0 ? dimension_ : tour_.size();
        // Entries are distinct, so a full count with no gap means each node occurs once. Without a
        // DIMENSION, nodes 1 2 4 give cities = 3; slot 2 is still 0, so node 3 is reported missing
        // and 4 as the highest.
        const int missing = static_cast<int>(
            std::find(lineOf_.begin(), lineOf_.begin() + cities, 0) - lineOf_.begin());
        if (tour_.size() == cities && missing == static_cast<int>(cities)) {
            if (cities >= static_cast<std::size_t>(kFewestCities)) return;
            Fail(line, "the tour lists " + std::to_string(cities) +
                           " nodes, but this program's tours have " +
                           std::to_string(kFewestCities) + " to " + std::to_string(kMostCities) +
                           " cities");
        }
        Fail(line, "the tour lists " + std::to_string(tour_.size()) + " nodes, but " +
                       (dimension_ != 0 ? "its DIMENSION is " + std::to_string(dimension_)
                                        : "its highest node is " + std::to_string(HighestNode())) +
                       "; node " + std::to_string(missing + 1) + " is missing");
    }

    int HighestNode() const {
        int highest = 0;
        for (const int city : tour_) highest = std::max(highest, city + 1);
        return highest;
    }

    // Zero means not seen yet, which works because lines are numbered from 1.
    int nameLine_ = 0, typeLine_ = 0, dimensionLine_ = 0, sectionLine_ = 0, lastLine_ = 0;
    int dimension_ = 0;  // 0 while the file has given none
    bool inSection_ = false, terminated_ = false, closed_ = false;
    std::vector<int> lineOf_;  // per city; 0 until the tour visits it
    std::vector<int> tour_;
};

}  // namespace

// The parser only views text and refers to sourceName; both outlive this temporary.
std::vector<int> ParseTour(const std::string& text, const std::string& sourceName) {
    return TourParser(text, sourceName).Parse();
}

std::vector<int> ReadTour(const std::string& path) { return ParseTour(ReadWholeFile(path), path); }

}  // namespace problem
