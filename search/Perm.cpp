#include "search/Perm.h"

#include <wx/stream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <wx/arrimpl.cpp>

#include "exchange/Encoding.h"
#include "problem/Odleglosc.h"
#include "search/Random.h"

WX_DEFINE_OBJARRAY(OArPerm);

namespace {
inline double D(int n, int i, int j) { return Odleglosc[i * n + j]; }
constexpr uint8_t kParityUnknown = 2;
}  // namespace

Perm::Perm() : cel(0), kosztNieznany(false), bytes(), tylkoBajty(false), parzystosc(0) {
    losuj();
    updateCel();
}

Perm::Perm(const wxArrayInt& order)
    : cities(order),
      cel(0),
      kosztNieznany(false),
      bytes(),
      tylkoBajty(false),
      parzystosc(kParityUnknown) {
    copyToBytes();
    updateCel();
}

Perm::Perm(BezLosowania) : cel(0), kosztNieznany(false), bytes(), tylkoBajty(false), parzystosc(0) {
    wPorzadku();
    updateCel();
}

int Perm::length() { return Cities() - 1; }

void Perm::losujNaprozno() {
    const int n = length();
    for (int q = 0; q < n; ++q) Random::Get(q, n - 1);
}

void Perm::przepiszMiasta(const Perm& other) {
    // Into the storage already there: the array's own assignment copies
    // element by element, and dominated the general step.
    const size_t n = other.cities.GetCount();
    if (cities.GetCount() != n) cities.SetCount(n);
    if (n != 0) std::memcpy(cities.begin(), other.cities.begin(), n * sizeof(int));
    tylkoBajty = false;
}

void Perm::odtworzMiasta() const {
    if (cities.GetCount() != kLength) cities.SetCount(kLength);
    int* c = cities.begin();
    for (int i = 0; i < kLength; ++i) c[i] = bytes[i];
    tylkoBajty = false;
}

void Perm::wPorzadku() {
    const int n = length();
    cities.Alloc(n);
    for (int city = 1; city <= n; ++city) cities.Add(city);
    copyToBytes();
    parzystosc = 0;
}

void Perm::losuj() {
    // The draws are those of losujNaprozno.
    wPorzadku();
    const int n = length();
    for (int q = 0; q < n; ++q) xch(q, Random::Get(q, n - 1));
}

void Perm::copyToBytes() {
    // Bytes only where they are read: a city above 255 has no byte.
    if (!zwykla()) return;
    const size_t n = std::min<size_t>(cities.GetCount(), kLength);
    const int* c = cities.begin();
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(c[i]);
    std::memset(bytes + n, 0, sizeof bytes - n);
}

void Perm::xch(int i, int j) {
    if (!tylkoBajty) {
        int* c = cities.begin();
        const int t = c[i];
        c[i] = c[j];
        c[j] = t;
    }
    // The bytes hold the first positions only; past them a tour has no bytes.
    if (static_cast<unsigned>(std::max(i, j)) < kBytes) {
        const uint8_t b = bytes[i];
        bytes[i] = bytes[j];
        bytes[j] = b;
    }
    if (i != j) parzystosc ^= 1;
}

int Perm::parityFromCities() const {
    // The number of positions less the number of cycles; a sequence that is
    // no permutation of 1..N-1 counts as even.
    int parity = 0;
    const wxArrayInt& order = getCities();
    const size_t n = order.GetCount();
    if (n != static_cast<size_t>(length())) return parzystosc = 0;
    std::vector<bool> seen(n);
    for (size_t i = 0; i < n; ++i) {
        if (seen[i]) continue;
        for (size_t k = i;;) {
            seen[k] = true;
            const int next = order[k] - 1;
            if (next < 0 || static_cast<size_t>(next) >= n) return parzystosc = 0;
            k = static_cast<size_t>(next);
            if (seen[k]) break;
            parity ^= 1;
        }
    }
    parzystosc = static_cast<uint8_t>(parity);
    return parity;
}

void Perm::updateCel() { policzKoszt(); }

namespace {

// The running sum over a closed tour's n edges of n - 1 cities, depot edge
// first, one addition at a time in tour order; kept apart from the member,
// which the compiler would otherwise store and load again around every read
// of the matrix.
template <class City>
double RunningSum(const City* c, int n) {
    double sum = D(n, 0, c[0]);
    for (int i = 0; i < n - 2; ++i) sum = sum + D(n, c[i], c[i + 1]);
    return sum + D(n, c[n - 2], 0);
}

}  // namespace

void Perm::policzKoszt() const {
    // Over a tour of 47 cities the bytes hold the same numbers as the cities;
    // the size a constant there, as the tuned step needs it.
    cel = zwykla() ? RunningSum(bytes, kLength + 1) : RunningSum(&getCities()[0], Cities());
    kosztNieznany = false;
}

void Perm::zamien(int a) {
    xch(a, a + 1);
    updateCel();
}

void Perm::zamien(int a, double cost) {
    xch(a, a + 1);
    cel = cost;
    kosztNieznany = false;
}

Perm Perm::otoczenie(int a) const {
    Perm neighbour(*this);
    neighbour.zamien(a);
    return neighbour;
}

OArPerm Perm::otoczenie() const {
    const int n = neighbours();
    OArPerm list;
    list.Alloc(n);
    for (int a = 0; a < n; ++a) list.Add(otoczenie(a));
    return list;
}

bool Perm::operator==(const Perm& other) const {
    if (std::fabs(getCel() - other.getCel()) > 0.1) return false;
    if (zwykla() && other.zwykla()) return std::memcmp(bytes, other.bytes, kLength) == 0;
    const wxArrayInt &mine = getCities(), &theirs = other.getCities();
    return mine.GetCount() == theirs.GetCount() &&
           std::equal(mine.begin(), mine.end(), theirs.begin());
}

wxString& Perm::print(wxString& s) const {
    s += wxString::Format("%.0f", getCel());
    return s;
}

void Perm::save(wxOutputStream& out) const { SaveArInt(out, getCities(), 0, -1); }

void Perm::save(IntWriter& out) const {
    const wxArrayInt& c = getCities();
    out.putArray(c.begin(), static_cast<int>(c.GetCount()));
}

void Perm::load(wxInputStream& in) {
    tylkoBajty = false;
    cities.Empty();
    LoadArInt(in, cities);
    copyToBytes();
    parzystosc = kParityUnknown;
    updateCel();
}

void Perm::wczytaj(IntReader& in) {
    // A tour of the usual length is read into the storage already there.
    tylkoBajty = false;
    int n = 0;
    if (in.getInt(n) && n == length() && in.left() >= static_cast<size_t>(n) * kIntBytes) {
        if (cities.GetCount() != static_cast<size_t>(n)) cities.SetCount(n);
        int* c = cities.begin();
        in.getInts(c, n);
        copyToBytes();
    } else {
        cities.Empty();
        for (int i = 0, value = 0; i < n && in.getInt(value); ++i) cities.Add(value);
        copyToBytes();
    }
    parzystosc = kParityUnknown;
}

void Perm::load(IntReader& in) {
    wczytaj(in);
    updateCel();
}

void Perm::loadLeniwie(IntReader& in) {
    wczytaj(in);
    kosztNieznany = true;
}
