#include "vm/DaemonFiles.h"

#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace coordinator {

namespace {

// PVM writes process ids in its file names with at least six digits: pvmtmp021891.1.
std::string Fixed6(int pid) {
    char text[32];
    std::snprintf(text, sizeof text, "%06d", pid);
    return text;
}

std::string ReadFirstLine(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return "";
    char text[1024] = {0};
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    std::string line = read ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// The pid in the socket name pvmtmp<pid>.<n> of an address line; 0 when there is none.
int SocketPid(const std::string& address) {
    const std::string::size_type at = address.rfind("pvmtmp");
    return at == std::string::npos ? 0 : std::atoi(address.c_str() + at + 6);
}

}  // namespace

std::vector<std::string> PrepareEnvironment() {
    std::vector<std::string> set;
    const char* root = std::getenv("PVM_ROOT");
    if (root == nullptr || *root == '\0') {
        setenv("PVM_ROOT", "/usr/lib/pvm3", 1);
        set.push_back("PVM_ROOT=/usr/lib/pvm3");
    }
    const char* allow = std::getenv("PVM_ALLOW_ROOT");
    if (geteuid() == 0 && (allow == nullptr || *allow == '\0')) {
        setenv("PVM_ALLOW_ROOT", "yes", 1);
        set.push_back("PVM_ALLOW_ROOT=yes");
    }
    return set;
}

std::string PvmTmp() {
    const char* value = std::getenv("PVM_TMP");
    return value != nullptr && *value != '\0' ? value : "/tmp";
}

std::string DaemonFile() { return PvmTmp() + "/pvmd." + std::to_string(getuid()); }

std::string DaemonAddress() { return ReadFirstLine(DaemonFile()); }

int AddressPid() { return SocketPid(DaemonAddress()); }

int DaemonPid() {
    const int pid = AddressPid();
    if (pid <= 0) return 0;
    std::FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
    if (comm == nullptr) return 0;
    char name[64] = {0};
    const bool isDaemon =
        std::fgets(name, sizeof name, comm) != nullptr && std::strncmp(name, "pvmd", 4) == 0;
    std::fclose(comm);
    return isDaemon ? pid : 0;
}

void RemoveTaskFiles(int pid) {
    if (pid <= 0) return;
    const std::string pattern = PvmTmp() + "/pvmtmp" + Fixed6(pid) + ".*";
    glob_t found{};
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) unlink(found.gl_pathv[i]);
    }
    globfree(&found);
}

void RemoveFilesOfEndedTasks() {
    const std::string prefix = PvmTmp() + "/pvmtmp";
    glob_t found{};
    if (glob((prefix + "*.*").c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            const std::string path = found.gl_pathv[i];
            const int pid = std::atoi(path.c_str() + prefix.size());
            if (pid > 0 && !IsRunning(pid)) unlink(path.c_str());
        }
    }
    globfree(&found);
}

bool IsRunning(int pid) {
    const std::string stat = ReadFirstLine("/proc/" + std::to_string(pid) + "/stat");
    const std::string::size_type close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

void ClearDeadDaemonFiles(int startedPid) {
    // The pid comes from the file as it stands now, not as it stood at the start: the daemon may
    // not have been recognisable then on a busy machine.
    const std::string file = DaemonFile();
    const std::string address = ReadFirstLine(file);
    const int pid = SocketPid(address);
    // A daemon that was killed closes its sockets, which is how we learnt of its death, a moment
    // before it is gone; a daemon that halts removes its file itself as it goes. Either takes
    // milliseconds: one that does neither within a second is left alone.
    const bool ours = pid > 0 && (pid == startedPid || startedPid == 0);
    for (int waited = 0; ours && waited < 100; ++waited) {
        if (access(file.c_str(), F_OK) != 0) break;
        if (!IsRunning(pid)) {
            unlink(address.c_str());
            unlink(file.c_str());
            RemoveTaskFiles(getpid());
            break;
        }
        usleep(10000);
    }
}

}  // namespace coordinator
