// Poses as a worker to test the coordinator: its first reports are malformed (bytes that are no
// payload, then a message whose length field claims more bytes than it carries), the rest are
// well formed. It says on its standard output, which the coordinator collects into workers.log,
// what came back, and then keeps reporting until it is killed, or until the coordinator is gone.

#include <pvm3.h>
#include <signal.h>
#include <unistd.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "exchange/Payload.h"
#include "exchange/wxPVM.h"

namespace {

int parent = 0;

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Waits for the coordinator's answer; false when none came or it is not a payload.
bool Answer(Payload& reply) {
    char* bytes = nullptr;
    int len = 0, tid = parent, tag = -1;
    if (wxPVM::Recv(bytes, len, tid, tag) != 0) return false;
    wxString error;
    const bool ok = tid == parent && DecodePayload(bytes, static_cast<size_t>(len), reply, error);
    delete[] bytes;
    return ok;
}

}  // namespace

int main() {
    // Stubborn: ignores the coordinator's request to end, as a hung worker would.
    if (std::getenv("TABU48_FAKE_STUBBORN") != nullptr) signal(SIGTERM, SIG_IGN);
    wxInitializer wx;
    parent = wxPVM::Parent();
    if (parent < 0) return 1;
    wxPVM::Watch(parent);

    Payload reply;
    char junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'y', 'l', 'o', 'a', 'd'};
    wxPVM::Send(junk, sizeof junk, parent, 0);
    Say(Answer(reply) ? "junk report answered with a payload" : "junk report not answered");

    // One length, fewer bytes than it claims.
    int claimed = 1000;
    pvm_initsend(PvmDataDefault);
    pvm_pkint(&claimed, 1, 1);
    pvm_pkbyte(junk, 4, 1);
    pvm_send(parent, 0);
    Say(Answer(reply) ? "lying report answered with a payload" : "lying report not answered");

    // Well-formed reports: the best it was sent, and its reverse as a candidate.
    for (long n = 0;; ++n) {
        Payload report;
        report.capacity = 4;
        report.best = reply.best;
        Payload::Candidate candidate;
        for (size_t i = reply.best.GetCount(); i-- > 0;) candidate.tour.Add(reply.best[i]);
        candidate.tabuLen = 3;
        candidate.tabu.push_back(reply.best);
        report.candidates.push_back(candidate);
        wxMemoryOutputStream out;
        EncodePayload(report, out);
        std::vector<char> bytes(out.GetSize());
        out.CopyTo(bytes.data(), bytes.size());
        wxPVM::Send(bytes.data(), static_cast<int>(bytes.size()), parent, 0);
        const bool answered = Answer(reply);
        if (n == 0)
            Say(answered ? "good report answered with a payload" : "good report not answered");
        if (!answered) return 1;
        usleep(10000);
    }
}
