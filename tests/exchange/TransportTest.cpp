/*
 * Checks wxPVM against a running PVM daemon: sending and receiving, refusing messages whose length
 * is wrong, and ending a wait when a watched task exits. Each test joins PVM in SetUp and leaves
 * in TearDown, and mostly sends to its own task id, so a message waits in its own queue until
 * received. Direct pvm_ calls build or take apart messages where wxPVM's own pair could hide a
 * mistake they share. Short shell commands serve as the tasks that end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>

#include "exchange/wxPVM.h"
#include "tests/pvm/PrivateDaemon.h"

namespace {

using Clock = std::chrono::steady_clock;

// wxPVM against a private daemon; this process sends to itself where one
// task is enough.
class TransportTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without a
    // valid task id.
    void SetUp() override {
        ASSERT_TRUE(daemon.ok()) << daemon.error();
        me = daemon.join();
        ASSERT_GT(me, 0);
    }
    // Comes before the fixture's members are destroyed, so this process leaves PVM while the
    // daemon object still exists.
    void TearDown() override { wxPVM::Exit(); }

    // A task that ends after the given shell command.
    int SpawnShell(const char* command) {
        // The argument list must end with a null pointer. The casts are there because PVM's C
        // interface takes non-const strings.
        char* args[] = {const_cast<char*>("-c"), const_cast<char*>(command), nullptr};
        int tid = 0;
        // The result is the number of tasks started, so anything but 1 means there is no usable
        // task id.
        if (pvm_spawn(const_cast<char*>("/bin/sh"), args, PvmTaskDefault, const_cast<char*>(""), 1,
                      &tid) != 1)
            return -1;
        return tid;
    }

    // Waits for what PVM tells to come true; false after a minute.
    template <typename Condition>
    static bool WaitFor(Condition done) {
        // A steady clock keeps the limit at a minute even if the system time is changed. The
        // condition is tried before the limit is looked at, and again every 10 ms or so.
        const auto giveUp = Clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (Clock::now() > giveUp) return false;
            usleep(10000);
        }
        return true;
    }
    // The daemon holds the task no more.
    static bool Ended(int tid) { return pvm_pstat(tid) == PvmNoTask; }

    // A message packed by hand: a length field, then the bytes actually sent.
    void SendRaw(int claimed, const std::string& bytes, int tag) {
        // Starts a new send buffer, so nothing packed earlier goes along. The two lengths are
        // independent: claiming 5 with "abcd" gives a message one byte short.
        pvm_initsend(PvmDataDefault);
        pvm_pkint(&claimed, 1, 1);
        pvm_pkbyte(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), 1);
        pvm_send(me, tag);
    }

    // The framework builds a new fixture for each test, so messages and tasks of one test do not
    // meet the next.
    PrivateDaemon daemon;
    int me = 0;
};

// Takes the length explicitly, so zero bytes do not end the string.
std::string Payload(const char* buf, int len) { return std::string(buf, len); }

}  // namespace

TEST_F(TransportTest, AMessageCarriesItsBytesTagAndSender) {
    const struct {
        std::string bytes;
        int tag;
    } cases[] = {{"", 0},
                 {"x", 0},
                 {"abc", 7},
                 {"four", 1},
                 {"fives", 2},
                 {std::string(1000, 'q'), 0},
                 {std::string("\0\1\2", 3), 65535}};
    for (const auto& c : cases) {
        ASSERT_EQ(wxPVM::Send(const_cast<char*>(c.bytes.data()), static_cast<int>(c.bytes.size()),
                              me, c.tag),
                  0);
        char* buf = nullptr;
        // On the way in, tid names the sender to wait for and a tag of -1 accepts any tag; on
        // return both describe the message received.
        int len = -1, tid = me, tag = -1;
        ASSERT_EQ(wxPVM::Recv(buf, len, tid, tag), 0) << c.bytes.size() << " bytes";
        // Holds for the empty message too: success yields an array, even with length 0.
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(Payload(buf, len), c.bytes);
        EXPECT_EQ(tid, me);
        EXPECT_EQ(tag, c.tag);
        // The array belongs to the caller after a successful receive.
        delete[] buf;
    }
}

TEST_F(TransportTest, TheMessageIsALengthThenTheBytes) {
    char bytes[] = "payload";
    ASSERT_EQ(wxPVM::Send(bytes, 7, me, 0), 0);
    // Receives through PVM itself, so the layout is checked without the code that normally reads
    // it.
    ASSERT_GT(pvm_recv(me, 0), 0);
    int len = 0;
    char back[8] = {};
    ASSERT_GE(pvm_upkint(&len, 1, 1), 0);
    EXPECT_EQ(len, 7);
    ASSERT_GE(pvm_upkbyte(back, 7, 1), 0);
    EXPECT_EQ(std::string(back, 7), "payload");
    // The seven bytes are used up, so asking for an eighth must fail.
    EXPECT_LT(pvm_upkbyte(back, 1, 1), 0) << "nothing follows the bytes";
}

TEST_F(TransportTest, ALengthTheMessageCannotBackIsRefusedBeforeAllocating) {
    const struct {
        const char* what;
        int claimed;
        std::string sent;
        int status;
    } cases[] = {
        {"negative length", -1, "", wxPVM::BadMsg},
        {"negative length with bytes", -4, "abcd", wxPVM::BadMsg},
        {"one byte claimed, none sent", 1, "", wxPVM::BadMsg},
        {"five claimed, four sent", 5, "abcd", wxPVM::BadMsg},
        {"nine claimed, eight sent", 9, "abcdefgh", wxPVM::BadMsg},
        {"two gigabytes claimed", INT_MAX, "abc", wxPVM::BadMsg},
    };
    for (const auto& c : cases) {
        SendRaw(c.claimed, c.sent, 4);
        char sentinel = 's';
        // Points at a local variable, so an assignment to buf is noticed, and nothing may free it
        // either.
        char* buf = &sentinel;
        int len = 12345, tid = me, tag = -1;
        EXPECT_EQ(wxPVM::Recv(buf, len, tid, tag), c.status) << c.what;
        EXPECT_EQ(buf, &sentinel) << c.what << ": buf untouched";
        EXPECT_EQ(len, 12345) << c.what << ": len untouched";
    }
    char good[] = "ok";
    ASSERT_EQ(wxPVM::Send(good, 2, me, 0), 0);
    char* buf = nullptr;
    int len = 0, tid = me, tag = -1;
    // A tag of -1 would match a leftover message with tag 4 first. Getting "ok" therefore also
    // shows that the refused messages were taken off the queue.
    ASSERT_EQ(wxPVM::Recv(buf, len, tid, tag), 0) << "a refusal leaves the next message alone";
    EXPECT_EQ(Payload(buf, len), "ok");
    delete[] buf;
}

TEST_F(TransportTest, AMessageWithoutALengthFails) {
    pvm_initsend(PvmDataDefault);
    // The message has no content, so already unpacking the length fails. The test asks for a
    // negative status without naming which.
    pvm_send(me, 3);
    char* buf = nullptr;
    int len = 0, tid = me, tag = -1;
    EXPECT_LT(wxPVM::Recv(buf, len, tid, tag), 0);
    EXPECT_EQ(buf, nullptr);
}

TEST_F(TransportTest, SendingToNoTaskFailsAndSendsNothing) {
    char bytes[] = "abc";
    EXPECT_LT(wxPVM::Send(bytes, 3, wxPVM::NoParent, 0), 0);
    EXPECT_LT(wxPVM::Send(bytes, 3, 0, 0), 0);
    // With -1 for both sender and tag the probe matches any message, and 0 means that none is
    // queued.
    EXPECT_EQ(pvm_probe(-1, -1), 0);
}

// This process joined PVM by itself and was not spawned by another task.
TEST_F(TransportTest, ATaskNotSpawnedHasNoParent) { EXPECT_EQ(wxPVM::Parent(), wxPVM::NoParent); }

TEST_F(TransportTest, AWatchedTaskThatEndsEndsTheWaitForIt) {
    const int sleeper = SpawnShell("sleep 1");
    ASSERT_GT(sleeper, 0);
    // Must come before the receive: the shell sends nothing, so the notice of its exit is what
    // ends the wait. The one-second sleep lets the wait begin while the task is still alive.
    ASSERT_EQ(wxPVM::Watch(sleeper), 0);
    char* buf = nullptr;
    int len = 0, tid = sleeper, tag = -1;
    EXPECT_EQ(wxPVM::Recv(buf, len, tid, tag), wxPVM::NoTask);
    EXPECT_TRUE(Ended(sleeper)) << "not before it ended";
    EXPECT_EQ(buf, nullptr);
}

TEST_F(TransportTest, WatchingATaskAlreadyGoneEndsTheWaitAtOnce) {
    const int gone = SpawnShell("exit 0");
    ASSERT_GT(gone, 0);
    // Makes sure the daemon has dropped the task before it is watched, so the notice is requested
    // for a task that no longer exists.
    ASSERT_TRUE(WaitFor([&] { return Ended(gone); }));
    ASSERT_EQ(wxPVM::Watch(gone), 0);
    char* buf = nullptr;
    int len = 0, tid = gone, tag = -1;
    EXPECT_EQ(wxPVM::Recv(buf, len, tid, tag), wxPVM::NoTask);
}

TEST_F(TransportTest, MessagesFromOtherTasksStayQueued) {
    // This task's own message is no message from the watched one: the wait
    // for the watched task ends with its exit, and the message is still there.
    const int gone = SpawnShell("exit 0");
    ASSERT_GT(gone, 0);
    char mine[] = "mine";
    ASSERT_EQ(wxPVM::Send(mine, 4, me, 6), 0);
    ASSERT_EQ(wxPVM::Watch(gone), 0);
    char* buf = nullptr;
    int len = 0, tid = gone, tag = -1;
    EXPECT_EQ(wxPVM::Recv(buf, len, tid, tag), wxPVM::NoTask);
    // Both are set again because they are inputs as well: the wait now turns to this task's own
    // messages, with any tag.
    tid = me;
    tag = -1;
    ASSERT_EQ(wxPVM::Recv(buf, len, tid, tag), 0);
    EXPECT_EQ(Payload(buf, len), "mine");
    EXPECT_EQ(tag, 6);
    delete[] buf;
}

TEST_F(TransportTest, ALateNoticeAboutAnEarlierTaskIsNotTakenForTheWatchedOne) {
    const int first = SpawnShell("exit 0");
    ASSERT_GT(first, 0);
    ASSERT_EQ(wxPVM::Watch(first), 0);
    // Its notice is queued: a message from a daemon waits.
    ASSERT_TRUE(WaitFor([] {
        int bytes = 0, tag = 0, source = 0;
        const int buffer = pvm_probe(-1, -1);
        return buffer > 0 && pvm_bufinfo(buffer, &bytes, &tag, &source) == 0 && source < 0;
    }));
    // Still running when the receive starts. Mistaking the first notice for its own would return
    // NoTask about a second too early, and the check that the task has ended would fail.
    const int second = SpawnShell("sleep 1");
    ASSERT_GT(second, 0);
    ASSERT_EQ(wxPVM::Watch(second), 0);
    char* buf = nullptr;
    int len = 0, tid = second, tag = -1;
    EXPECT_EQ(wxPVM::Recv(buf, len, tid, tag), wxPVM::NoTask);
    EXPECT_TRUE(Ended(second)) << "the first task's notice was taken for the second's";
}

TEST_F(TransportTest, StreamsTravelThroughTheDaemon) {
    // Built without a transport function, the streams go through PVM itself.
    wxPVM::OutStream out;
    wxPVM::InStream in;
    out.Write("abc", 3);
    out.Write("defgh", 5);
    int tid = me, tag = 0;
    ASSERT_EQ(out.flush(tid, tag), 0);
    // Nothing was written since the first flush, so this queues a second message, an empty one.
    ASSERT_EQ(out.flush(tid, tag), 0);
    tag = -1;
    ASSERT_EQ(in.fill(tid, tag), 0);
    EXPECT_EQ(Payload(in.data(), in.size()), "abcdefgh");
    char back[8];
    in.Read(back, 2);
    // The first fill stored the received tag here, so it is set back to accept any. Six bytes of
    // that message are still unread, and the next fill must drop them.
    tag = -1;
    ASSERT_EQ(in.fill(tid, tag), 0);
    EXPECT_EQ(in.size(), 0) << "flush of nothing sends length 0";
    in.Read(back, 1);
    EXPECT_EQ(in.LastRead(), 0u);
}
