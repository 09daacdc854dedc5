#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "coordinator/Console.h"
#include "output/ShownText.h"

using coordinator::Console;

namespace {

// The two streams of a console, read back as text.
class Streams {
public:
    Streams() : out_(std::tmpfile()), err_(std::tmpfile()) {}
    ~Streams() {
        std::fclose(out_);
        std::fclose(err_);
    }
    std::FILE* out() { return out_; }
    std::FILE* err() { return err_; }
    std::string Out() { return Read(out_); }
    std::string Err() { return Read(err_); }

private:
    static std::string Read(std::FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string text;
        for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
        return text;
    }
    std::FILE* out_;
    std::FILE* err_;
};

TEST(Console, EachLevelShowsItsShare) {
    struct Case {
        Console::Level level;
        std::string out;
    };
    const Case cases[] = {
        {Console::Level::Quiet, "summary\n"},
        {Console::Level::Normal, "line\nstatus\nsummary\n"},
        {Console::Level::Verbose, "line\ndetail\nstatus\nsummary\n"},
    };
    for (const Case& c : cases) {
        Streams s;
        Console console(c.level, /*terminal=*/false, s.out(), s.err());
        console.Line("line");
        console.Detail("detail");
        console.Error("error");
        console.Status("status");
        console.Summary("summary");
        EXPECT_EQ(s.Out(), c.out) << static_cast<int>(c.level);
        EXPECT_EQ(s.Err(), "error\n") << "errors always show";
    }
}

TEST(Console, OnATerminalLinesGoAboveTheStatusLine) {
    Streams s;
    Console console(Console::Level::Normal, /*terminal=*/true, s.out(), s.err());
    console.Status("1 s");
    console.Status("2 s");
    console.Line("new best");
    console.Summary("done");
    EXPECT_EQ(s.Out(), "\r\033[K1 s\r\033[K2 s\r\033[Knew best\n2 s\r\033[Kdone\n");
}

TEST(Console, WxLogIsRoutedByLevel) {
    Streams s;
    Console console(Console::Level::Normal, false, s.out(), s.err());
    coordinator::ConsoleLog* target = new coordinator::ConsoleLog(console);
    wxLog* previous = wxLog::SetActiveTarget(target);
    wxLog::SetVerbose(true);
    wxLogMessage("told");
    wxLogVerbose("hidden");
    wxLogWarning("careful");
    wxLogError("broken");
    wxLog::SetActiveTarget(previous);
    delete target;
    EXPECT_EQ(s.Out(), "told\n");
    EXPECT_EQ(s.Err(), "tabu48: warning: careful\ntabu48: broken\n");
}

// Text from outside reaches the terminal escaped, however it came: a line, a status, a summary
// of several lines, or a warning through wxLog. An ESC byte must not reach the terminal, nor a
// byte that is no UTF-8; a host name in Latin-1 is shown, never "(null)".
TEST(Console, OutsideTextIsShownEscapedOnEveryWay) {
    coordinator::KeepBytesThroughWx();
    Streams s;
    Console console(Console::Level::Normal, /*terminal=*/true, s.out(), s.err());
    const std::string name = "gr\xE9\x1B[2J48";
    console.Status("solving " + name);
    console.Line("read " + name);
    console.Error("tabu48: " + name + ":3: bad");
    coordinator::ConsoleLog* target = new coordinator::ConsoleLog(console);
    wxLog* previous = wxLog::SetActiveTarget(target);
    wxLogWarning("host %s: cannot join", std::string("h\xF4te\x07"));
    wxLog::SetActiveTarget(previous);
    delete target;
    console.Summary("tabu48: " + name + "\n  results in o \xE4 \xE2\x98\x83\n");
    const std::string shown = "gr\\xE9\\x1B[2J48";
    // The status line is taken down and put back around each line on standard error.
    const std::string status = "solving " + shown;
    EXPECT_EQ(s.Out(), "\r\033[K" + status + "\r\033[Kread " + shown + "\n" + status + "\r\033[K" +
                           status + "\r\033[K" + status + "\r\033[Ktabu48: " + shown +
                           "\n  results in o \\xE4 \xE2\x98\x83\n");
    EXPECT_EQ(s.Err(),
              "tabu48: " + shown + ":3: bad\ntabu48: warning: host h\\xF4te\\x07: cannot join\n");
}

// Standard output on a full disk: what it could not take is lost, the summary too, and the
// console keeps why, for the run to say and to end incomplete. The quiet level prints only the
// summary, which is then the first write to fail.
TEST(Console, AFailedWriteToStandardOutputIsKeptWithItsReason) {
    for (const Console::Level level : {Console::Level::Quiet, Console::Level::Normal}) {
        for (const bool terminal : {false, true}) {
            Streams s;
            std::FILE* full = std::fopen("/dev/full", "w");
            ASSERT_NE(full, nullptr);
            Console console(level, terminal, full, s.err());
            console.Error("an error goes to its own stream");
            EXPECT_EQ(console.OutFailure(), "");
            console.Line("line");
            console.Status("status");
            console.Summary("summary");
            EXPECT_EQ(console.OutFailure(), "No space left on device")
                << static_cast<int>(level) << terminal;
            std::fclose(full);
            EXPECT_EQ(s.Err(), "an error goes to its own stream\n");
        }
    }
    Streams s;
    Console console(Console::Level::Normal, false, s.out(), s.err());
    console.Line("line");
    console.Summary("summary");
    EXPECT_EQ(console.OutFailure(), "") << "every write went through";
}

}  // namespace
