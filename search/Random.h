#pragma once

// The worker's one source of randomness: the values of the C library's rand()
// after srand(seed), from a generator of its own (see Random.cpp). Every
// bounded draw consumes exactly one value, so a run is fixed by its seed and
// the order of the calls.
class Random {
public:
    static void Set(unsigned seed);
    // Seeds from the calendar clock: one-second resolution, so two workers
    // started within the same second draw the same numbers.
    static void Set();
    static int Get();
    // 0..n inclusive, by the plain remainder (no rejection of the biased top).
    static int Get(int n);
    // a..b inclusive; Get(a, a) still consumes one value.
    static int Get(int a, int b);
};
