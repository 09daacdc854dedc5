// A stand-in worker for measuring the coordinator and its relays: it speaks the workers' exchange
// with a well-formed report of about 8.7 KB (an elite list of four with their tabu lists, and the
// best tour it was sent) and does no search. It reports as fast as it can, or sleeps
// TABU48_STANDIN_SLEEP_US microseconds between a reply and its next report. Every second it
// writes the round trips so far (report sent to reply received) as a histogram of whole
// microseconds, "<us> <count>" per line, to $TABU48_STANDIN_OUT/standin-<pid>.txt.

#include <unistd.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "exchange/Payload.h"
#include "exchange/wxPVM.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTabuLength = 10;

Payload Report(const wxArrayInt& best) {
    Payload report;
    report.capacity = 4;
    report.best = best;
    for (int c = 0; c < 4; ++c) {
        Payload::Candidate candidate;
        candidate.tour = best;
        // A different neighbour of the best for each: two adjacent cities swapped.
        const int at = c % (static_cast<int>(best.GetCount()) - 1);
        std::swap(candidate.tour[at], candidate.tour[at + 1]);
        candidate.tabuLen = kTabuLength;
        for (int t = 0; t < kTabuLength; ++t) candidate.tabu.push_back(best);
        report.candidates.push_back(candidate);
    }
    return report;
}

void Write(const std::string& path, const std::map<long, long>& histogram) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) return;
    for (const auto& [us, count] : histogram) std::fprintf(file, "%ld %ld\n", us, count);
    std::fclose(file);
    std::rename(temporary.c_str(), path.c_str());
}

}  // namespace

int main() {
    wxInitializer wx;
    const int parent = wxPVM::Parent();
    if (parent < 0) return 1;
    wxPVM::Watch(parent);
    const char* sleepText = std::getenv("TABU48_STANDIN_SLEEP_US");
    const long sleepUs = sleepText != nullptr ? std::atol(sleepText) : 0;
    const char* outDir = std::getenv("TABU48_STANDIN_OUT");
    const std::string path =
        outDir != nullptr && *outDir != '\0'
            ? std::string(outDir) + "/standin-" + std::to_string(getpid()) + ".txt"
            : "";

    wxArrayInt best;
    for (int city = 1; city <= 47; ++city) best.Add(city);
    std::map<long, long> histogram;
    Clock::time_point lastWrite = Clock::now();
    std::vector<char> bytes;
    for (;;) {
        wxMemoryOutputStream out;
        EncodePayload(Report(best), out);
        bytes.resize(out.GetSize());
        out.CopyTo(bytes.data(), bytes.size());
        const Clock::time_point sent = Clock::now();
        if (wxPVM::Send(bytes.data(), static_cast<int>(bytes.size()), parent, 0) < 0) break;
        char* reply = nullptr;
        int len = 0, tid = parent, tag = -1;
        if (wxPVM::Recv(reply, len, tid, tag) != 0) break;
        const Clock::time_point back = Clock::now();
        ++histogram[std::chrono::duration_cast<std::chrono::microseconds>(back - sent).count()];
        Payload answer;
        wxString error;
        if (DecodePayload(reply, static_cast<size_t>(len), answer, error)) best = answer.best;
        delete[] reply;
        if (!path.empty() && back - lastWrite >= std::chrono::seconds(1)) {
            Write(path, histogram);
            lastWrite = back;
        }
        if (sleepUs > 0) usleep(static_cast<useconds_t>(sleepUs));
    }
    if (!path.empty()) Write(path, histogram);
    return 0;
}
