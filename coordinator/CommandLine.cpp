#include "coordinator/CommandLine.h"

namespace coordinator {

const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show this help and exit", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, nullptr, "instance",
     "TSPLIB file of any size from 5 to 3000 cities to solve (default: the built-in att48)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "workers",
     "workers searching at once, spread over the hosts by their processors (default: one per "
     "processor of each host); a list such as 1,2,4 runs the series for each count",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "runs",
     "runs of each worker count, one after another, each in its own folder, with runs.csv, "
     "summary.json, ttt.svg and convergence.svg over them (default 1)",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "time",
     "seconds the run lasts (default 30, and from 200 cities on 30 per 200 cities: 150 at 1,002)",
     wxCMD_LINE_VAL_DOUBLE, 0},
    {wxCMD_LINE_OPTION, nullptr, "target",
     "stop as soon as the best tour costs this or less; 5% stops within 5 % of the optimum "
     "(known, --optimum, or proven before the runs); 'none' runs to the time limit (default: "
     "the optimum once proven; until then the known optimum of TSPLIB's instances, such as att48, "
     "berlin52 or pr1002)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "optimum",
     "the optimum's cost, for gaps and a target such as 5% (default: known for TSPLIB's "
     "instances and those shipped in instances/)",
     wxCMD_LINE_VAL_DOUBLE, 0},
    {wxCMD_LINE_OPTION, nullptr, "elite",
     "capacity of the elite list sent back to the workers (default 4)", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "out", "folder for the results (default runs/<date-time>/)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "worker", "worker program (default: szukacz next to tabu48)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "hosts",
     "PVM hostfile (see man pvmd3) of the hosts to run on besides this one (default: the virtual "
     "machine as it is)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "master-address",
     "address of this machine that the hosts reach, for a daemon started here (pvmd -n; default: "
     "found from the route to the first host)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "prove",
     "processor seconds the proof of optimality may use; 0 turns it off (default 30)",
     wxCMD_LINE_VAL_DOUBLE, 0},
    {wxCMD_LINE_OPTION, nullptr, "improver-nice",
     "niceness of the improver and the proof, 0 (the workers' priority) to 19 (only what the "
     "workers leave; default 19)",
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, nullptr, "seed",
     "the run's seed, a decimal unsigned 64-bit number, from which every worker's seed is derived "
     "(default: from the clock)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "relays",
     "auto, off or N: a relay on each host answers its workers and reports to this coordinator "
     "(default auto: flat on one host with few workers, one relay per host otherwise)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-record",
     "write no flight record (flight.rec, what tabu48 replay needs)", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-polish",
     "only the workers' tours count: no improver, and the proof only measures the workers' best "
     "(its own tours are discarded)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "print only the final summary and errors",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "v", "verbose", "also show the workers' output and the run's details",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

}  // namespace coordinator
