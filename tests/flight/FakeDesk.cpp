/*
 * Runs search workers in this process against a desk made of plain functions. The link to a worker
 * is four function pointers with no context of their own, so the desk's answer and the replies
 * waiting to be read sit in one file-level exchange. Sending a report works out its reply at once
 * and queues it; receiving takes the oldest. One exchange means one worker at a time.
 */
#include "tests/flight/FakeDesk.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "problem/Odleglosc.h"
#include "problem/Tsplib.h"
#include "search/Random.h"
#include "search/Szukacz.h"
#include "vm/Probe.h"

namespace coordinator_test {

namespace {

constexpr int kParent = 0x40002;

// The desk of the worker under way; the worker's link is plain functions.
struct Exchange {
    FakeDesk* desk = nullptr;
    std::deque<std::string> toSend;
    std::function<std::string(const std::string&)> answer;
};
Exchange exchange;

int Send(void* buf, int len, int, int) {
    const std::string report(static_cast<const char*>(buf), static_cast<std::size_t>(len));
    exchange.toSend.push_back(exchange.answer(report));
    return 0;
}

int Recv(char*& buf, int& len, int& tid, int& tag) {
    // Nothing else could add a reply while this waits, so an empty queue fails at once.
    if (exchange.toSend.empty()) return -14;
    const std::string reply = exchange.toSend.front();
    exchange.toSend.pop_front();
    // The array passes to the caller; nothing here keeps or frees it.
    buf = new char[reply.size()];
    reply.copy(buf, reply.size());
    len = static_cast<int>(reply.size());
    tid = kParent;
    tag = 1;
    return 0;
}

int Parent() { return kParent; }
int Watch(int) { return 0; }

}  // namespace

void FakeDesk::Run(int worker, unsigned seed, int reports, int alterAt) {
    problem::Install(problem::BuiltinInstance());
    reports_.clear();
    exchange.answer = [&](const std::string& report) {
        reports_.push_back(report);
        flightWriter_.Reported(worker, report.data(), report.size());
        // The first worker's reports 1 and 2 share a reply, 3 to 5 the next, and so on; a later
        // worker starts on the reply its predecessor left.
        if (reply_.empty() || reports_.size() % 3 == 0) {
            reply_ = report;
            replyId_ = flightWriter_.Prepared(reply_.data(), reply_.size());
        }
        flightWriter_.Answered(worker, replyId_);
        // A copy, so an altered byte reaches the worker but neither the record nor later replies.
        std::string sent = reply_;
        // The elite list's capacity, one more than recorded: a byte that
        // always changes what the worker does next.
        if (static_cast<int>(reports_.size()) == alterAt) ++sent[0];
        return sent;
    };
    Random::Set(seed);
    const long periodLength = Random::Get(500, 3000);
    const int tabuLen = Random::Get(3, 20);
    const Szukacz::Link link{&Send, &Recv, &Parent, &Watch};
    Szukacz s(tabuLen, periodLength, link);
    for (int k = 0; k < reports; ++k) {
        for (long i = 0; i < periodLength; ++i) s.step();
        s.kontrola();
    }
    flightWriter_.Ended(worker);
    // The answer refers to this call's parameters, so it must not outlive it.
    exchange = Exchange();
}

void WriteRunFolder(const std::string& dir, const std::vector<unsigned>& seeds, int reports,
                    std::uint32_t reportsPerBlock, int alterWorker, int alterAt) {
    // copy_file throws when the target exists, so a folder can be written only once.
    std::filesystem::copy_file(TABU48_SOURCE_DIR "/instances/att48.tsp", dir + "/instance.tsp");
    nlohmann::json workers = nlohmann::json::array();
    for (unsigned seed : seeds) workers.push_back({{"seed", seed}});
    std::ofstream(dir + "/run.json") << nlohmann::json{
        {"instance",
         {{"digest",
           coordinator::ContentDigest(problem::ReadInstanceText(dir + "/instance.tsp"))}}},
        {"workers", workers}}.dump(2);
    coordinator::FlightWriter flightWriter(dir + "/" + coordinator::kFlightFile, reportsPerBlock);
    FakeDesk desk(flightWriter);
    for (std::size_t i = 0; i < seeds.size(); ++i)
        desk.Run(static_cast<int>(i), seeds[i], reports,
                 static_cast<int>(i) == alterWorker ? alterAt : 0);
    flightWriter.Close();
}

}  // namespace coordinator_test
