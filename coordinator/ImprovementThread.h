#pragma once

#include <wx/dynarray.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "coordinator/ImprovementRoom.h"
#include "coordinator/ImprovementWork.h"

namespace coordinator {

// The improvement room on a thread of its own, so that no reply ever waits for it. The room is
// touched by that thread alone; the desk hands it tours and takes what it made through two
// queues, and reads its figures as they stood after its last slice. The thread runs at the niceness
// of the settings, and sleeps while the room has nothing to do.
class ImprovementThread final : public ImprovementWork {
public:
    ImprovementThread(std::shared_ptr<const CostMatrix> m, const ImprovementSettings& settings);
    ~ImprovementThread() override;  // stops the thread after its slice
    ImprovementThread(const ImprovementThread&) = delete;
    ImprovementThread& operator=(const ImprovementThread&) = delete;

    void Start() override;
    void Stop() override;
    void OfferSearchTour(const wxArrayInt& order) override;
    void OfferBest(const wxArrayInt& order) override;
    void SetProofOnly(bool proofOnly) override;

    std::vector<MadeTour> TakeTours(ImprovementFigures& figures) override;
    ImprovementFigures Figures() const override;
    bool WaitForNews(double seconds) override;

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
