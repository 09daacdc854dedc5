#include "flight/ReplyParts.h"

// XXH3 with the widest vector unit the processor has; the digests are the same on every one.
#include <xxh_x86dispatch.h>

#include <algorithm>
#include <unordered_map>

#include "exchange/Encoding.h"

namespace coordinator {

namespace {

// Reads little-endian 32-bit items; a read past the end fails and reads nothing.
class Reader {
public:
    Reader(const char* bytes, std::size_t length)
        : at_(reinterpret_cast<const unsigned char*>(bytes)), end_(at_ + length) {}
    std::size_t Left() const { return static_cast<std::size_t>(end_ - at_); }
    bool Byte(char& v) {
        if (Left() < 1) return false;
        v = static_cast<char>(*at_++);
        return true;
    }
    bool Int(std::int32_t& v) {
        if (Left() < kIntBytes) return false;
        v = IntFromBytes(at_);
        at_ += kIntBytes;
        return true;
    }
    // A count of items of `size` bytes each that the bytes left can hold.
    bool Count(std::size_t size, std::int32_t& n) {
        return Int(n) && n >= 0 && static_cast<std::size_t>(n) <= Left() / size;
    }
    bool Ints(std::vector<std::int32_t>& v, std::size_t n) {
        if (Left() / kIntBytes < n) return false;
        v.resize(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = IntFromBytes(at_ + kIntBytes * i);
        at_ += kIntBytes * n;
        return true;
    }

private:
    const unsigned char* at_;
    const unsigned char* end_;
};

void PutInt(std::string& out, std::int32_t value) {
    const std::uint32_t u = static_cast<std::uint32_t>(value);
    const char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
    out.append(b, 4);
}

void PutInts(std::string& out, const std::vector<std::int32_t>& values) {
    const std::size_t at = out.size();
    out.resize(at + kIntBytes * values.size());
    char* p = &out[at];
    for (std::int32_t v : values) {
        const std::uint32_t u = static_cast<std::uint32_t>(v);
        *p++ = static_cast<char>(u);
        *p++ = static_cast<char>(u >> 8);
        *p++ = static_cast<char>(u >> 16);
        *p++ = static_cast<char>(u >> 24);
    }
}

// The tours the numbers call for: one per candidate and one per tabu tour,
// then the best; 0 when the numbers are not an elite record's.
std::uint64_t ToursCalledFor(const std::vector<std::int32_t>& numbers) {
    if (numbers.size() < 2 || numbers[1] < 0 ||
        numbers.size() != 2 + 2 * static_cast<std::size_t>(numbers[1]))
        return 0;
    std::uint64_t tours = 1;
    for (std::size_t i = 2; i < numbers.size(); i += 2) {
        if (numbers[i + 1] < 0) return 0;
        tours += 1 + static_cast<std::uint64_t>(numbers[i + 1]);
    }
    return tours;
}

// Tours of the window: last's, then next's written so far.
class Window {
public:
    Window(const ReplyParts& last, const ReplyParts& next) : last_(last), next_(next) {}
    std::size_t Size(std::size_t written) const { return last_.tours.size() + written; }
    const std::vector<std::int32_t>& operator[](std::size_t k) const {
        return k < last_.tours.size() ? last_.tours[k] : next_.tours[k - last_.tours.size()];
    }

private:
    const ReplyParts& last_;
    const ReplyParts& next_;
};

std::uint64_t Digest(const std::vector<std::int32_t>& tour) {
    return XXH3_64bits(tour.data(), tour.size() * sizeof tour[0]);
}

// Entries in which a and b differ, counting stops past limit.
std::size_t Differences(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b,
                        std::size_t limit) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size() && n <= limit; ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

bool SplitReply(const char* bytes, std::size_t length, ReplyParts& parts) {
    Reader in(bytes, length);
    parts.numbers.clear();
    std::size_t tours = 0;
    auto tour = [&]() {
        std::int32_t n = 0;
        if (!in.Count(kIntBytes, n)) return false;
        if (parts.tours.size() <= tours) parts.tours.resize(tours + 1);
        return in.Ints(parts.tours[tours++], static_cast<std::size_t>(n));
    };
    std::int32_t capacity = 0, count = 0;
    if (!in.Int(capacity) || !in.Count(3 * kIntBytes, count)) return false;
    parts.numbers.push_back(capacity);
    parts.numbers.push_back(count);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t length = 0, held = 0;
        if (!tour() || !in.Int(length) || !in.Count(kIntBytes, held)) return false;
        parts.numbers.push_back(length);
        parts.numbers.push_back(held);
        for (std::int32_t j = 0; j < held; ++j)
            if (!tour()) return false;
    }
    if (!tour() || in.Left() != 0) return false;
    parts.tours.resize(tours);
    return true;
}

void JoinReply(const ReplyParts& parts, std::string& bytes) {
    bytes.clear();
    std::size_t size = kIntBytes * parts.numbers.size();
    for (const std::vector<std::int32_t>& t : parts.tours) size += kIntBytes * (t.size() + 1);
    bytes.reserve(size);
    std::size_t tour = 0;
    auto putTour = [&]() {
        const std::vector<std::int32_t>& t = parts.tours[tour++];
        PutInt(bytes, static_cast<std::int32_t>(t.size()));
        PutInts(bytes, t);
    };
    PutInt(bytes, parts.numbers[0]);
    PutInt(bytes, parts.numbers[1]);
    for (std::size_t i = 2; i < parts.numbers.size(); i += 2) {
        putTour();
        PutInt(bytes, parts.numbers[i]);
        PutInt(bytes, parts.numbers[i + 1]);
        for (std::int32_t j = 0; j < parts.numbers[i + 1]; ++j) putTour();
    }
    putTour();
}

void DiffReply(const ReplyParts& last, const ReplyParts& next, std::string& out) {
    PutInts(out, next.numbers);
    const Window window(last, next);
    // Where each tour of the window first stands, by its digest.
    std::unordered_map<std::uint64_t, std::uint32_t> first;
    first.reserve(last.tours.size() + next.tours.size());
    for (std::size_t k = 0; k < last.tours.size(); ++k)
        first.emplace(Digest(last.tours[k]), static_cast<std::uint32_t>(k));
    for (std::size_t j = 0; j < next.tours.size(); ++j) {
        const std::vector<std::int32_t>& tour = next.tours[j];
        const std::size_t self = window.Size(j);
        const std::uint64_t digest = Digest(tour);
        const auto same = first.find(digest);
        if (same != first.end() && window[same->second] == tour) {
            out.push_back('S');
            PutInt(out, static_cast<std::int32_t>(same->second));
            continue;
        }
        first.emplace(digest, static_cast<std::uint32_t>(self));
        // A few likely relatives: the tour written just before, the tour in
        // the same place of the last reply, and for the best the last best.
        // Changing m entries costs 8m bytes, writing them all 4n.
        const std::size_t n = tour.size();
        std::size_t base = self, fewest = n / 2;
        std::size_t relatives[3];
        std::size_t count = 0;
        if (self > 0) relatives[count++] = self - 1;
        if (j < last.tours.size()) relatives[count++] = j;
        if (j + 1 == next.tours.size() && !last.tours.empty())
            relatives[count++] = last.tours.size() - 1;
        for (std::size_t r = 0; r < count; ++r) {
            const std::vector<std::int32_t>& relative = window[relatives[r]];
            if (relative.size() != n) continue;
            const std::size_t d = Differences(relative, tour, fewest);
            if (d < fewest) {
                fewest = d;
                base = relatives[r];
            }
        }
        // None of them: any tour before may still be near (the same worker's
        // candidate of a while ago). Unrelated tours cost about n / 2 looks
        // each before they are given up, and this happens about once per
        // new candidate.
        const bool scan = base == self;
        for (std::size_t k = 0; scan && k < self; ++k) {
            if (window[k].size() != n) continue;
            const std::size_t d = Differences(window[k], tour, fewest);
            if (d < fewest) {
                fewest = d;
                base = k;
            }
        }
        if (base == self) {
            out.push_back('L');
            PutInt(out, static_cast<std::int32_t>(n));
            PutInts(out, tour);
            continue;
        }
        out.push_back('D');
        PutInt(out, static_cast<std::int32_t>(base));
        PutInt(out, static_cast<std::int32_t>(fewest));
        const std::vector<std::int32_t>& from = window[base];
        for (std::size_t i = 0; i < n; ++i)
            if (from[i] != tour[i]) {
                PutInt(out, static_cast<std::int32_t>(i));
                PutInt(out, tour[i]);
            }
    }
}

bool PatchReply(const ReplyParts& last, const char* bytes, std::size_t length, ReplyParts& next) {
    Reader in(bytes, length);
    std::int32_t capacity = 0, count = 0;
    // Every candidate's two numbers and two tours take at least 18 bytes.
    if (!in.Int(capacity) || !in.Count(18, count)) return false;
    next.numbers.resize(2 + 2 * static_cast<std::size_t>(count));
    next.numbers[0] = capacity;
    next.numbers[1] = count;
    for (std::size_t i = 2; i < next.numbers.size(); ++i)
        if (!in.Int(next.numbers[i])) return false;
    // Every tour takes at least 5 bytes: a count beyond that is no record.
    const std::uint64_t tours = ToursCalledFor(next.numbers);
    if (tours == 0 || tours > in.Left() / 5) return false;
    next.tours.resize(static_cast<std::size_t>(tours));
    const Window window(last, next);
    for (std::size_t j = 0; j < next.tours.size(); ++j) {
        std::vector<std::int32_t>& tour = next.tours[j];
        const std::size_t self = window.Size(j);
        char form = 0;
        std::int32_t k = 0, n = 0;
        if (!in.Byte(form)) return false;
        if (form == 'L') {
            if (!in.Count(kIntBytes, n) || !in.Ints(tour, static_cast<std::size_t>(n)))
                return false;
            continue;
        }
        if ((form != 'S' && form != 'D') || !in.Int(k) || k < 0 ||
            static_cast<std::size_t>(k) >= self)
            return false;
        tour = window[static_cast<std::size_t>(k)];
        if (form == 'S') continue;
        std::int32_t m = 0, position = 0, value = 0, after = -1;
        if (!in.Count(2 * kIntBytes, m)) return false;
        for (std::int32_t i = 0; i < m; ++i) {
            if (!in.Int(position) || !in.Int(value) || position <= after ||
                static_cast<std::size_t>(position) >= tour.size())
                return false;
            tour[static_cast<std::size_t>(position)] = value;
            after = position;
        }
    }
    return in.Left() == 0;
}

}  // namespace coordinator
