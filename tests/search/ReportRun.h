#pragma once

// The worker run in this process, as its main runs it but seeded with a fixed
// value, its coordinator played by a stand-in transport that answers every
// report at once by a fixed script: echoes, crafted replies and a faulty one.
// What the worker writes (its reports byte for byte, its log lines and the
// next value of the generator at the end) is one record, kept as a fixture so
// that faster code can be held to the same bytes.

#include <string>
#include <vector>

struct ReportCase {
    const char* name;    // also the fixture's file name
    const char* matrix;  // att48, gr48, asymmetric, fractions, near-ties, ...
    unsigned seed;       // what main would have taken from the clock
    int periods;         // exchanges to run
    int cities = 48;     // the matrix's size
};

// The recorded cases: seeds chosen for their tabu lengths (3 to 20) and each
// matrix kind that the step computes differently.
std::vector<ReportCase> ReportCases();

// One event of a run: a report ('R', its payload bytes), a log line ('L',
// "<level> <text>"), the run's parameters ('H') or the generator's next value
// at the end ('N').
struct ReportEvent {
    char kind;
    std::string bytes;
};

std::vector<ReportEvent> RunReports(const ReportCase& c);

// The events as one block of bytes (kind, 4-byte little-endian length, bytes)
// and back; false when the block is not such a sequence.
std::string EncodeEvents(const std::vector<ReportEvent>& events);
bool DecodeEvents(const std::string& block, std::vector<ReportEvent>& events);

// The fixture of a case, gzip-compressed, under dir.
std::string FixturePath(const std::string& dir, const ReportCase& c);
bool WriteGzip(const std::string& path, const std::string& bytes);
bool ReadGzip(const std::string& path, std::string& bytes);
