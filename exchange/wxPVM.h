#pragma once

#include <wx/mstream.h>
#include <wx/stream.h>
#include <wx/string.h>

// The worker's thin layer over PVM 3: one block of bytes travels as one
// message (an int length, then the bytes). In exchange/ only wxPVM.cpp and
// PvmErrors.cpp see pvm3.h. Every operation returns 0 (or a non-negative value) on success,
// PVM's negative error code on failure.
class wxPVM {
public:
    // PVM's own codes (checked against pvm3.h), for callers that must tell
    // failures apart without seeing the library.
    static constexpr int BadMsg = -12;    // PvmBadMsg: Recv refused a message
    static constexpr int NoParent = -23;  // PvmNoParent
    static constexpr int NoTask = -31;    // PvmNoTask: the task waited for has ended

    static int Send(void* buf, int len, int tid, int tag);
    // Waits for one message from tid with tag (-1 matches any) and hands over
    // its payload in a new array the caller releases with delete[]; tid and
    // tag come back as the actual sender and tag. A message whose length field
    // is negative or larger than the bytes it carries is refused with BadMsg
    // before anything is allocated. When tid is the task being watched (Watch)
    // and it ends before its message comes, Recv returns NoTask instead of
    // waiting for ever. On failure buf and len are left as they were.
    static int Recv(char*& buf, int& len, int& tid, int& tag);
    static int Parent();
    static int Exit();
    // Asks the daemon to tell this task when tid ends (at once if it already
    // has), so that a Recv from tid cannot outlive it. Only the latest task
    // asked about is watched; asking again about it is free.
    static int Watch(int tid);

    // One line saying what a negative status means.
    static wxString ErrorText(int status);

    // How the streams move a message; Send and Recv unless a test gives others.
    typedef int (*SendFunction)(void* buf, int len, int tid, int tag);
    typedef int (*RecvFunction)(char*& buf, int& len, int& tid, int& tag);

    // Collects what is written and sends it as one message on flush.
    class OutStream : public wxOutputStream {
    public:
        explicit OutStream(SendFunction send = &wxPVM::Send);
        ~OutStream() override;
        // Sends everything written so far to tid with tag, then starts an
        // empty buffer (also when the send failed). Returns Send's status.
        int flush(int& tid, int& tag);

    protected:
        size_t OnSysWrite(const void* p, size_t n) override;

    private:
        wxMemoryOutputStream* stream;  // owned; the bytes since the last flush
        SendFunction send;
    };

    // Serves the bytes of one received message; fill receives the next.
    class InStream : public wxInputStream {
    public:
        explicit InStream(RecvFunction recv = &wxPVM::Recv);
        ~InStream() override;
        // Discards the previous message and receives the next one. Returns
        // Recv's status; after a failure the stream offers no bytes.
        int fill(int& tid, int& tag);
        // The received payload, for checking before it is read; null and 0
        // before the first fill and after a failed one.
        const char* data() const { return buf; }
        int size() const { return len; }

    protected:
        // Passes on the short count at the end of the payload and sets no
        // error or end-of-stream state of its own.
        size_t OnSysRead(void* p, size_t n) override;

    private:
        void discard();

        wxMemoryInputStream* stream;  // owned; reads buf in place, null without a message
        char* buf;                    // owned; the last payload
        int len;                      // its length in bytes
        RecvFunction recv;
    };
};
