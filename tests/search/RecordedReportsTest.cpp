// The worker against reports recorded from it (scripts/record-reports): the
// same seeds and replies must give the same reports byte for byte, the same
// log lines and the same draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exchange/Payload.h"
#include "problem/Odleglosc.h"
#include "search/Perm.h"
#include "tests/search/ReportRun.h"

namespace {

const char* What(char kind) {
    switch (kind) {
        case 'H':
            return "parameters";
        case 'R':
            return "report";
        case 'L':
            return "log line";
        case 'N':
            return "next draw";
    }
    return "?";
}

// Empty when the runs agree, else where they first part.
std::string Difference(const std::vector<ReportEvent>& recorded,
                       const std::vector<ReportEvent>& now) {
    int reports = 0;
    for (size_t i = 0; i < std::max(recorded.size(), now.size()); ++i) {
        if (i >= recorded.size()) return std::string("an extra ") + What(now[i].kind);
        if (i >= now.size()) return std::string("the ") + What(recorded[i].kind) + " is missing";
        const ReportEvent &a = recorded[i], &b = now[i];
        if (a.kind == 'R') ++reports;
        if (a.kind != b.kind)
            return "event " + std::to_string(i) + ": a " + What(b.kind) + " instead of a " +
                   What(a.kind);
        if (a.bytes == b.bytes) continue;
        if (a.kind != 'R')
            return std::string(What(a.kind)) + " \"" + b.bytes + "\", recorded \"" + a.bytes + "\"";
        const auto parted =
            std::mismatch(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end());
        return "report " + std::to_string(reports) + " (" + std::to_string(b.bytes.size()) +
               " bytes, recorded " + std::to_string(a.bytes.size()) + ") differs from byte " +
               std::to_string(parted.first - a.bytes.begin());
    }
    return "";
}

// The recorded events of a case, read from its fixture.
std::vector<ReportEvent> Recorded(const ReportCase& c) {
    std::string block;
    std::vector<ReportEvent> recorded;
    EXPECT_TRUE(ReadGzip(FixturePath(TABU48_SOURCE_DIR "/tests/search/reports", c), block))
        << c.name;
    EXPECT_TRUE(DecodeEvents(block, recorded)) << c.name << ": not a fixture";
    return recorded;
}

// Whether a reply of the given size passes the checks of received records:
// the cases of other sizes hold the worker to replies taken at their size.
bool PayloadsCheckedAt(int cities) {
    std::vector<double> zeros(static_cast<size_t>(cities) * static_cast<size_t>(cities), 0.0);
    problem::InstallDistances(cities, std::move(zeros));
    std::string bytes;
    auto put = [&bytes](int v) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((u >> shift) & 0xff);
    };
    put(4);
    put(0);
    put(cities - 1);
    for (int city = 1; city < cities; ++city) put(city);
    wxString error;
    return CheckPayload(bytes.data(), bytes.size(), error);
}

// The general step, which every size but 48 takes, for the duration of a test.
class GeneralPath {
public:
    GeneralPath() { Perm::ustawSzybka48(false); }
    ~GeneralPath() { Perm::ustawSzybka48(true); }
};

}  // namespace

TEST(RecordedReports, TheWorkerWritesTheRecordedReportsByteForByte) {
    int refusals = 0, improvements = 0, cases = 0;
    for (const ReportCase& c : ReportCases()) {
        if (c.cities != 48) continue;
        ++cases;
        const std::vector<ReportEvent> recorded = Recorded(c);
        ASSERT_GT(recorded.size(), 2u) << c.name;
        for (const ReportEvent& e : recorded) {
            refusals += e.kind == 'L' && e.bytes.find(" refused: ") != std::string::npos;
            improvements += e.kind == 'L' && e.bytes.find("local min = ") != std::string::npos;
        }
        EXPECT_EQ(Difference(recorded, RunReports(c)), "") << c.name;
    }
    // The fixture holds what it is for: refused replies and new bests.
    EXPECT_EQ(refusals, cases);
    EXPECT_GT(improvements, 100);
}

// At 5 cities (where the step back-tracks), at br17 (asymmetric, 17 cities)
// and at berlin52: the replies are adopted at their size, the crafted one
// refused.
TEST(RecordedReports, TheWorkerWritesTheRecordedReportsAtOtherSizes) {
    int cases = 0;
    for (const ReportCase& c : ReportCases()) {
        if (c.cities == 48) continue;
        ++cases;
        if (!PayloadsCheckedAt(c.cities))
            GTEST_SKIP() << "received records are not checked at " << c.cities << " cities here";
        const std::vector<ReportEvent> recorded = Recorded(c);
        int refusals = 0;
        for (const ReportEvent& e : recorded)
            refusals += e.kind == 'L' && e.bytes.find(" refused: ") != std::string::npos;
        EXPECT_EQ(refusals, 1) << c.name;
        EXPECT_EQ(Difference(recorded, RunReports(c)), "") << c.name;
    }
    EXPECT_EQ(cases, 3);
}

// The general path run at 48 cities, with the tours kept as ints alone and
// the neighbourhood evaluated with sets of any size, writes what the tuned
// path wrote, byte for byte.
TEST(RecordedReports, TheGeneralPathWritesThe48CityReportsByteForByte) {
    GeneralPath general;
    int cases = 0;
    for (const ReportCase& c : ReportCases()) {
        if (c.cities != 48) continue;
        ++cases;
        EXPECT_EQ(Difference(Recorded(c), RunReports(c)), "") << c.name;
    }
    EXPECT_EQ(cases, 7);
}
