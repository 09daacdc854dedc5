#include "output/ResultsFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/datetime.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace coordinator {

namespace {

// Paths are bytes, as the system takes them, whatever the locale.
std::string InFolder(const std::string& dir, const char* name) {
    return (!dir.empty() && dir.back() == '/' ? dir : dir + "/") + name;
}

// Anything of that name, a dangling link too, is in the way.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string ThisHost() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

// The claim's one line: "tabu48 pid <pid> host <host> started <time>".
std::string ClaimLine() {
    return "tabu48 pid " + std::to_string(getpid()) + " host " + ThisHost() + " started " +
           NowIso() + "\n";
}

struct Claimant {
    long pid = 0;
    bool here = false;  // on this host, so that the pid can be asked after
};

// What a claim says of the run that made it; nothing when it cannot be read as one.
std::optional<Claimant> ReadClaim(const std::string& dir) {
    std::ifstream file(InFolder(dir, kClaimFile));
    std::string tabu48, pidWord, hostWord, host;
    long pid = 0;
    if (!(file >> tabu48 >> pidWord >> pid >> hostWord >> host) || tabu48 != "tabu48" ||
        pidWord != "pid" || hostWord != "host" || pid <= 0 || pid > INT_MAX)
        return std::nullopt;
    return Claimant{pid, host == ThisHost()};
}

// Whether the process runs, and is a tabu48: a process id is soon used again.
bool IsTabu48(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    return std::getline(comm, name) && name == "tabu48";
}

}  // namespace

std::string NowIso() { return wxDateTime::Now().Format("%Y-%m-%dT%H:%M:%S%z").ToStdString(); }

std::string EarlierResultIn(const std::string& dir) {
    for (const char* name : {"run.json", "best.tour", "runs.csv", "summary.json", "proof.json",
                             "instance.tsp", "workers.log", "flight.rec", "convergence.csv",
                             "convergence.svg", "tour.svg", "ttt.svg", kClaimFile}) {
        if (Exists(InFolder(dir, name))) return name;
    }
    return "";
}

bool MakeResultsFolder(const std::string& dir, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(dir, failure);
    if (!failure) return true;
    error = "cannot create the results folder " + dir + ": " + failure.message();
    return false;
}

Claim ClaimResultsFolder(const std::string& dir, std::string& error) {
    const std::string path = InFolder(dir, kClaimFile);
    // O_EXCL makes the test and the creation one step, also between hosts on NFS (version 3 on):
    // a check for the file followed by a write would let two runs both pass the check.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int code = errno;
        if (code == EEXIST) {
            error = dir + " was taken by another run first (" + std::string(kClaimFile) + ")";
            return Claim::Taken;
        }
        error = path + ": cannot write: " + std::strerror(code);
        return Claim::Failed;
    }
    const std::string line = ClaimLine();
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const int code = errno;
    // A claim cut short still claims: the file is there. Only a run that cannot write even this
    // much stops here, and takes its claim back.
    if (close(fd) != 0 || !written) {
        error = path + ": cannot write: " + std::strerror(written ? errno : code);
        unlink(path.c_str());
        return Claim::Failed;
    }
    return Claim::Made;
}

std::string EarlierResultWhy(const std::string& dir, const std::string& earlier) {
    if (earlier != kClaimFile)
        return "already holds a run's results (" + earlier +
               "); give a new folder, or move those results away first";
    const std::string remove = "remove " + InFolder(dir, kClaimFile);
    const std::optional<Claimant> claimant = ReadClaim(dir);
    if (!claimant || !claimant->here)
        return "is taken by another tabu48 run (" + std::string(kClaimFile) +
               "), which has written no results there yet; give a new folder, or, once no run "
               "writes there, " +
               remove;
    const std::string process = "process " + std::to_string(claimant->pid);
    if (IsTabu48(claimant->pid))
        return "is taken by a tabu48 run still going (" + process +
               "), which has written no results there yet; give a new folder";
    return "holds only the claim of a tabu48 run that ended before it wrote anything (" + process +
           ", gone); " + remove + ", or give a new folder";
}

}  // namespace coordinator
