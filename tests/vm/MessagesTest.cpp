/*
 * Checks that ClassifyMessage judges a message by its tag and its sender together. Report, exit,
 * host and probe tags count from one sort of sender only and become Other from the wrong sort,
 * while output is accepted from both.
 */
#include <gtest/gtest.h>

#include "vm/Messages.h"
#include "vm/Probe.h"

using coordinator::ClassifyMessage;
using Kind = coordinator::Message::Kind;

namespace {

constexpr int kTask = 0x40002;
// The literal has its top bit set and does not fit a signed int, hence the cast. The value is
// negative, unlike kTask, and FromDaemon must tell the two apart.
constexpr int kDaemon = static_cast<int>(0x80040000u);

TEST(Messages, KindByTagAndSender) {
    struct Case {
        int tag;
        int source;
        Kind kind;
        const char* what;
    };
    const Case cases[] = {
        {coordinator::kReportTag, kTask, Kind::Report, "a worker's report"},
        {coordinator::kReportTag, kDaemon, Kind::Other, "a daemon does not report"},
        {coordinator::kExitTag, kDaemon, Kind::ExitNotice, "the daemon's exit notice"},
        {coordinator::kExitTag, kTask, Kind::Other, "a task cannot fake an exit notice"},
        {coordinator::kHostTag, kDaemon, Kind::HostDeleted, "the daemon's host notice"},
        {coordinator::kHostTag, kTask, Kind::Other, "a task cannot fake a host notice"},
        {coordinator::kProbeTag, kTask, Kind::Probe, "a probe's answer"},
        {coordinator::kProbeTag, kDaemon, Kind::Other, "a daemon is no probe"},
        {coordinator::kOutputTag, kDaemon, Kind::Output, "output forwarded by the daemon"},
        {coordinator::kOutputTag, kTask, Kind::Output, "output from a task"},
        {99, kTask, Kind::Other, "a tag of nobody's"},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyMessage(c.tag, c.source), c.kind) << c.what;
    EXPECT_TRUE(coordinator::FromDaemon(kDaemon));
    EXPECT_FALSE(coordinator::FromDaemon(kTask));
}

}  // namespace
