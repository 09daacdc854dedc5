#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <vector>

namespace coordinator {

// When a silent worker is taken as lost. PVM tells of a task that ends at once, but of a host
// that is cut off only after minutes; meanwhile its workers simply stop reporting. Each worker
// reports at its own steady pace, so a silence many times its usual interval means it, or its
// host, is gone.
//
// Times are seconds on the caller's clock. A pause of the coordinator itself (it could not
// listen) is not held against the workers.
class Deadlines {
public:
    struct Rules {
        double factor = 10;  // silence allowed, in medians of the worker's own report intervals
        double floor = 3;    // and never less than this
        // From its start to its first report (process start, instance, one period): on this
        // machine a worker that has not reported by then never will; a remote host may first
        // have to load the program over a slow file system.
        double firstReportHere = 3;
        double firstReport = 10;  // on another host
        size_t window = 32;       // the intervals its median is taken over
        double stall = 1;  // a gap between two Listening calls longer than this is our own pause
    };

    // The rules for workers on an instance of this many cities: a worker's first period, and any
    // period after, takes longer the more cities it has, so the first-report deadlines and the
    // floor of the silence limit grow by PeriodAllowance(cities).
    static Rules ForCities(Rules rules, int cities);
    // Seconds that a worker's longest period (3000 steps) may take at this many cities, taken
    // high: each step weighs its N - 2 neighbours, each at up to N additions (a matrix of
    // fractional weights sums each neighbour's tour again), at 2 ns an addition. 0.01 s at 48
    // cities, 6 s at 1,002, 54 s at 3,000.
    static double PeriodAllowance(int cities);

    Deadlines() : Deadlines(Rules{}) {}
    explicit Deadlines(Rules rules) : rules_(rules) {}

    const Rules& rules() const { return rules_; }

    enum class Where { Here, Remote };
    void Started(int tid, double now, Where where = Where::Remote);
    void Heard(int tid, double now);
    void Forget(int tid);
    bool Knows(int tid) const { return workers_.count(tid) != 0; }

    // Call each time the coordinator is about to take its messages.
    void Listening(double now);

    // The silence allowed to tid before it is taken as lost, and its silence so far.
    double Limit(int tid) const;
    double Silence(int tid, double now) const;
    // The workers silent for longer than their limit, in tid order.
    std::vector<int> Overdue(double now) const;
    // True when no worker of tids was heard within half its limit: the picture of a host that is
    // gone, rather than of one worker that hangs among live ones.
    bool AllQuiet(const std::vector<int>& tids, double now) const;

private:
    struct Worker {
        double heardAt = 0;  // its last report, or its start
        double since = 0;    // its silence counts from here: heardAt, moved on by our own pauses
        bool heard = false;
        std::deque<double> intervals;
        double limit = 0;
        double firstLimit = 0;  // until it has reported twice
    };

    Rules rules_;
    std::map<int, Worker> workers_;
    bool listened_ = false;
    double lastListening_ = 0;
};

}  // namespace coordinator
