#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace coordinator {

// tabu48 replay RUN_DIR [--index I] [--trace FILE]: runs again, in this
// process and without the virtual machine, the search of worker I of the run
// (every worker without --index; workers count from 1 in the order they started, as the console
// and run.json's slots count them) from RUN_DIR/instance.tsp, the seed in
// RUN_DIR/run.json (workers[I-1].seed) and the replies in RUN_DIR/flight.rec,
// and says per worker whether its reports are identical to the recorded ones.
// --trace FILE writes the replayed workers' "local min" lines with the number
// of the report their period led to: "worker 2 report 17: local min = 10653". args are the words
// after "replay". Returns the exit status: 0 when every replay is identical, 1 when one differs, 2
// when the command line or the run folder is at fault (one line on err saying what).
int RunReplayCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace coordinator
