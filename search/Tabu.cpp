#include "search/Tabu.h"

#include <algorithm>

#include "exchange/Encoding.h"

namespace {
constexpr int kMostReservedUpFront = 64;
}

Tabu::Tabu(int n) : len(n), head(0), count(0) { reserveFor(n); }

Tabu::Tabu(const Tabu& other) : len(other.len), head(0), count(other.count) {
    slots.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) slots.push_back(other[i]);
}

Tabu& Tabu::operator=(const Tabu& other) {
    if (this == &other) return *this;
    len = other.len;
    head = 0;
    count = other.count;
    for (int i = 0; i < count; ++i) {
        if (static_cast<size_t>(i) < slots.size())
            slots[i] = other[i];
        else
            slots.push_back(other[i]);
    }
    return *this;
}

void Tabu::reserveFor(int n) {
    if (n >= 0 && slots.capacity() < static_cast<size_t>(std::min(n, kMostReservedUpFront) + 1))
        slots.reserve(std::min(n, kMostReservedUpFront) + 1);
}

void Tabu::straighten() {
    if (head == 0) return;
    std::rotate(slots.begin(), slots.begin() + head, slots.begin() + len);
    head = 0;
}

void Tabu::setLen(int n) {
    if (n == len) return;
    straighten();
    // The newest tours stay.
    const int keep = std::max(std::min(count, n), 0);
    if (keep < count)
        std::rotate(slots.begin(), slots.begin() + (count - keep), slots.begin() + count);
    count = keep;
    len = n;
    reserveFor(n);
}

void Tabu::dodaj(const Perm& p) {
    if (len <= 0) return;  // added and at once dropped again
    if (count < len) {
        // Not full, so the oldest is in slot 0.
        if (static_cast<size_t>(count) < slots.size())
            slots[count] = p;
        else
            slots.push_back(p);
        ++count;
        return;
    }
    slots[head] = p;
    head = head + 1 < len ? head + 1 : 0;
}

bool Tabu::jest(const Perm& p) const {
    for (int i = 0; i < count; ++i)
        if (p == (*this)[i]) return true;
    return false;
}

void Tabu::cenzuruj(OArPerm& list) const {
    for (size_t i = list.GetCount(); i-- > 0;)
        if (jest(list[i])) list.RemoveAt(i, 1);
}

void Tabu::clear() {
    head = 0;
    count = 0;
}

void Tabu::save(wxOutputStream& out) const {
    SaveInt(out, len);
    SaveInt(out, getCount());
    for (int i = 0; i < count; ++i) (*this)[i].save(out);
}

void Tabu::save(IntWriter& out) const {
    out.putInt(len);
    out.putInt(count);
    for (int i = 0; i < count; ++i) (*this)[i].save(out);
}

void Tabu::load(wxInputStream& in) {
    clear();
    int n = 0;
    LoadInt(in, n);
    setLen(n);
    int held = 0;
    LoadInt(in, held);
    Perm scratch;
    for (int i = 0; i < held; ++i) {
        scratch.load(in);
        dodaj(scratch);
    }
}

void Tabu::load(IntReader& in) {
    clear();
    int n = 0;
    in.getInt(n);
    setLen(n);
    int held = 0;
    in.getInt(held);
    // Each tour is read straight into the slot that dodaj would copy it to;
    // the scratch tour is made all the same, for its draws.
    Perm scratch;
    for (int i = 0; i < held; ++i) {
        if (len <= 0) {
            scratch.load(in);
        } else if (count < len && static_cast<size_t>(count) == slots.size()) {
            scratch.load(in);
            dodaj(scratch);
        } else {
            const int k = count < len ? count : head;
            slots[k].load(in);
            if (count < len)
                ++count;
            else
                head = head + 1 < len ? head + 1 : 0;
        }
    }
}
