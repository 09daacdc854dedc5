/*
 * Checks how a host's probe answer becomes a verdict: an empty string when the host can run
 * workers, otherwise a sentence saying what stands in the way. Each table row fills one answer,
 * which is judged against a fixed worker path, the row's instance path and the digest of the local
 * instance.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "coordinator/HostSetup.h"
#include "vm/Probe.h"

using namespace coordinator;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ProbeVerdict, AHostRunsWorkersOnlyWithTheWorkerAndTheSameInstance) {
    const std::string digest = ContentDigest("NAME : mine\n");
    struct Case {
        const char* what;
        // 0 is a check that passed, an errno value one that failed, and the named constants cover
        // outcomes that errno has no value for.
        int worker, instance;
        std::string instancePath, answerDigest;
        std::string says;  // "" when the host can run workers
    };
    // An unchecked instance is a fault only when there is a path to check: kNotChecked passes with
    // an empty path and is refused with /data/mine.tsp.
    const Case cases[] = {
        {"all there", 0, 0, "/data/mine.tsp", digest, ""},
        {"built-in instance, worker checked", 0, kNotChecked, "", "", ""},
        {"worker found through ep=, not checked", kNotChecked, kNotChecked, "", "", ""},
        {"no worker", ENOENT, kNotChecked, "", "",
         "the worker /opt/t48/szukacz is not an executable file there (No such file or directory)"},
        {"worker not executable", EACCES, 0, "/data/mine.tsp", digest, "(Permission denied)"},
        {"no instance", 0, ENOENT, "/data/mine.tsp", "",
         "cannot read the instance /data/mine.tsp there (No such file or directory)"},
        {"another instance", 0, 0, "/data/mine.tsp", ContentDigest("NAME : theirs\n"),
         "its /data/mine.tsp differs from this machine's copy"},
        {"instance not checked", 0, kNotChecked, "/data/mine.tsp", "",
         "the instance /data/mine.tsp was not checked there"},
        {"the worker is tabu48", kWorkerIsCoordinator, 0, "", "",
         "the worker /opt/t48/szukacz is the same file as tabu48 there, not a worker"},
        {"the worker is the relay", kWorkerIsRelay, 0, "", "",
         "the worker /opt/t48/szukacz is the same file as tabu48-relay there, not a worker"},
    };
    for (const Case& c : cases) {
        VirtualMachine::ProbeAnswer answer;
        answer.processors = 4;
        answer.worker = c.worker;
        answer.instance = c.instance;
        answer.digest = c.answerDigest;
        const std::string verdict =
            ProbeVerdict(answer, "/opt/t48/szukacz", c.instancePath, digest);
        if (c.says.empty()) {
            // Needs an exact comparison, because Has finds an empty part in every text and would
            // accept a complaint here.
            EXPECT_EQ(verdict, "") << c.what;
        } else {
            EXPECT_TRUE(Has(verdict, c.says)) << c.what << "-> " << verdict;
        }
    }
}

}  // namespace
