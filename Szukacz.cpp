// szukacz: one worker of the parallel tabu search. Spawned by the coordinator
// (tabu48) as a PVM task; searches without end and reports every period.

#include "search/Szukacz.h"

#include <wx/init.h>
#include <wx/log.h>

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
    // Checked before anything else is done, so that a bad seed costs no instance read.
    std::optional<unsigned> seed;
    std::string error;
    if (!SeedFromEnvironment(seed, error)) {
        wxLogError("szukacz: %s", error);
        return 2;
    }
    Init();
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
