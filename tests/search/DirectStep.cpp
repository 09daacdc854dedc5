#include "tests/search/DirectStep.h"

#include <wx/log.h>

void DirectStep::step() {
    Perm& current = SzukaczProbe::current(s);
    Perm& best = SzukaczProbe::best(s);
    Tabu& tabu = SzukaczProbe::tabu(s);
    Naj& naj = SzukaczProbe::naj(s);
    int& sinceBest = SzukaczProbe::sinceBest(s);

    OArPerm nb = current.otoczenie();
    tabu.cenzuruj(nb);
    if (nb.IsEmpty()) {
        if (naj.empty()) {
            ++emptyRestarts;
            current = Perm();
            tabu.clear();
            tabu.dodaj(current);
        } else {
            ++backTracks;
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
        wxString line("local min = ");
        best.print(line);
        wxLogMessage("%s", line);
    }
    if (sinceBest > Szukacz::kStagnationLimit) {
        ++stagnationRestarts;
        current = Perm();
        tabu.clear();
        tabu.dodaj(current);
        naj.clear();
        sinceBest = 0;
    }
}
