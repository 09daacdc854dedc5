#pragma once

#include "exchange/Encoding.h"
#include "exchange/wxPVM.h"
#include "search/Naj.h"
#include "search/Perm.h"
#include "search/Sasiedztwo.h"
#include "search/SasiedztwoOgolne.h"
#include "search/Tabu.h"

// The worker's search driver: owns the whole search state and runs the tabu
// search in periods of periodLength steps, each closed by the exchange with
// the coordinator.
class Szukacz {
public:
    static constexpr int kStagnationLimit = 5000;
    static constexpr int kEliteCapacity = 4;

    // What the exchange uses of the virtual machine: PVM itself, unless a
    // test puts a stand-in in its place.
    struct Link {
        wxPVM::SendFunction send = &wxPVM::Send;
        wxPVM::RecvFunction recv = &wxPVM::Recv;
        int (*parent)() = &wxPVM::Parent;
        int (*watch)(int tid) = &wxPVM::Watch;
    };

    Szukacz(int tabuLen, long periodLength);
    Szukacz(int tabuLen, long periodLength, const Link& link);

    // Runs periods forever; returns only if the coordinator is lost.
    void go();
    // One search step: moves to the cheapest neighbour that is not tabu (the
    // lowest swap position among equals) and offers every other one, with
    // the tabu list it would have carried, to the elite list; back-tracks to
    // the elite list's best when every neighbour is tabu; restarts after
    // more than kStagnationLimit steps without a new best.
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
    // Tests reach the state through it (tests/search/DirectStep.h).
    friend class SzukaczProbe;

    // The step's move when some neighbour is admissible (dop not empty), with
    // the neighbourhood n evaluated: one walk for both paths.
    template <class S>
    void przejdz(const S& n, const typename S::Zbior& dop);
    // The step's move when every neighbour is tabu.
    void cofnij();
    // Offers neighbour a of current, which costs cel, with the tabu list plus
    // that neighbour.
    void zaoferuj(int a, double cel);

    Perm start;         // the random tour built at construction
    Perm best;          // best known: found here or received
    Perm current;       // where the search stands
    Tabu tabu;          // the tabu list of current
    Naj naj;            // the elite list
    long periodLength;  // steps per period
    int sinceBest;      // steps since best last improved
    wxPVM::OutStream out;
    wxPVM::InStream in;
    Link link;
    IntWriter report;  // the report's bytes, storage kept between exchanges
    // The step's neighbourhood evaluation, kept between steps: the tuned one
    // at 48 cities (szybko), the general one at every size.
    bool szybko;
    Sasiedztwo sasiedztwo;
    SasiedztwoOgolne ogolne;
    SasiedztwoOgolne::Zbior dopOgolne;  // the admissible set, storage kept between steps
};
