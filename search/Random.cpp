#include "search/Random.h"

#include <cstdlib>
#include <ctime>

void Random::Set(unsigned seed) { std::srand(seed); }

void Random::Set() { Set(static_cast<unsigned>(std::time(nullptr))); }

int Random::Get() { return std::rand(); }

int Random::Get(int n) { return Get() % (n + 1); }

int Random::Get(int a, int b) { return a + Get(b - a); }
