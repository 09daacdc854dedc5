#include "search/Random.h"

#include <cstdint>
#include <ctime>

namespace {

// The C library's rand() of glibc, step for step: an additive feedback
// generator over 31 words, seeded by a Lehmer generator and run 310 draws
// ahead. Kept here rather than called: the library's rand() takes a lock on
// every draw, and a reply to the worker costs several hundred draws. The
// values are those of glibc's rand() for every seed, wherever the worker runs.
class Generator {
public:
    Generator() { seed(1); }

    void seed(unsigned s) {
        if (s == 0) s = 1;
        state[0] = static_cast<int32_t>(s);
        int32_t word = static_cast<int32_t>(s);
        for (int i = 1; i < kDegree; ++i) {
            const long hi = word / 127773;
            const long lo = word % 127773;
            long next = 16807 * lo - 2836 * hi;
            if (next < 0) next += 2147483647;
            word = static_cast<int32_t>(next);
            state[i] = word;
        }
        front = kSeparation;
        rear = 0;
        for (int i = 0; i < 10 * kDegree; ++i) next();
    }

    int next() {
        const uint32_t value =
            static_cast<uint32_t>(state[front]) + static_cast<uint32_t>(state[rear]);
        state[front] = static_cast<int32_t>(value);
        if (++front >= kDegree) front = 0;
        if (++rear >= kDegree) rear = 0;
        return static_cast<int>(value >> 1);
    }

private:
    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;
    int32_t state[kDegree];
    int front, rear;
};

Generator generator;

}  // namespace

void Random::Set(unsigned seed) { generator.seed(seed); }

void Random::Set() { Set(static_cast<unsigned>(std::time(nullptr))); }

int Random::Get() { return generator.next(); }

int Random::Get(int n) { return Get() % (n + 1); }

int Random::Get(int a, int b) { return a + Get(b - a); }
