#include "exchange/wxPVM.h"

#include <fcntl.h>
#include <pvm3.h>
#include <unistd.h>

#include <cstdio>

#include "exchange/PvmErrors.h"

static_assert(wxPVM::BadMsg == PvmBadMsg, "wxPVM::BadMsg is PVM's code");
static_assert(wxPVM::NoParent == PvmNoParent, "wxPVM::NoParent is PVM's code");
static_assert(wxPVM::NoTask == PvmNoTask, "wxPVM::NoTask is PVM's code");

namespace {

// Tag of the daemon's notice that the watched task ended. Only a daemon's
// message with this tag counts as the notice, so a task that happens to use
// the same tag is never mistaken for it.
constexpr int kTaskExitTag = 0x7A4B0001;

// The task Watch asked about; 0 is no task id.
int watched = 0;

// Set once the library said that no daemon answers: there is then nothing to
// leave, and asking again only repeats the library's complaint.
bool unreachable = false;

int Note(int status) {
    if (status == PvmSysErr) unreachable = true;
    return status;
}

// Daemons' task ids have the top bit set; tasks' never do.
bool FromDaemon(int tid) { return (static_cast<unsigned>(tid) & 0x80000000u) != 0; }

// Callers report PVM's failures themselves, in their own words: the library
// must not print its own line as well. Messages to other tasks go over direct
// task-to-task routes rather than through the daemons: a worker's report is
// on the search's critical path.
//
// A report or reply goes in one fragment rather than three: every fragment
// costs each side a wait, a read and a write.
constexpr int kFragment = 64 * 1024;

void QuietLibrary() {
    static bool done = false;
    if (done) return;
    done = true;
    pvm_setopt(PvmAutoErr, 0);
    pvm_setopt(PvmRoute, PvmRouteDirect);
    pvm_setopt(PvmFragSize, kFragment);
}

// The receive's matching rule while a watched task is waited for: what the
// default rule takes, and also the daemon's notice that the task ended.
int MatchMessageOrNotice(int mid, int tid, int tag) {
    pvmminfo info;
    if (pvm_getminfo(mid, &info) < 0) return 0;
    if ((tid == -1 || tid == info.src) && (tag == -1 || tag == info.tag) &&
        info.ctx == pvm_getcontext())
        return 1;
    return info.tag == kTaskExitTag && FromDaemon(info.src) ? 1 : 0;
}

typedef int (*Matcher)(int, int, int);

// Puts a matching rule in place for one receive and the previous one back.
// pvm3.h declares pvm_recvf's result with the wrong parameters, hence the
// casts through the generic function pointer type.
class MatcherScope {
public:
    explicit MatcherScope(Matcher m)
        : old(reinterpret_cast<Matcher>(reinterpret_cast<void (*)()>(pvm_recvf(m)))) {}
    ~MatcherScope() { pvm_recvf(old); }
    MatcherScope(const MatcherScope&) = delete;
    MatcherScope& operator=(const MatcherScope&) = delete;

private:
    Matcher old;
};

// Receives the next message from tid with tag into the active buffer; while
// tid is watched, the notice of its end makes this return NoTask instead.
int Wait(int tid, int tag) {
    if (tid <= 0 || tid != watched) return pvm_recv(tid, tag);
    MatcherScope scope(&MatchMessageOrNotice);
    for (;;) {
        const int b = pvm_recv(tid, tag);
        if (b < 0) return b;
        int bytes = 0, mtag = 0, src = 0;
        if (pvm_bufinfo(b, &bytes, &mtag, &src) < 0 || mtag != kTaskExitTag || !FromDaemon(src))
            return b;
        int ended = 0;
        pvm_upkint(&ended, 1, 1);
        pvm_freebuf(b);
        if (ended == tid) return wxPVM::NoTask;
        // A late notice about a task watched earlier: nothing to do with tid.
    }
}

}  // namespace

int wxPVM::Send(void* buf, int len, int tid, int tag) {
    QuietLibrary();
    int cc = pvm_initsend(PvmDataDefault);
    if (cc < 0) return cc;
    if ((cc = pvm_pkint(&len, 1, 1)) < 0) return cc;
    if ((cc = pvm_pkbyte(static_cast<char*>(buf), len, 1)) < 0) return cc;
    if ((cc = pvm_send(tid, tag)) < 0) return Note(cc);
    return 0;
}

int wxPVM::Recv(char*& buf, int& len, int& tid, int& tag) {
    QuietLibrary();
    const int b = Wait(tid, tag);
    if (b < 0) return Note(b);
    int bytes = 0, mtag = 0, src = 0;
    int cc = pvm_bufinfo(b, &bytes, &mtag, &src);
    if (cc < 0) return cc;
    tid = src;
    tag = mtag;
    int claimed = 0;
    if ((cc = pvm_upkint(&claimed, 1, 1)) < 0) return cc;
    // The length field is the peer's word; the bytes that came are the
    // message's. Nothing is allocated on a claim the message cannot back.
    if (claimed < 0 || claimed > bytes - 4) return BadMsg;
    char* payload = new char[claimed];
    if ((cc = pvm_upkbyte(payload, claimed, 1)) < 0) {
        delete[] payload;
        return cc;
    }
    buf = payload;
    len = claimed;
    return 0;
}

int wxPVM::Parent() {
    QuietLibrary();
    // The first call contacts the daemon. When none answers, the library explains it in three
    // lines of its own on standard error whatever PvmAutoErr says; the caller says it in one.
    static bool contacted = false;
    if (contacted) return Note(pvm_parent());
    contacted = true;
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
    const int status = pvm_parent();
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    return Note(status);
}

int wxPVM::Exit() {
    QuietLibrary();
    watched = 0;
    if (unreachable) return PvmSysErr;
    return pvm_exit();
}

int wxPVM::Watch(int tid) {
    QuietLibrary();
    if (tid == watched) return 0;
    const int cc = pvm_notify(PvmTaskExit, kTaskExitTag, 1, &tid);
    if (cc < 0) return Note(cc);
    watched = tid;
    return 0;
}

wxString wxPVM::ErrorText(int status) { return PvmErrorText(status); }

wxPVM::OutStream::OutStream(SendFunction send) : stream(new wxMemoryOutputStream), send(send) {}

wxPVM::OutStream::~OutStream() { delete stream; }

size_t wxPVM::OutStream::OnSysWrite(const void* p, size_t n) {
    stream->Write(p, n);
    return stream->LastWrite();
}

int wxPVM::OutStream::flush(int& tid, int& tag) {
    const size_t size = stream->GetSize();
    char* bytes = new char[size];
    stream->CopyTo(bytes, size);
    const int status = send(bytes, static_cast<int>(size), tid, tag);
    delete[] bytes;
    delete stream;
    stream = new wxMemoryOutputStream;
    return status;
}

wxPVM::InStream::InStream(RecvFunction recv) : stream(nullptr), buf(nullptr), len(0), recv(recv) {}

wxPVM::InStream::~InStream() { discard(); }

void wxPVM::InStream::discard() {
    delete stream;
    stream = nullptr;
    delete[] buf;
    buf = nullptr;
    len = 0;
}

int wxPVM::InStream::fill(int& tid, int& tag) {
    discard();
    const int status = recv(buf, len, tid, tag);
    if (status < 0) {
        // Whatever a failed receive left behind was not received whole: offer
        // none of it, and release an array it may have handed over.
        delete[] buf;
        buf = nullptr;
        len = 0;
        return status;
    }
    stream = new wxMemoryInputStream(buf, len);
    return status;
}

size_t wxPVM::InStream::OnSysRead(void* p, size_t n) {
    if (stream == nullptr) return 0;
    stream->Read(p, n);
    return stream->LastRead();
}
