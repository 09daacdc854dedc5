/*
 * Checks the reading of a PVM hostfile: text goes through ParseHostFile, which fills a HostFile
 * with hosts, defaults and warnings or fails with a one-line error. Options on a * line build up
 * as defaults and are merged into the hosts listed after it. The later tests use those merged
 * hosts to build the line that adds a host and to choose the name the worker is spawned by.
 * ReadHostFile is tried on real files for the same results and errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/Fixtures.h"
#include "vm/HostFile.h"

using namespace coordinator;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Parses text that is expected to be valid. A failure is recorded without stopping the test, so
// callers that index into hosts or warnings assert the size first.
HostFile Parsed(const std::string& text) {
    HostFile file;
    std::string error;
    EXPECT_TRUE(ParseHostFile(text, "hosts.txt", file, error)) << error;
    return file;
}

TEST(HostFile, ReadsHostsWithTheDefaultsInForceAtTheirLine) {
    const HostFile file = Parsed(
        "# the stand-in cluster\n"
        "\n"
        "   # an indented comment\n"
        "* dx=/usr/lib/pvm3/lib/pvmd ep=/opt/t48\n"
        "alpha\n"
        "beta wd=/scratch ep=/home/me/bin\r\n"
        "* wd=/tmp\n"
        "gamma lo=guest sp=2000\n"
        "&\tdelta ip=delta-fast\n"
        "&epsilon\n");
    ASSERT_EQ(file.hosts.size(), 5u);
    EXPECT_TRUE(file.warnings.empty());

    const HostEntry& alpha = file.hosts[0];
    EXPECT_EQ(alpha.name, "alpha");
    // Comments and blank lines count: three of them and the * line come before alpha.
    EXPECT_EQ(alpha.line, 5);
    EXPECT_FALSE(alpha.deferred);
    EXPECT_EQ(alpha.Option("dx"), "/usr/lib/pvm3/lib/pvmd");
    EXPECT_EQ(alpha.Option("ep"), "/opt/t48");
    EXPECT_EQ(alpha.Option("wd"), "") << "set by a later * line only";

    const HostEntry& beta = file.hosts[1];
    EXPECT_EQ(beta.name, "beta") << "a carriage return is not part of the line";
    EXPECT_EQ(beta.Option("ep"), "/home/me/bin") << "its own option over the default";
    EXPECT_EQ(beta.Option("wd"), "/scratch");

    const HostEntry& gamma = file.hosts[2];
    // The second * line sets wd alone, so ep still comes from the first one, and beta's own ep
    // does not leak into the hosts after it.
    EXPECT_EQ(gamma.Option("ep"), "/opt/t48") << "a second * line keeps what the first set";
    EXPECT_EQ(gamma.Option("wd"), "/tmp");
    EXPECT_EQ(gamma.Option("lo"), "guest");
    EXPECT_EQ(gamma.Option("sp"), "2000");

    // The & may be set apart from the name by a tab, as here, or stand right against it, as for
    // epsilon.
    EXPECT_EQ(file.hosts[3].name, "delta");
    EXPECT_TRUE(file.hosts[3].deferred);
    EXPECT_EQ(file.hosts[3].Option("ip"), "delta-fast");
    EXPECT_EQ(file.hosts[4].name, "epsilon");
    EXPECT_TRUE(file.hosts[4].deferred);

    // These are dx and ep from the first * line and wd from the second; options given on a host's
    // own line are not added.
    ASSERT_EQ(file.defaults.size(), 3u) << "the * options in force for hosts added later";
    EXPECT_EQ(file.path, "hosts.txt");
}

TEST(HostFile, AFileOfCommentsAndDefaultsListsNoHost) {
    const HostFile file = Parsed("# nothing yet\n* ep=/opt/t48\n");
    EXPECT_TRUE(file.hosts.empty());
    ASSERT_EQ(file.defaults.size(), 1u);
    EXPECT_EQ(Parsed("").hosts.size(), 0u);
}

TEST(HostFile, WhatTheDaemonWouldRefuseIsOneLineWithItsPlace) {
    struct Case {
        std::string text;
        std::string says;
    };
    // The sp= cases 0 and 1000001 lie just outside the range at either end. The last two show that
    // a repeated host is found across a comment line, and that a leading & does not make it
    // another host.
    const Case cases[] = {
        {"alpha\nbeta xx=1\n", "hosts.txt:2: unknown option 'xx='"},
        {"alpha ep=\n", "hosts.txt:1: option ep= needs a value"},
        {"alpha sp=0\n", "hosts.txt:1: sp= must be a whole number from 1 to 1000000, not '0'"},
        {"alpha sp=fast\n", "sp= must be a whole number"},
        {"alpha sp=1000001\n", "sp= must be"},
        {"alpha so=maybe\n", "hosts.txt:1: so= must be pw or ms, not 'maybe'"},
        {"alpha # the big one\n",
         "hosts.txt:1: '#' starts a comment only at the beginning of a line"},
        {"alpha ep\n", "hosts.txt:1: 'ep' is not an option of the form name=value"},
        {"alpha =x\n", "'=x' is not an option"},
        {"&\n", "hosts.txt:1: '&' must be followed by a host name"},
        {"ep=/opt alpha\n", "hosts.txt:1: a host name must come first, not 'ep=/opt'"},
        {"* lo=me wd\n", "hosts.txt:1: 'wd' is not an option"},
        {"* xx=1\n", "hosts.txt:1: unknown option 'xx='"},
        {"alpha\n# gap\nalpha wd=/tmp\n",
         "hosts.txt:3: host alpha is listed twice (first on line 1)"},
        {"alpha\n&alpha\n", "host alpha is listed twice"},
    };
    for (const Case& c : cases) {
        HostFile file;
        std::string error;
        EXPECT_FALSE(ParseHostFile(c.text, "hosts.txt", file, error)) << c.text;
        EXPECT_TRUE(Has(error, c.says)) << c.text << "-> " << error;
        // The message has to stay on one line even though the text it complains about holds line
        // breaks.
        EXPECT_FALSE(Has(error, "\n")) << error;
    }
}

TEST(HostFile, LinesThatWillNotDoWhatTheySeemAreWarnedOf) {
    const HostFile file = Parsed("alpha so=pw\n* so=ms\n$beta\n");
    // One warning for each line: beta takes so=ms from the * line, yet that is not warned of a
    // second time.
    ASSERT_EQ(file.warnings.size(), 3u);
    EXPECT_TRUE(Has(file.warnings[0],
                    "hosts.txt:1: so=pw makes the daemon ask on its own terminal (a password)"))
        << file.warnings[0];
    EXPECT_TRUE(Has(file.warnings[1], "hosts.txt:2: so=ms")) << file.warnings[1];
    EXPECT_TRUE(Has(file.warnings[2], "hosts.txt:3: '$' asks for a second daemon on beta"))
        << file.warnings[2];
    EXPECT_EQ(file.hosts[1].name, "beta") << "the host all the same";
}

TEST(HostFile, AddHostLineCarriesEveryOptionInForce) {
    const HostFile file = Parsed("* dx=/d ep=/e\nalpha\nbeta ep=/other wd=/w\n");
    EXPECT_EQ(AddHostLine(file.hosts[0]), "alpha dx=/d ep=/e");
    // The host's own ep replaces the default in its place, and wd, which has no default, follows
    // at the end.
    EXPECT_EQ(AddHostLine(file.hosts[1]), "beta dx=/d ep=/other wd=/w");
}

TEST(HostFile, TheWorkerIsSpawnedByNameWhereTheDaemonSearchesEpFolders) {
    // The * line comes last but one and sets wd alone, so gamma has options in force but still no
    // ep.
    const HostFile file = Parsed("alpha\nbeta ep=/opt/t48:/usr/local/bin\n* wd=/tmp\ngamma\n");
    struct Case {
        const HostEntry* host;
        std::string spawned;
    };
    const Case cases[] = {
        {nullptr, "/build/szukacz"},
        {&file.hosts[0], "/build/szukacz"},
        {&file.hosts[1], "szukacz"},
        {&file.hosts[2], "/build/szukacz"},
    };
    // With an ep= the folder is dropped and the bare name is left for the daemon to look up;
    // without one, or with no host at all, the full path is kept.
    for (const Case& c : cases)
        EXPECT_EQ(SpawnName("/build/szukacz", c.host), c.spawned)
            << (c.host ? c.host->name : "none");
}

TEST(HostFile, ReadsAFileAndNamesOneItCannotRead) {
    coordinator_test::TempFolder folder;
    const std::string path = folder / "hosts";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // ReadHostFile opens it.
    std::ofstream(path) << "* ep=/opt\nalpha\n";
    HostFile file;
    std::string error;
    ASSERT_TRUE(ReadHostFile(path, file, error)) << error;
    ASSERT_EQ(file.hosts.size(), 1u);
    EXPECT_EQ(file.path, path);

    const std::string missing = folder / "none";
    EXPECT_FALSE(ReadHostFile(missing, file, error));
    EXPECT_EQ(error, missing + ": cannot read the hostfile (No such file or directory)");
    std::ofstream(path) << "alpha zz=1\n";
    EXPECT_FALSE(ReadHostFile(path, file, error));
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // test that the message begins with the path and line.
    EXPECT_EQ(error.rfind(path + ":1: unknown option", 0), 0u) << error;
}

}  // namespace
