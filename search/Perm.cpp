#include "search/Perm.h"

#include <wx/stream.h>

#include <cmath>
#include <wx/arrimpl.cpp>

#include "exchange/Encoding.h"
#include "problem/Odleglosc.h"
#include "search/Random.h"

WX_DEFINE_OBJARRAY(OArPerm);

namespace {
inline double D(int i, int j) { return Odleglosc[i * kCities + j]; }
}  // namespace

Perm::Perm() : cel(0) {
    losuj();
    updateCel();
}

Perm::Perm(const wxArrayInt& order) : cities(order), cel(0) { updateCel(); }

void Perm::losuj() {
    cities.Alloc(kLength);
    for (int city = 1; city <= kLength; ++city) cities.Add(city);
    for (int q = 0; q < kLength; ++q) xch(q, Random::Get(q, kLength - 1));
}

void Perm::xch(int i, int j) {
    const int t = cities[i];
    cities[i] = cities[j];
    cities[j] = t;
}

void Perm::updateCel() {
    // Through a plain pointer: the array's checked indexing would double the
    // cost of the one full recomputation every search step makes.
    const int* c = &cities[0];
    cel = D(0, c[0]);
    for (int i = 0; i < kLength - 1; ++i) cel = cel + D(c[i], c[i + 1]);
    cel = cel + D(c[kLength - 1], 0);
}

void Perm::zamien(int a) {
    xch(a, a + 1);
    updateCel();
}

Perm Perm::otoczenie(int a) const {
    Perm neighbour(*this);
    neighbour.zamien(a);
    return neighbour;
}

OArPerm Perm::otoczenie() const {
    OArPerm list;
    list.Alloc(kNeighbours);
    for (int a = 0; a < kNeighbours; ++a) list.Add(otoczenie(a));
    return list;
}

bool Perm::operator==(const Perm& other) const {
    if (std::fabs(cel - other.cel) > 0.1) return false;
    for (int i = 0; i < kLength; ++i)
        if (cities[i] != other.cities[i]) return false;
    return true;
}

wxString& Perm::print(wxString& s) const {
    s += wxString::Format("%.0f", cel);
    return s;
}

void Perm::save(wxOutputStream& out) const { SaveArInt(out, cities, 0, -1); }

void Perm::load(wxInputStream& in) {
    cities.Empty();
    LoadArInt(in, cities);
    updateCel();
}
