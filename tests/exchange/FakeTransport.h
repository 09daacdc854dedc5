#pragma once

// A stand-in for wxPVM::Send and wxPVM::Recv, for the streams without a
// daemon: sent messages are recorded, received ones are taken from a queue.

#include <deque>
#include <string>
#include <vector>

struct FakeTransport {
    struct Message {
        std::string bytes;
        int tid;
        int tag;
    };

    static inline std::vector<Message> sent;
    static inline int sendStatus = 0;
    static inline std::deque<Message> inbox;
    // The status of a receive with an empty inbox.
    static inline int emptyStatus = -14;

    static void Reset() {
        sent.clear();
        sendStatus = 0;
        inbox.clear();
        emptyStatus = -14;
    }

    static int Send(void* buf, int len, int tid, int tag) {
        sent.push_back({std::string(static_cast<const char*>(buf), len), tid, tag});
        return sendStatus;
    }

    // A failed receive behaves as the bare library lets it: it may leave a
    // half-filled new array behind and a length that belongs to nothing.
    static int Recv(char*& buf, int& len, int& tid, int& tag) {
        if (inbox.empty()) {
            buf = new char[3]{'x', 'y', 'z'};
            len = 99;
            return emptyStatus;
        }
        const Message m = inbox.front();
        inbox.pop_front();
        buf = new char[m.bytes.size()];
        m.bytes.copy(buf, m.bytes.size());
        len = static_cast<int>(m.bytes.size());
        tid = m.tid;
        tag = m.tag;
        return 0;
    }
};
