// tabu48-relay: started by tabu48 on a host to keep that host's workers, answer their reports
// and send the master a summary of what they found. See Relay.h.

#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "coordinator/relay/Relay.h"
#include "output/ShownText.h"
#include "problem/Tsplib.h"

// libpvm keeps some of its own allocations until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpvm3.so\n"; }

int main(int argc, char** argv) {
    wxInitializer wx;
    if (!wx.IsOk()) {
        std::fprintf(stderr, "tabu48-relay: cannot initialise wxWidgets\n");
        return 3;
    }
    coordinator::KeepBytesThroughWx();
    coordinator::RelayArgs args;
    std::string error;
    if (!coordinator::ParseRelayArgs(std::vector<std::string>(argv + 1, argv + argc), args,
                                     error)) {
        std::fprintf(stderr, "tabu48-relay: %s\n", error.c_str());
        return 2;
    }
    // The same matrix as every task of the run: the file the master names, or att48.
    try {
        const char* path = std::getenv("TABU48_INSTANCE");
        if (path == nullptr || *path == '\0')
            problem::Install(problem::BuiltinInstance());
        else
            problem::Install(problem::ParseInstance(problem::ReadInstanceText(path), path));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tabu48-relay: %s\n", e.what());
        return 2;
    }
    return coordinator::RunRelay(args);
}
