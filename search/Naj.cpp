#include "search/Naj.h"

#include <algorithm>

#include "exchange/Encoding.h"

namespace {
constexpr int kMostReservedUpFront = 64;
// Candidates kept aside for reuse; a step gives up at most one at a time.
constexpr size_t kMostSpare = 64;
}  // namespace

PermITabu::PermITabu() : perm(), tabu(1) {}

PermITabu::PermITabu(const Perm& p, const Tabu& t) : perm(p), tabu(t) {}

void PermITabu::save(wxOutputStream& out) const {
    perm.save(out);
    tabu.save(out);
}

void PermITabu::save(IntWriter& out) const {
    perm.save(out);
    tabu.save(out);
}

void PermITabu::load(wxInputStream& in) {
    perm.load(in);
    tabu.load(in);
}

void PermITabu::load(IntReader& in) {
    perm.load(in);
    tabu.load(in);
}

size_t SArPermITabu::Add(PermITabu* p) {
    // First position whose pointer compares after p; the list is in that
    // order, so bisection finds the same place as a scan from the front.
    size_t lo = 0, hi = GetCount();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (cmp(p, Item(mid)) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    AddAt(p, lo);
    return lo;
}

Naj::Naj(int n) : len(n), entries(Cmp), szkic(nullptr) { reserveFor(n); }

Naj::~Naj() {
    clear();
    for (PermITabu* c : spare) delete c;
    delete szkic;
}

int Naj::Cmp(PermITabu* a, PermITabu* b) {
    if (a == nullptr) return 1;
    if (b == nullptr) return -1;
    if (b->perm.getCel() > a->perm.getCel()) return -1;
    return 1;
}

void Naj::reserveFor(int n) {
    if (n >= 0) entries.Alloc(std::min(n, kMostReservedUpFront) + 1);
}

void Naj::setLen(int n) {
    if (n == len) return;
    len = n;
    reserveFor(n);
}

bool Naj::bierze(double cel) const {
    const int n = getCount();
    if (n > 0 && cel >= entries[n - 1]->perm.getCel()) return n < len;
    return true;
}

PermITabu* Naj::kopia(const PermITabu& c) {
    if (spare.empty()) return new PermITabu(c);
    PermITabu* p = spare.back();
    spare.pop_back();
    *p = c;
    return p;
}

void Naj::odloz(PermITabu* c) {
    if (spare.size() < kMostSpare)
        spare.push_back(c);
    else
        delete c;
}

void Naj::umiesc(PermITabu* c) {
    const int n = getCount();
    if (n > 0 && c->perm.getCel() >= entries[n - 1]->perm.getCel()) {
        if (n < len)
            entries.Add(c);
        else
            odloz(c);
        return;
    }
    entries.Add(c);
    if (getCount() > len) {
        // len may be negative only in a record that was refused before loading.
        const size_t worst = static_cast<size_t>(std::max(len, 0));
        odloz(entries[worst]);
        entries.RemoveAt(worst, 1);
    }
}

void Naj::wstaw(const PermITabu& c) {
    // A full list rejects a no-better offer before any copy.
    if (bierze(c.perm.getCel())) umiesc(kopia(c));
}

PermITabu& Naj::zapas(const Perm& p, const Tabu& t) {
    if (szkic == nullptr) {
        if (spare.empty()) {
            szkic = new PermITabu(p, t);
            return *szkic;
        }
        szkic = spare.back();
        spare.pop_back();
    }
    szkic->perm = p;
    szkic->tabu = t;
    return *szkic;
}

void Naj::wstawZapas() {
    PermITabu* c = szkic;
    szkic = nullptr;
    umiesc(c);
}

PermITabu Naj::pop() {
    PermITabu best(*entries[0]);
    odloz(entries[0]);
    entries.RemoveAt(0, 1);
    return best;
}

void Naj::clear() {
    for (size_t i = 0; i < entries.GetCount(); ++i) odloz(entries[i]);
    // Keeps the storage, as the array's own Empty would not.
    entries.RemoveAt(0, entries.GetCount());
}

void Naj::save(wxOutputStream& out) const {
    SaveInt(out, len);
    SaveInt(out, getCount());
    for (size_t i = 0; i < entries.GetCount(); ++i) entries[i]->save(out);
}

void Naj::save(IntWriter& out) const {
    out.putInt(len);
    out.putInt(getCount());
    for (size_t i = 0; i < entries.GetCount(); ++i) entries[i]->save(out);
}

void Naj::load(IntReader& in) {
    clear();
    int n = 0;
    in.getInt(n);
    setLen(n);
    int count = 0;
    in.getInt(count);
    // A candidate is read straight into one given up before, or a new one,
    // and kept as it stands if wstaw would keep a copy of it. A list read
    // this way draws what a new random tour draws, as if it made a scratch
    // candidate to read into.
    Perm::losujNaprozno();
    for (int i = 0; i < count; ++i) {
        if (spare.empty()) spare.push_back(new PermITabu(Perm(Perm::BezLosowania{}), Tabu(1)));
        PermITabu* c = spare.back();
        c->load(in);
        if (bierze(c->perm.getCel())) {
            spare.pop_back();
            umiesc(c);
        }
    }
}

void Naj::load(wxInputStream& in) {
    clear();
    int n = 0;
    LoadInt(in, n);
    setLen(n);
    int count = 0;
    LoadInt(in, count);
    PermITabu scratch;
    for (int i = 0; i < count; ++i) {
        scratch.load(in);
        wstaw(scratch);
    }
}
