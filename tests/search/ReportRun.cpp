#include "tests/search/ReportRun.h"

#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zstream.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "search/Random.h"
#include "search/Szukacz.h"
#include "tests/search/DirectStep.h"
#include "tests/search/Matrix.h"

namespace {

constexpr int kParent = 0x40001;
constexpr int kReplyTag = 7;

void InstallMatrix(const std::string& kind, int cities) {
    if (kind == "br17") {
        // TYPE: ATSP; the diagonal's 9999 is read as 0.
        problem::Install(problem::ReadInstance(TABU48_SOURCE_DIR "/instances/br17.atsp"));
    } else if (kind == "berlin52") {
        problem::Install(
            problem::ReadInstance(TABU48_SOURCE_DIR "/tests/search/instances/berlin52.tsp"));
    } else if (kind == "five") {
        FillTestMatrix(31, true, cities);
    } else if (kind == "att48") {
        problem::Install(problem::BuiltinInstance());
    } else if (kind == "gr48") {
        problem::Install(problem::ReadInstance(TABU48_SOURCE_DIR "/instances/gr48.tsp"));
    } else if (kind == "ry48p") {
        // TYPE: ATSP, read as the worker reads it: the diagonal's 9999999 becomes 0.
        problem::Install(problem::ReadInstance(TABU48_SOURCE_DIR "/instances/ry48p.atsp"));
    } else if (kind == "asymmetric") {
        // Whole numbers, each direction its own length.
        FillTestMatrix(7, true);
        for (int i = 0; i < Cities(); ++i)
            for (int j = i + 1; j < Cities(); ++j) Entry(i, j) += (i * 7 + j) % 5;
    } else if (kind == "fractions") {
        FillTestMatrix(11, false);
    } else {
        // Hundredths: many tours lie within 0.1 of each other, and sums
        // depend on the order of the additions.
        FillTestMatrix(13, true);
        for (double& d : AllDistances()) d = d == 0 ? 0 : 1 + static_cast<int>(d) % 9 * 0.01;
    }
}

// Wire bytes written by hand, independent of the code under test.
class Raw {
public:
    Raw& Int(int v) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((u >> shift) & 0xff);
        return *this;
    }
    Raw& Tour(const std::vector<int>& t) {
        Int(static_cast<int>(t.size()));
        for (int c : t) Int(c);
        return *this;
    }
    std::string bytes;
};

// The cities 1..N-1 rotated by shift, read backwards when reversed.
std::vector<int> Rotation(int shift, bool reversed = false) {
    const int n = Cities() - 1;
    std::vector<int> t;
    for (int i = 0; i < n; ++i) t.push_back((i + shift) % n + 1);
    if (reversed) std::reverse(t.begin(), t.end());
    return t;
}

int IntAt(const std::string& bytes, size_t at) {
    uint32_t u = 0;
    for (int k = 3; k >= 0; --k) u = u << 8 | static_cast<unsigned char>(bytes[at + k]);
    return static_cast<int>(u);
}

// The best tour of a report: the last N - 1 integers.
std::vector<int> BestOf(const std::string& report) {
    const size_t n = static_cast<size_t>(Cities() - 1);
    std::vector<int> t;
    for (size_t at = report.size() - n * 4; at < report.size(); at += 4)
        t.push_back(IntAt(report, at));
    return t;
}

// The coordinator's answer to the k-th report, by a script of seven.
std::string Reply(int k, const std::string& report) {
    switch (k % 7) {
        case 1: {
            // Capacity 2 with three candidates, whose tabu lists of length 5
            // each carry 7 tours, and a best tour the search soon beats.
            Raw r;
            r.Int(2).Int(3);
            for (int i = 0; i < 3; ++i) {
                r.Tour(Rotation(3 + 8 * i)).Int(5).Int(7);
                for (int j = 0; j < 7; ++j) r.Tour(Rotation(30 + j, i == 1));
            }
            r.Tour(Rotation(40));
            return r.bytes;
        }
        case 3: {
            // A city twice in the best tour: refused whole.
            const size_t n = static_cast<size_t>(Cities() - 1);
            std::string bad = report;
            const size_t best = bad.size() - n * 4;
            std::memcpy(&bad[best + 9 % n * 4], &bad[best + 3 % n * 4], 4);
            return bad;
        }
        case 4:
            // Capacity 0: the worker's offers are dropped until the next reply.
            return Raw().Int(0).Int(0).Tour(BestOf(report)).bytes;
        case 5: {
            // Capacity 6 with eight candidates, tabu lengths 0, 70, 1 and 25
            // (one of them holding more tours than its length).
            const int lengths[] = {0, 70, 1, 25}, counts[] = {2, 3, 4, 30};
            Raw r;
            r.Int(6).Int(8);
            for (int i = 0; i < 8; ++i) {
                r.Tour(Rotation(5 * i + 1, i % 3 == 0)).Int(lengths[i % 4]).Int(counts[i % 4]);
                for (int j = 0; j < counts[i % 4]; ++j) r.Tour(Rotation(i + 2 * j, j % 2 == 1));
            }
            r.Tour(Rotation(7, true));
            return r.bytes;
        }
        default:
            return report;
    }
}

// The stand-in coordinator of the run under way.
struct Coordinator {
    std::vector<ReportEvent>* events = nullptr;
    std::deque<std::string> replies;
    int reports = 0;
};
Coordinator coordinator;

int Send(void* buf, int len, int tid, int tag) {
    const std::string report(static_cast<const char*>(buf), static_cast<size_t>(len));
    if (tid != kParent || tag != 0) return -2;
    coordinator.events->push_back({'R', report});
    coordinator.replies.push_back(Reply(coordinator.reports++, report));
    return 0;
}

int Recv(char*& buf, int& len, int& tid, int& tag) {
    if (coordinator.replies.empty()) return -14;
    const std::string reply = coordinator.replies.front();
    coordinator.replies.pop_front();
    buf = new char[reply.size()];
    reply.copy(buf, reply.size());
    len = static_cast<int>(reply.size());
    tid = kParent;
    tag = kReplyTag;
    return 0;
}

int Parent() { return kParent; }
int Watch(int) { return 0; }

}  // namespace

std::vector<ReportCase> ReportCases() {
    return {
        {"att48-tabu3", "att48", 20, 8},           // period 2134, tabu length 3
        {"att48-tabu19", "att48", 1767225600, 8},  // period 2759, tabu length 19
        {"gr48-tabu10", "gr48", 6, 8},             // period 1747, tabu length 10
        {"asymmetric-tabu4", "asymmetric", 2, 8},  // period 1397, tabu length 4
        {"fractions-tabu20", "fractions", 30, 8},  // period 1072, tabu length 20
        {"near-ties-tabu14", "near-ties", 13, 8},  // period 671, tabu length 14
        {"ry48p-tabu16", "ry48p", 3, 8},           // period 717, tabu length 16; TYPE: ATSP
        // Other sizes: 5 cities, where every neighbour is often tabu and the
        // step back-tracks; br17 (TYPE: ATSP, 17 cities); berlin52.
        {"five-tabu20", "five", 21, 8, 5},          // period 2166, tabu length 20
        {"br17-tabu12", "br17", 35, 8, 17},         // period 711, tabu length 12
        {"berlin52-tabu7", "berlin52", 10, 8, 52},  // period 1462, tabu length 7
    };
}

std::vector<ReportEvent> RunReports(const ReportCase& c) {
    std::vector<ReportEvent> events;
    InstallMatrix(c.matrix, c.cities);
    coordinator = Coordinator();
    coordinator.events = &events;
    LogCapture log;
    // As main does, with the seed for the clock.
    Random::Set(c.seed);
    const long periodLength = Random::Get(500, 3000);
    const int tabuLen = Random::Get(3, 20);
    events.push_back({'H', std::string(c.matrix) + " seed " + std::to_string(c.seed) + " period " +
                               std::to_string(periodLength) + " tabu " + std::to_string(tabuLen)});
    const Szukacz::Link link{&Send, &Recv, &Parent, &Watch};
    Szukacz s(tabuLen, periodLength, link);
    size_t logged = 0;
    auto takeLog = [&] {
        for (; logged < log.lines.size(); ++logged) events.push_back({'L', log.lines[logged]});
    };
    // The periods of go, one by one.
    for (int k = 0; k < c.periods; ++k) {
        for (long i = 0; i < periodLength; ++i) {
            s.step();
            takeLog();
        }
        s.kontrola();
        takeLog();
    }
    events.push_back({'N', std::to_string(Random::Get())});
    coordinator = Coordinator();
    return events;
}

std::string EncodeEvents(const std::vector<ReportEvent>& events) {
    std::string block;
    for (const ReportEvent& e : events) {
        block += e.kind;
        const uint32_t n = static_cast<uint32_t>(e.bytes.size());
        for (int shift = 0; shift < 32; shift += 8) block += static_cast<char>((n >> shift) & 0xff);
        block += e.bytes;
    }
    return block;
}

bool DecodeEvents(const std::string& block, std::vector<ReportEvent>& events) {
    events.clear();
    size_t at = 0;
    while (at < block.size()) {
        if (block.size() - at < 5) return false;
        const char kind = block[at];
        const size_t n = static_cast<uint32_t>(IntAt(block, at + 1));
        at += 5;
        if (block.size() - at < n) return false;
        events.push_back({kind, block.substr(at, n)});
        at += n;
    }
    return true;
}

std::string FixturePath(const std::string& dir, const ReportCase& c) {
    return dir + "/" + c.name + ".gz";
}

bool WriteGzip(const std::string& path, const std::string& bytes) {
    wxFileOutputStream file(path);
    if (!file.IsOk()) return false;
    {
        wxZlibOutputStream zip(file, 9, wxZLIB_GZIP);
        zip.Write(bytes.data(), bytes.size());
        if (zip.LastWrite() != bytes.size() || !zip.Close()) return false;
    }
    return file.Close();
}

bool ReadGzip(const std::string& path, std::string& bytes) {
    wxFileInputStream file(path);
    if (!file.IsOk()) return false;
    wxZlibInputStream zip(file, wxZLIB_GZIP);
    bytes.clear();
    char chunk[65536];
    for (;;) {
        zip.Read(chunk, sizeof chunk);
        const size_t n = zip.LastRead();
        bytes.append(chunk, n);
        if (n == 0) break;
    }
    return zip.GetLastError() == wxSTREAM_EOF || zip.GetLastError() == wxSTREAM_NO_ERROR;
}
