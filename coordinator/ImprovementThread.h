#pragma once

#include <wx/dynarray.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "coordinator/ImprovementRoom.h"

namespace coordinator {

// What the improvement room has reached, as the desk sees it between two of its slices.
struct ImprovementFigures {
    double lower = 0;  // never above the cost of any tour; the optimum once proven
    bool proofOn = false;
    bool proven = false;
    std::optional<double> optimum;  // once proven
    bool proving = false;           // the proof may still close
    double proofSeconds = 0;        // processor seconds the proof used
    long nodes = 0;                 // subproblems the proof bounded
    double spent = 0;               // wall seconds of the improver's and the proof's slices
    bool working = false;           // the room has work left: tours may still come
};

// The improvement room on a thread of its own, so that no reply ever waits for it. The room is
// touched by that thread alone; the desk hands it tours and takes what it made through two
// queues, and reads its figures as they stood after its last slice. The thread runs at the niceness
// of the settings, and sleeps while the room has nothing to do.
class ImprovementThread {
public:
    ImprovementThread(CostMatrix m, const ImprovementSettings& settings);
    ~ImprovementThread();  // stops the thread after its slice
    ImprovementThread(const ImprovementThread&) = delete;
    ImprovementThread& operator=(const ImprovementThread&) = delete;

    // Starts the work; before, tours are only queued and the figures are those of the start.
    void Start();
    // Ends the work after the slice under way; what was made can still be taken. Final.
    void Stop();
    // A tour the workers' search brought that became its best: seeds the improver.
    void OfferSearchTour(const wxArrayInt& order);
    // Every new global best, whatever made it: tightens the proof's pruning.
    void OfferBest(const wxArrayInt& order);
    // Only the proof runs while set (the known optimum is held: only its proof is awaited).
    void SetProofOnly(bool proofOnly);

    // The tours made since the last call, oldest first, with the figures as they stood after the
    // slice that made the last of them.
    std::vector<MadeTour> TakeTours(ImprovementFigures& figures);
    ImprovementFigures Figures() const;
    // Waits until tours were made or the figures changed since the last TakeTours, or the room has
    // nothing left to do; false when seconds passed first. For tests and for the proof alone.
    bool WaitForNews(double seconds);

private:
    struct Offer {
        wxArrayInt order;
        bool search = false;  // OfferSearchTour, else OfferBest
    };

    void Work();
    void HandInOffers();  // with mutex_ held
    void Publish();       // with mutex_ held

    ImprovementRoom room_;  // this thread's alone once started
    int nice_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // offers, the proof alone, or the end: for the thread
    std::condition_variable news_;  // tours made or figures changed: for WaitForNews
    std::vector<Offer> offers_;
    std::vector<MadeTour> made_;
    ImprovementFigures figures_;
    bool proofOnly_ = false;
    bool newsPending_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace coordinator
