// Runs of one user that meet in one PVM_TMP: two at once share the daemon, a run finds the
// daemon a killed run left, and a run leaves none of its tasks' socket files.

#include "Tabu48Fixture.h"

namespace e2e {
namespace {

class SharedDaemon : public Tabu48 {
protected:
    // tabu48 with its output in <name>.out and <name>.err, its results in <name>/.
    int StartNamed(const std::string& name, std::vector<std::string> args) {
        std::string line = "exec " TABU48_BINARY_DIR "/tabu48";
        args.push_back("--out");
        args.push_back(dir_ + "/" + name);
        for (const std::string& arg : args) line += " '" + arg + "'";
        line += " >'" + dir_ + "/" + name + ".out' 2>'" + dir_ + "/" + name + ".err'";
        const int pid = Spawn("/bin/sh", {"-c", line});
        started_.push_back(pid);
        return pid;
    }
    std::string Out(const std::string& name) const { return ReadText(dir_ + "/" + name + ".out"); }
    std::string Err(const std::string& name) const { return ReadText(dir_ + "/" + name + ".err"); }
    nlohmann::json RunJsonOf(const std::string& name) const {
        return nlohmann::json::parse(ReadText(dir_ + "/" + name + "/run.json"), nullptr, false);
    }

    // Its exit status, or -1 when it had not ended within seconds (then it is killed).
    int Reap(int pid, double seconds) {
        int status = 0;
        const bool ended = Until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
        if (!ended) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // A run is in the virtual machine once it starts its workers.
    bool Running(const std::string& name) {
        return Until([&] { return Has(Out(name), "starting "); }, 60);
    }

    // What is left in PVM_TMP but the daemon's log, once the daemon is gone.
    std::vector<std::string> LeftInPvmTmp() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(pvmTmp_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("pvml.", 0) != 0) left.push_back(name);
        }
        return left;
    }
    void ExpectNothingLeft() {
        EXPECT_TRUE(Until([&] { return Ours().empty() && LeftInPvmTmp().empty(); }, 10))
            << "running: " << Join(Ours()) << "\nin PVM_TMP: " << Join(LeftInPvmTmp());
    }

    // The user's pvm console, joined to the daemon that runs: its commands go down the pipe.
    struct UsersConsole {
        int pid = -1;
        int commands = -1;
    };
    UsersConsole StartConsole() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return {};
        std::vector<std::string> env = env_;
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string output = dir_ + "/console.out";
        const int pid = fork();
        if (pid == 0) {
            dup2(pipeEnds[0], 0);
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            close(pipeEnds[1]);
            char program[] = "/usr/lib/pvm3/lib/pvm";
            char* argv[] = {program, nullptr};
            execve(program, argv, envp.data());
            _exit(127);
        }
        close(pipeEnds[0]);
        return UsersConsole{pid, pipeEnds[1]};
    }
    std::string ConsoleSaid() const { return ReadText(dir_ + "/console.out"); }

    void TearDown() override {
        for (const int pid : started_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        Tabu48::TearDown();
    }

    std::vector<int> started_;
};

const std::vector<std::string> kShort = {"--target", "none", "--workers", "2", "--prove", "0"};

std::vector<std::string> With(std::vector<std::string> args, const std::string& seconds) {
    args.push_back("--time");
    args.push_back(seconds);
    return args;
}

TEST_F(SharedDaemon, TwoRunsAtOnceEachEndOnTheirOwnTerms) {
    const int first = StartNamed("a", With(kShort, "4"));
    ASSERT_TRUE(Running("a")) << Out("a") << Err("a");
    const int second = StartNamed("b", With(kShort, "4"));
    const int firstStatus = Reap(first, 90), secondStatus = Reap(second, 90);
    for (const auto& [name, status] : {std::pair{"a", firstStatus}, std::pair{"b", secondStatus}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(status, 0) << Out(name) << Err(name);
        EXPECT_EQ(RunJsonOf(name).value("endReason", ""), "time limit");
        EXPECT_FALSE(Has(Out(name) + Err(name), "stopped by")) << Out(name) << Err(name);
        EXPECT_FALSE(Has(Out(name) + Err(name), "mxinput")) << Err(name);
        EXPECT_FALSE(Has(Err(name), "confirm its end")) << Err(name);
    }
    ExpectNothingLeft();
}

TEST_F(SharedDaemon, TheDaemonOfAKilledRunIsEndedByTheNext) {
    const int killed = StartNamed("a", With(kShort, "60"));
    ASSERT_TRUE(Running("a")) << Out("a") << Err("a");
    ASSERT_TRUE(DaemonFileLeft());
    kill(killed, SIGKILL);
    EXPECT_EQ(Reap(killed, 10), 128 + SIGKILL);
    ASSERT_TRUE(DaemonFileLeft()) << "its daemon outlives it";

    const int next = StartNamed("b", With(kShort, "2"));
    EXPECT_EQ(Reap(next, 90), 0) << Out("b") << Err("b");
    EXPECT_TRUE(Has(Err("b"), "of a tabu48 run that is gone (pid " + std::to_string(killed) + ")"))
        << Err("b");
    // One line of its own; a sanitizer build adds its leak report's suppressions after "-----".
    const std::string said = Err("b");
    EXPECT_EQ(Lines(said.substr(0, said.find("-----"))), 1) << said;
    EXPECT_EQ(RunJsonOf("b").value("endReason", ""), "time limit");
    ExpectNothingLeft();
}

// The user's console in the daemon of a run that was killed: the next run leaves that daemon to
// the console, and only the run after the console has left ends it.
TEST_F(SharedDaemon, TheDaemonOfAKilledRunIsLeftToTheUsersConsole) {
    const int killed = StartNamed("a", With(kShort, "60"));
    ASSERT_TRUE(Running("a")) << Out("a") << Err("a");
    const UsersConsole console = StartConsole();
    ASSERT_GT(console.pid, 0);
    ASSERT_TRUE(Until([&] { return Has(ConsoleSaid(), "pvm>"); }, 30)) << ConsoleSaid();
    kill(killed, SIGKILL);
    EXPECT_EQ(Reap(killed, 10), 128 + SIGKILL);

    const int next = StartNamed("b", With(kShort, "2"));
    EXPECT_EQ(Reap(next, 90), 0) << Out("b") << Err("b");
    EXPECT_TRUE(Has(Err("b"), "of a tabu48 run that is gone (pid " + std::to_string(killed) +
                                  ") holds 1 task not started by tabu48 (t"))
        << Err("b");
    EXPECT_TRUE(Has(Err("b"), "; left it running, and joining it")) << Err("b");
    EXPECT_TRUE(DaemonFileLeft() && !Workers("pvmd").empty()) << "the console's daemon was halted";
    EXPECT_EQ(waitpid(console.pid, nullptr, WNOHANG), 0) << "the console ended\n" << ConsoleSaid();

    ASSERT_EQ(write(console.commands, "quit\n", 5), 5);
    close(console.commands);
    EXPECT_TRUE(Until([&] { return waitpid(console.pid, nullptr, WNOHANG) == console.pid; }, 30))
        << ConsoleSaid();
    const int last = StartNamed("c", With(kShort, "1"));
    EXPECT_EQ(Reap(last, 90), 0) << Out("c") << Err("c");
    EXPECT_TRUE(Has(Err("c"), "of a tabu48 run that is gone (pid " + std::to_string(killed) +
                                  ") was still running"))
        << Err("c");
    ExpectNothingLeft();
}

TEST_F(SharedDaemon, ARunLeavesNoSocketFilesOfItsTasks) {
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"flat", {"--relays", "off"}},
        {"with relays", {"--relays", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--target", "none", "--workers", "6",
                                         "--prove",  "0",    "--time",    "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string name = std::string("run-") + (c.args[1] == "off" ? "flat" : "relays");
        const int run = StartNamed(name, args);
        EXPECT_EQ(Reap(run, 90), 0) << Out(name) << Err(name);
        ExpectNothingLeft();
    }
}

}  // namespace
}  // namespace e2e
