#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace problem {

// One TSPLIB instance of kFewestCities to kMostCities cities (problem/Odleglosc.h). TSPLIB node k
// is city k - 1.
struct Instance {
    std::string source;          // the file it was read from, or "built-in att48"
    std::string name;            // NAME, may be empty
    std::string comment;         // COMMENT, may be empty
    std::string type = "TSP";    // TYPE: TSP or ATSP
    std::string edgeWeightType;  // ATT, EUC_2D, CEIL_2D, GEO or EXPLICIT
    // Node coordinates by city, when the file has them (empty otherwise).
    std::vector<double> x, y;
    int cities = 0;  // DIMENSION
    // cities x cities distances, row by row: distance(i, j) = distances[i * cities + j].
    std::vector<double> distances;

    bool hasCoordinates() const { return !x.empty(); }
    // Whether some leg costs differently in its two directions: so under TYPE: ATSP, and also
    // for a FULL_MATRIX that is not symmetric under TYPE: TSP.
    bool isAsymmetric() const;
};

// A problem in an instance or tour file; what() is "<file>:<line>: <what>"
// (line 0 when the file as a whole is at fault, e.g. it cannot be opened).
class TsplibError : public std::runtime_error {
public:
    TsplibError(const std::string& file, int line, const std::string& what);
    const std::string& file() const { return file_; }
    int line() const { return line_; }

private:
    std::string file_;
    int line_;
};

// Reads the instance file at path. Throws TsplibError.
Instance ReadInstance(const std::string& path);

// The text of the file at path, as ReadInstance reads it (the same errors, the same size limit;
// a gzip-compressed file unpacked), so that a caller can parse exactly the text it keeps. Throws
// TsplibError.
std::string ReadInstanceText(const std::string& path);

// Both forms of an instance file, read once: its bytes as they lie on disk (to compare with a
// copy elsewhere) and its text as ReadInstanceText gives it (the same unless compressed).
struct InstanceFile {
    std::string bytes;
    std::string text;
};
InstanceFile ReadInstanceFile(const std::string& path);

// The text of the built-in att48, as compiled in.
std::string_view BuiltinInstanceText();

// Parses instance text; sourceName is used in error messages. Throws TsplibError.
Instance ParseInstance(const std::string& text, const std::string& sourceName);

// The att48 instance compiled into the program from instances/att48.tsp.
const Instance& BuiltinInstance();

// Reads a TSPLIB tour file (TYPE: TOUR) and returns the cities in visiting order, 0-based (node 1
// is city 0): every node 1..DIMENSION once (1..count when the file gives no DIMENSION). Whether
// the tour fits an instance is the caller's to check. Throws TsplibError.
std::vector<int> ReadTour(const std::string& path);

// Parses tour text as ReadTour does; sourceName is used in error messages.
std::vector<int> ParseTour(const std::string& text, const std::string& sourceName);

// Copies the instance's distances into Odleglosc (see InstallDistances in
// problem/Odleglosc.h). Throws std::invalid_argument when they are no square
// matrix of a size a run takes.
void Install(const Instance& instance);

// The instance the last Init() installed into Odleglosc, so that the
// coordinator can report what it solved; its distances are in Odleglosc alone
// (the instance's own are empty). Throws std::logic_error before Init().
const Instance& LoadedInstance();

// Length of the closed tour in the instance: the distances from each city to
// the next, summed in visiting order as doubles, then back to the first city.
// Throws std::invalid_argument unless the tour has the instance's number of
// entries, each a city of it.
double TourLength(const Instance& instance, const std::vector<int>& tour);

}  // namespace problem
