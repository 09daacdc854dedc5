/*
 * Checks when lines reach the file and how a failure is reported. Write may hold lines back, Flush
 * pushes them out, and Close tells whether the log was written without loss. /dev/full opens
 * normally but refuses data for lack of space, so it plays the full disk.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/LineLog.h"
#include "tests/common/Fixtures.h"

using coordinator::LineLog;
using coordinator_test::TempFolder;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(LineLog, AFlushedLineIsInTheFileWhileItIsStillOpen) {
    TempFolder dir;
    const std::string path = dir / "workers.log";
    LineLog log;
    ASSERT_TRUE(log.Open(path)) << log.Error();
    log.Write("first");
    log.Write("second");
    log.Flush();
    // What a reader, or whoever finds the file after the program was killed, sees.
    EXPECT_EQ(coordinator_test::ReadText(path), "first\nsecond\n");
    EXPECT_TRUE(log.Close());
    EXPECT_FALSE(log.Failed());
}

TEST(LineLog, ALostLineIsSaidWithThePathAndTheReason) {
    TempFolder dir;
    struct Case {
        const char* what;
        std::string path;
        bool opens;
        const char* reason;
    };
    const Case cases[] = {
        // A full disk takes the buffered lines and fails at the flush.
        {"full disk", "/dev/full", true, "No space left on device"},
        {"no folder", dir / "missing/workers.log", false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        LineLog log;
        EXPECT_EQ(log.Open(c.path), c.opens) << c.what;
        // Writing after a failed Open must do no harm; the loss still shows in Close, Failed and
        // Error.
        log.Write("a line");
        EXPECT_FALSE(log.Close()) << c.what;
        EXPECT_TRUE(log.Failed()) << c.what;
        // rfind starting at 0 can match only at the very beginning, so this checks the prefix.
        EXPECT_EQ(log.Error().rfind(c.path + ": cannot write: ", 0), 0u) << log.Error();
        EXPECT_TRUE(Has(log.Error(), c.reason)) << log.Error();
        EXPECT_FALSE(Has(log.Error(), "\n")) << c.what;
    }
}

TEST(LineLog, TheFirstFailureIsTheOneKept) {
    LineLog log;
    ASSERT_TRUE(log.Open("/dev/full"));
    log.Write("a line");
    log.Flush();
    // A copy, so later failures cannot alter it; were it empty, the final comparison would prove
    // nothing.
    const std::string first = log.Error();
    ASSERT_FALSE(first.empty());
    for (int i = 0; i < 3; ++i) {
        log.Write("more");
        log.Flush();
    }
    EXPECT_FALSE(log.Close());
    EXPECT_EQ(log.Error(), first);
}

}  // namespace
