#include "search/Szukacz.h"

#include <wx/log.h>

Szukacz::Szukacz(int tabuLen, long periodLength)
    : start(),
      best(start),
      current(start),
      tabu(tabuLen),
      naj(kEliteCapacity),
      periodLength(periodLength),
      sinceBest(0) {
    tabu.dodaj(current);
}

void Szukacz::go() {
    for (;;) {
        for (long i = 0; i < periodLength; ++i) step();
        kontrola();
    }
}

void Szukacz::step() {
    OArPerm nb = current.otoczenie();
    tabu.cenzuruj(nb);
    if (nb.IsEmpty()) {
        if (naj.empty()) {
            current = Perm();
            tabu.clear();
            tabu.dodaj(current);
        } else {
            PermITabu c = naj.pop();
            current = c.perm;
            tabu = c.tabu;
        }
    } else {
        current = nb[0];
        for (size_t j = 1; j < nb.GetCount(); ++j) {
            Tabu t(tabu);
            if (nb[j] < current) {
                t.dodaj(current);
                naj.wstaw(PermITabu(current, t));
                current = nb[j];
            } else {
                t.dodaj(nb[j]);
                naj.wstaw(PermITabu(nb[j], t));
            }
        }
        tabu.dodaj(current);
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
