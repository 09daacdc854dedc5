#pragma once

#include <wx/log.h>

#include <string>
#include <vector>

#include "search/Szukacz.h"

// Test access to a searcher's state, for setting up situations and for the
// reference step below.
class SzukaczProbe {
public:
    static Perm& best(Szukacz& s) { return s.best; }
    static Perm& current(Szukacz& s) { return s.current; }
    static Tabu& tabu(Szukacz& s) { return s.tabu; }
    static Naj& naj(Szukacz& s) { return s.naj; }
    static int& sinceBest(Szukacz& s) { return s.sinceBest; }
};

// The searcher's step written out from its definition with the operations of
// the tours, the tabu list and the elite list alone: 46 neighbour tours, a
// tabu copy per offer. Slow; the reference the fast Szukacz::step must match
// bit for bit. Counts the rare branches it takes.
class DirectStep {
public:
    explicit DirectStep(Szukacz& s) : s(s) {}

    void step();

    long backTracks = 0;          // every neighbour tabu, a candidate taken
    long emptyRestarts = 0;       // every neighbour tabu, the elite list empty
    long stagnationRestarts = 0;  // more than the limit of steps without a new best

private:
    Szukacz& s;
};

// Collects the log lines written while it lives, each as "<level> <text>";
// the target that was active before comes back when it goes.
class LogCapture : public wxLog {
public:
    LogCapture() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(previous); }

    std::vector<std::string> lines;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        lines.push_back(std::to_string(level) + " " + msg.ToStdString());
    }

private:
    wxLog* previous;
};
