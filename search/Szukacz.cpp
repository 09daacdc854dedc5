#include "search/Szukacz.h"

#include <wx/log.h>

#include <cmath>
#include <utility>

#include "problem/Odleglosc.h"

Szukacz::Szukacz(int tabuLen, long periodLength) : Szukacz(tabuLen, periodLength, Link()) {}

Szukacz::Szukacz(int tabuLen, long periodLength, const Link& link)
    : start(),
      best(start),
      current(start),
      tabu(tabuLen),
      naj(kEliteCapacity),
      periodLength(periodLength),
      sinceBest(0),
      out(link.send),
      in(link.recv),
      link(link),
      szybko(Cities() == Perm::kLength + 1 && Perm::szybka48()) {
    tabu.dodaj(current);
}

void Szukacz::go() {
    for (;;) {
        for (long i = 0; i < periodLength; ++i) step();
        kontrola();
    }
}

// The neighbours are never built as tours: their costs come from the
// evaluation, and a tour is made only for a neighbour that the elite list
// takes or that the search moves to.
void Szukacz::step() {
    if (szybko) {
        sasiedztwo.ocen(current);
        const Sasiedztwo::Zbior dop = sasiedztwo.dopuszczalne(current, tabu);
        if (dop == 0)
            cofnij();
        else
            przejdz(sasiedztwo, dop);
    } else {
        ogolne.ocen(current);
        if (ogolne.dopuszczalne(current, tabu, dopOgolne))
            przejdz(ogolne, dopOgolne);
        else
            cofnij();
    }

    ++sinceBest;
    if (current < best) {
        best = current;
        sinceBest = 0;
        wxString s("local min = ");
        best.print(s);
        wxLogMessage("%s", s);
    }
    if (sinceBest > kStagnationLimit) {
        current = Perm();
        tabu.clear();
        tabu.dodaj(current);
        naj.clear();
        sinceBest = 0;
    }
}

template <class S>
void Szukacz::przejdz(const S& n, const typename S::Zbior& dop) {
    // Every admissible neighbour but the one the step moves to is offered, so
    // the cheapest offer costs `second`.
    int wybor = 0;
    double second = HUGE_VAL;
    const bool ordered = n.najtanszy(dop, wybor, second);

    // The elite list takes an offer when it is empty, not full, or cheaper
    // than its most costly candidate; a list that refuses the cheapest offer
    // refuses every offer of the step, as it does not change meanwhile.
    if (!S::jeden(dop) && (!ordered || naj.bierze(second))) {
        // The walk itself: the cheapest so far goes on, and the one it passes
        // over (the earlier one among equals) is offered, in walk order.
        wybor = S::pierwszy(dop);
        S::kazdyPoPierwszym(dop, [&](int oferta) {
            if (n.koszt(oferta) < n.koszt(wybor)) std::swap(oferta, wybor);
            if (naj.bierze(n.koszt(oferta))) zaoferuj(oferta, n.koszt(oferta));
        });
    }

    // The evaluation's cost is updateCel's, bit for bit.
    current.zamien(wybor, n.koszt(wybor));
    tabu.dodaj(current);
}

void Szukacz::zaoferuj(int a, double cel) {
    PermITabu& c = naj.zapas(current, tabu);
    c.perm.zamien(a, cel);
    c.tabu.dodaj(c.perm);
    naj.wstawZapas();
}

void Szukacz::cofnij() {
    if (naj.empty()) {
        current = Perm();
        tabu.clear();
        tabu.dodaj(current);
    } else {
        // The candidate carries its own tour in its tabu list already.
        PermITabu c = naj.pop();
        current = c.perm;
        tabu = c.tabu;
    }
}
