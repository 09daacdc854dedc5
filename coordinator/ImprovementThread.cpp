/*
 * Runs the improvement room in a loop on its own thread and passes tours and figures across one
 * mutex. Offers wait in a queue that Work empties into the room between slices; a slice runs with
 * the mutex released, then its tours and a fresh copy of the figures are stored under the same
 * lock. wake_ rouses the working thread, news_ those in WaitForNews. Once stopped, the work cannot
 * be started again.
 */
#include "coordinator/ImprovementThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace coordinator {

ImprovementThread::ImprovementThread(std::shared_ptr<const CostMatrix> m,
                                     const ImprovementSettings& settings)
    : room_(std::move(m), settings), nice_(settings.nice) {
    // No thread exists yet, so no lock is needed. Start reads figures_.working, which this sets;
    // the first figures do not count as news, hence the reset of the flag.
    Publish();
    newsPending_ = false;
}

ImprovementThread::~ImprovementThread() { Stop(); }

void ImprovementThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that Work cannot miss it between testing its wait condition and
        // falling asleep.
        stop_ = true;
    }
    wake_.notify_all();
    // Joined with the mutex free, since Work must take it again after a slice before it can see
    // stop_.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    // Work may have broken off with work left; clearing this turns later offers away and lets
    // WaitForNews return at once.
    figures_.working = false;
}

void ImprovementThread::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ || thread_.joinable() || !figures_.working) return;
    thread_ = std::thread([this] { Work(); });
}

void ImprovementThread::OfferSearchTour(const wxArrayInt& order) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!figures_.working) return;  // finished: nobody would take it
        offers_.push_back(Offer{order, true});
    }
    wake_.notify_one();
}

void ImprovementThread::OfferBest(const wxArrayInt& order) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!figures_.working) return;  // finished: nobody would take it
        offers_.push_back(Offer{order, false});
    }
    wake_.notify_one();
}

void ImprovementThread::SetProofOnly(bool proofOnly) {
    std::lock_guard<std::mutex> lock(mutex_);
    proofOnly_ = proofOnly;
}

std::vector<MadeTour> ImprovementThread::TakeTours(ImprovementFigures& figures) {
    std::vector<MadeTour> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(made_);
    figures = figures_;
    newsPending_ = false;
    return taken;
}

ImprovementFigures ImprovementThread::Figures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return figures_;
}

bool ImprovementThread::WaitForNews(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return news_.wait_for(lock, std::chrono::duration<double>(seconds),
                          [this] { return newsPending_ || !figures_.working; });
}

void ImprovementThread::HandInOffers() {
    for (const Offer& offer : offers_) {
        if (offer.search)
            room_.OfferSearchTour(offer.order);
        else
            room_.OfferBest(offer.order);
    }
    offers_.clear();
}

void ImprovementThread::Publish() {
    ImprovementFigures f;
    f.lower = room_.LowerBound();
    f.proofOn = room_.ProofOn();
    f.proven = room_.Proven();
    f.optimum = room_.Optimum();
    f.proving = room_.Proving();
    f.proofSeconds = room_.ProofSeconds();
    f.nodes = room_.ProofNodes();
    f.spent = room_.Spent();
    // Before the first tour arrives the improver has nothing to start from, but one will come.
    f.working = room_.HasWork() || (room_.ImproverOn() && !room_.Proven());
    // Seconds, nodes and spent are not compared: they can grow with every slice, and a change in
    // them alone wakes nobody.
    if (f.lower != figures_.lower || f.proven != figures_.proven || f.proving != figures_.proving ||
        f.working != figures_.working)
        newsPending_ = true;
    figures_ = f;
}

void ImprovementThread::Work() {
    // On Linux a thread's niceness is its own: the desk's thread keeps its priority. Raising it
    // needs no right; should it fail, the work is the same, only less polite.
    if (nice_ > 0) setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        HandInOffers();
        Publish();
        if (stop_ || !figures_.working) break;
        // Working without work means that the improver still lacks its first tour and the proof is
        // not running: sleep until an offer or the end.
        if (!room_.HasWork()) {
            news_.notify_all();
            wake_.wait(lock, [this] { return stop_ || !offers_.empty(); });
            continue;
        }
        const bool proofOnly = proofOnly_;
        lock.unlock();
        room_.Slice(proofOnly);
        std::vector<MadeTour> made = room_.TakeTours();
        lock.lock();
        if (!made.empty()) newsPending_ = true;
        for (MadeTour& tour : made) made_.push_back(std::move(tour));
        Publish();
        if (newsPending_) news_.notify_all();
    }
    news_.notify_all();
}

}  // namespace coordinator
