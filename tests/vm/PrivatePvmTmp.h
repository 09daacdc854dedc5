#pragma once

// A private PVM_TMP for tests of the daemon's files, restored afterwards; with the helpers those
// tests share.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vm_test {

class PrivatePvmTmp : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("PVM_TMP");
        if (old != nullptr) saved_ = old, hadOld_ = true;
        char pattern[] = "/tmp/tabu48-pvmtmp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("PVM_TMP", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            setenv("PVM_TMP", saved_.c_str(), 1);
        else
            unsetenv("PVM_TMP");
        std::filesystem::remove_all(dir_);
    }

    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
    }

    // The pid of a process that has ended and been reaped.
    static int EndedPid() {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        return child;
    }

    std::string dir_;

private:
    std::string saved_;
    bool hadOld_ = false;
};

}  // namespace vm_test
