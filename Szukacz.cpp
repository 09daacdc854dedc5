// szukacz: one worker of the parallel tabu search. Spawned by the coordinator
// (tabu48) as a PVM task; searches without end and reports every period.

#include "search/Szukacz.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <optional>
#include <string>

#include "exchange/wxPVM.h"
#include "problem/Odleglosc.h"
#include "search/Random.h"
#include "search/Seed.h"

int main() {
    wxInitializer wx;
    // Log lines go to standard error one by one as they are written (this
    // target keeps nothing back), and bare: "local min = 10628", no time prefix.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxLog::DisableTimestamp();
    Init();
    // The coordinator's seed when it gives one, so that its workers differ
    // although they start in the same second, and each can be run again.
    std::optional<unsigned> seed;
    std::string error;
    if (!SeedFromEnvironment(seed, error)) {
        std::fprintf(stderr, "szukacz: %s\n", error.c_str());
        return 2;
    }
    if (seed)
        Random::Set(*seed);
    else
        Random::Set();
    const long periodLength = Random::Get(500, 3000);
    const int tabuLen = Random::Get(3, 20);
    {
        Szukacz szukacz(tabuLen, periodLength);
        szukacz.go();
        wxPVM::Exit();
    }
    return 0;
}
