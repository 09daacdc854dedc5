// tabu48-probe run as tabu48 runs it on another host: a task of a private daemon, answering its
// parent with the host's processors and what it found of the worker and the instance. The
// answer is read back with the coordinator's own VirtualMachine.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pvm/PrivateDaemon.h"
#include "vm/Probe.h"
#include "vm/VirtualMachine.h"

namespace {

using coordinator::kNotChecked;
using coordinator::VirtualMachine;

constexpr const char* kProbe = TABU48_BINARY_DIR "/tabu48-probe";

class Probe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(daemon.ok()) << daemon.error();
        ASSERT_GT(daemon.join(), 0);
        folder = daemon.folder() + "/probe-files";
        mkdir(folder.c_str(), 0755);
    }

    std::string Write(const std::string& name, const std::string& bytes, mode_t mode) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        chmod(path.c_str(), mode);
        return path;
    }

    // Starts the probe with worker and instance and takes its answer; false when none came.
    bool Ask(const std::string& worker, const std::string& instance,
             VirtualMachine::ProbeAnswer& answer, const std::string& relay = "-") {
        std::string error;
        int status = 0;
        const int tid = vm.Spawn(kProbe, {worker, instance, relay}, "", error, status);
        EXPECT_GT(tid, 0) << error;
        if (tid <= 0) return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            const VirtualMachine::Message message = vm.Receive(0.2);
            if (message.kind == VirtualMachine::Message::Kind::Probe && message.source == tid)
                return vm.TakeProbe(answer);
        }
        return false;
    }

    PrivateDaemon daemon;
    VirtualMachine vm;  // never opened: the test process is the task that joined
    std::string folder;
};

TEST_F(Probe, TellsTheProcessorsAndChecksTheWorkerAndTheInstance) {
    const std::string instanceText = "NAME : tiny\nDIMENSION : 48\n";
    const std::string instance = Write("inst.tsp", instanceText, 0644);
    const std::string worker = Write("worker", "#!/bin/sh\n", 0755);
    struct Case {
        const char* what;
        std::string worker, instance;
        int workerCheck, instanceCheck;
    };
    const Case cases[] = {
        {"both there", worker, instance, 0, 0},
        {"nothing to check", "-", "-", kNotChecked, kNotChecked},
        {"no worker at that path", folder + "/none", "-", ENOENT, kNotChecked},
        {"a folder is no worker", folder, "-", EISDIR, kNotChecked},
        {"a worker without execute permission", Write("plain", "x", 0644), "-", EACCES,
         kNotChecked},
        {"no instance at that path", "-", folder + "/none.tsp", kNotChecked, ENOENT},
    };
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    for (const Case& c : cases) {
        VirtualMachine::ProbeAnswer answer;
        ASSERT_TRUE(Ask(c.worker, c.instance, answer)) << c.what << ": no answer\n" << daemon.log();
        EXPECT_EQ(answer.processors, processors) << c.what;
        EXPECT_FALSE(answer.hostName.empty()) << c.what;
        EXPECT_EQ(answer.worker, c.workerCheck) << c.what;
        EXPECT_EQ(answer.instance, c.instanceCheck) << c.what;
        EXPECT_EQ(answer.digest,
                  c.instanceCheck == 0 ? coordinator::ContentDigest(instanceText) : "")
            << c.what;
    }
}

// tabu48 spawned as a worker would start runs of its own: the probe tells tabu48 and the relay
// beside it, and the relay it was given, by the file, under any name.
TEST_F(Probe, TellsTabu48sOwnProgramsFromAWorker) {
    const std::string worker = Write("worker", "#!/bin/sh\n", 0755);
    const std::string relay = Write("relay", "#!/bin/sh\n", 0755);
    symlink(TABU48_BINARY_DIR "/tabu48", (folder + "/tabu48-link").c_str());
    symlink(TABU48_BINARY_DIR "/tabu48-relay", (folder + "/relay-link").c_str());
    struct Case {
        const char* what;
        std::string worker, relay;
        int workerCheck;
    };
    const Case cases[] = {
        {"a worker", worker, relay, 0},
        {"tabu48 beside the probe", TABU48_BINARY_DIR "/tabu48", "-",
         coordinator::kWorkerIsCoordinator},
        {"tabu48 through a link", folder + "/tabu48-link", "-", coordinator::kWorkerIsCoordinator},
        {"the relay beside the probe, through a link", folder + "/relay-link", "-",
         coordinator::kWorkerIsRelay},
        {"the relay the probe was given", relay, relay, coordinator::kWorkerIsRelay},
    };
    for (const Case& c : cases) {
        VirtualMachine::ProbeAnswer answer;
        ASSERT_TRUE(Ask(c.worker, "-", answer, c.relay)) << c.what << ": no answer\n"
                                                         << daemon.log();
        EXPECT_EQ(answer.worker, c.workerCheck) << c.what;
    }
}

TEST(ProbeDigest, TellsFilesApartByContentAndSize) {
    using coordinator::ContentDigest;
    EXPECT_EQ(ContentDigest("abc"), ContentDigest("abc"));
    EXPECT_NE(ContentDigest("abc"), ContentDigest("abd"));
    EXPECT_NE(ContentDigest("abc"), ContentDigest("abc\n"));
    EXPECT_EQ(ContentDigest("").rfind("0:", 0), 0u);
    EXPECT_EQ(ContentDigest(std::string(1000, 'x')).rfind("1000:", 0), 0u);
}

}  // namespace
