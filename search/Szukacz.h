#pragma once

#include "exchange/wxPVM.h"
#include "search/Naj.h"
#include "search/Perm.h"
#include "search/Tabu.h"

// The worker's search driver: owns the whole search state and runs the tabu
// search in periods of periodLength steps, each closed by the exchange with
// the coordinator.
class Szukacz {
public:
    static constexpr int kStagnationLimit = 5000;
    static constexpr int kEliteCapacity = 4;

    Szukacz(int tabuLen, long periodLength);

    // Runs periods forever; returns only if the coordinator is lost.
    void go();
    // One search step.
    void step();
    // The end-of-period exchange: reports naj and best to the parent task and
    // adopts its reply.
    void kontrola();

    const Perm& getStart() const { return start; }
    const Perm& getBest() const { return best; }
    const Perm& getCurrent() const { return current; }
    const Tabu& getTabu() const { return tabu; }
    const Naj& getNaj() const { return naj; }
    long getPeriodLength() const { return periodLength; }
    int getSinceBest() const { return sinceBest; }

private:
    Perm start;         // the random tour built at construction
    Perm best;          // best known: found here or received
    Perm current;       // where the search stands
    Tabu tabu;          // the tabu list of current
    Naj naj;            // the elite list
    long periodLength;  // steps per period
    int sinceBest;      // steps since best last improved
    wxPVM::OutStream out;
    wxPVM::InStream in;
};
