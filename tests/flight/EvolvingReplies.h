#pragma once

// Reply payloads that evolve as a coordinator's do while workers search: an
// elite list of four candidates, each with the tabu list of up to twenty tours
// it was found with (a chain of tours one swap apart, the candidate one swap
// from the newest), mostly the same from one reply to the next, a new
// candidate taking its place by cost now and then, the best changing rarely.
// Fixed by its seed.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

class EvolvingReplies {
public:
    struct Odds {
        double newCandidate = 0.5;  // a new candidate in the next reply
        double newBest = 0.05;      // a new best in the next reply
        int stepsBetween = 50;      // swaps the search makes between two replies
    };

    EvolvingReplies(int cities, unsigned seed) : EvolvingReplies(cities, seed, Odds()) {}
    EvolvingReplies(int cities, unsigned seed, Odds odds) : gen_(seed), odds_(odds) {
        for (int c = 1; c < cities; ++c) current_.push_back(c);
        std::shuffle(current_.begin(), current_.end(), gen_);
        best_ = current_;
    }

    // The next reply's bytes: the elite record, then the best tour.
    std::string Next() {
        for (int i = 0; i < odds_.stepsBetween; ++i) Step();
        if (elite_.empty() || Chance(odds_.newCandidate)) {
            Candidate c{Neighbour(current_), tabu_};
            // Cheaper candidates come first: a new one lands anywhere, more
            // often near the front as the search improves.
            const std::size_t at =
                std::min<std::size_t>(elite_.size(), Uniform(0, 3) * Uniform(0, 1));
            elite_.insert(elite_.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
            if (elite_.size() > 4) elite_.pop_back();
        }
        if (Chance(odds_.newBest)) best_ = elite_.front().tour;
        std::string out;
        Int(out, 4);
        Int(out, static_cast<int>(elite_.size()));
        for (const Candidate& c : elite_) {
            Tour(out, c.tour);
            Int(out, 20);
            Int(out, static_cast<int>(c.tabu.size()));
            for (const std::vector<int>& t : c.tabu) Tour(out, t);
        }
        Tour(out, best_);
        return out;
    }

private:
    struct Candidate {
        std::vector<int> tour;
        std::vector<std::vector<int>> tabu;
    };

    void Step() {
        current_ = Neighbour(current_);
        tabu_.push_back(current_);
        if (tabu_.size() > 20) tabu_.erase(tabu_.begin());
    }
    std::vector<int> Neighbour(std::vector<int> t) {
        const std::size_t a = Uniform(0, static_cast<int>(t.size()) - 2);
        std::swap(t[a], t[a + 1]);
        return t;
    }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(gen_) < p; }
    std::size_t Uniform(int a, int b) {
        return static_cast<std::size_t>(std::uniform_int_distribution<int>(a, b)(gen_));
    }
    static void Int(std::string& out, int v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((u >> shift) & 0xff);
    }
    static void Tour(std::string& out, const std::vector<int>& t) {
        Int(out, static_cast<int>(t.size()));
        for (int c : t) Int(out, c);
    }

    std::mt19937 gen_;
    Odds odds_;
    std::vector<int> current_;  // the search's tour
    std::vector<std::vector<int>> tabu_;
    std::vector<Candidate> elite_;
    std::vector<int> best_;
};
