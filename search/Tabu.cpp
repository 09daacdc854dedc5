#include "search/Tabu.h"

#include <algorithm>

#include "exchange/Encoding.h"

namespace {
constexpr int kMostReservedUpFront = 64;
}

Tabu::Tabu(int n) : len(n) { reserveFor(n); }

void Tabu::reserveFor(int n) {
    if (n >= 0) entries.Alloc(std::min(n, kMostReservedUpFront) + 1);
}

void Tabu::setLen(int n) {
    if (n == len) return;
    len = n;
    reserveFor(n);
}

void Tabu::dodaj(const Perm& p) {
    entries.Add(p);
    if (getCount() > len) entries.RemoveAt(0, 1);
}

bool Tabu::jest(const Perm& p) const {
    for (size_t i = 0; i < entries.GetCount(); ++i)
        if (p == entries[i]) return true;
    return false;
}

void Tabu::cenzuruj(OArPerm& list) const {
    for (size_t i = list.GetCount(); i-- > 0;)
        if (jest(list[i])) list.RemoveAt(i, 1);
}

void Tabu::clear() { entries.Empty(); }

void Tabu::save(wxOutputStream& out) const {
    SaveInt(out, len);
    SaveInt(out, getCount());
    for (size_t i = 0; i < entries.GetCount(); ++i) entries[i].save(out);
}

void Tabu::load(wxInputStream& in) {
    clear();
    int n = 0;
    LoadInt(in, n);
    setLen(n);
    int count = 0;
    LoadInt(in, count);
    Perm scratch;
    for (int i = 0; i < count; ++i) {
        scratch.load(in);
        dodaj(scratch);
    }
}
