#pragma once

#include <wx/mstream.h>
#include <wx/stream.h>

// The worker's thin layer over PVM 3: one block of bytes travels as one
// message (an int length, then the bytes). The only file that sees pvm3.h is
// wxPVM.cpp. Every operation returns 0 (or a non-negative value) on success,
// PVM's negative error code on failure.
class wxPVM {
public:
    static int Send(void* buf, int len, int tid, int tag);
    // Waits for one message from tid with tag (-1 matches any) and hands over
    // its payload in a new array the caller releases with delete[]; tid and
    // tag come back as the actual sender and tag.
    static int Recv(char*& buf, int& len, int& tid, int& tag);
    static int Parent();
    static int Exit();

    // Collects what is written and sends it as one message on flush.
    class OutStream : public wxOutputStream {
    public:
        OutStream();
        ~OutStream() override;
        // Sends everything written so far to tid with tag, then starts an
        // empty buffer (also when the send failed). Returns Send's status.
        int flush(int& tid, int& tag);

    protected:
        size_t OnSysWrite(const void* p, size_t n) override;

    private:
        wxMemoryOutputStream* stream;  // owned; the bytes since the last flush
    };

    // Serves the bytes of one received message; fill receives the next.
    class InStream : public wxInputStream {
    public:
        InStream();
        ~InStream() override;
        // Discards the previous message and receives the next one. Returns
        // Recv's status; after a failure the stream offers no bytes.
        int fill(int& tid, int& tag);
        // The received payload, for checking before it is read.
        const char* data() const { return buf; }
        int size() const { return len; }

    protected:
        size_t OnSysRead(void* p, size_t n) override;

    private:
        wxMemoryInputStream* stream;  // owned; reads buf in place, null before the first fill
        char* buf;                    // owned; the last payload
        int len;                      // its length in bytes
    };
};
