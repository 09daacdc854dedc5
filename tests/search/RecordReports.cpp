// Records the reports fixture: tabu48_record_reports <folder> writes one
// file per case of ReportCases(). Run through scripts/record-reports.

#include <wx/init.h>

#include <cstdio>

#include "tests/search/ReportRun.h"

// Returns 2 for a wrong argument count, 1 when a file cannot be written and 0 on success. A failed
// write stops the run, and files of earlier cases stay in the folder.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Keeps wxWidgets initialised until main returns, so it has to come before the runs.
    wxInitializer wx;
    for (const ReportCase& c : ReportCases()) {
        const std::vector<ReportEvent> events = RunReports(c);
        const std::string path = FixturePath(argv[1], c);
        if (!WriteGzip(path, EncodeEvents(events))) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
        int reports = 0, lines = 0;
        for (const ReportEvent& e : events) {
            reports += e.kind == 'R';
            lines += e.kind == 'L';
        }
        // The first event's bytes head the summary, so a run must yield at least one event.
        std::printf("%s: %s, %d reports, %d log lines\n", path.c_str(), events[0].bytes.c_str(),
                    reports, lines);
    }
    return 0;
}
