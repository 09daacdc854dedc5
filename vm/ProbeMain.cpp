// tabu48-probe: started by tabu48 on each host before a run, to learn how many processors the
// host has and whether the worker and the instance file are there. See Probe.h. Prints nothing
// and needs nothing but PVM, so that it starts wherever the worker could.

#include <pvm3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "vm/Probe.h"
#include "vm/SameFile.h"

using namespace coordinator;

namespace {

int CheckProgram(const char* path) {
    if (std::strcmp(path, "-") == 0) return kNotChecked;
    struct stat info {};
    if (stat(path, &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EISDIR;
    return access(path, X_OK) == 0 ? 0 : errno;
}

// The folder of this program's own binary, where tabu48 and tabu48-relay are installed with it.
std::string OwnFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    std::string path = self;
    return path.substr(0, path.rfind('/'));
}

int CheckWorker(const char* worker, const char* relay) {
    const int check = CheckProgram(worker);
    if (check != 0) return check;
    const std::string folder = OwnFolder();
    if (!folder.empty() && SameFile(worker, folder + "/" + kCoordinatorProgram))
        return kWorkerIsCoordinator;
    if ((!folder.empty() && SameFile(worker, folder + "/tabu48-relay")) ||
        (std::strcmp(relay, "-") != 0 && SameFile(worker, relay)))
        return kWorkerIsRelay;
    return 0;
}

int ReadWhole(const char* path, std::string& bytes) {
    if (std::strcmp(path, "-") == 0) return kNotChecked;
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return errno != 0 ? errno : EACCES;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return EIO;
    bytes = text.str();
    return 0;
}

}  // namespace

// libpvm keeps some of its own allocations until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpvm3.so\n"; }

int main(int argc, char** argv) {
    pvm_setopt(PvmAutoErr, 0);
    const int parent = pvm_parent();
    if (parent < 0) return 2;  // started by hand: nobody to tell

    int processors = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    if (processors < 1) processors = 1;
    char host[256] = {0};
    if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "?");
    int version = kProbeVersion;
    int worker = argc > 1 ? CheckWorker(argv[1], argc > 3 ? argv[3] : "-") : kNotChecked;
    std::string bytes;
    int instance = argc > 2 ? ReadWhole(argv[2], bytes) : kNotChecked;
    std::string digest = instance == 0 ? ContentDigest(bytes) : "";
    int relay = argc > 3 ? CheckProgram(argv[3]) : kNotChecked;

    pvm_initsend(PvmDataDefault);
    pvm_pkint(&version, 1, 1);
    pvm_pkint(&processors, 1, 1);
    pvm_pkstr(host);
    pvm_pkint(&worker, 1, 1);
    pvm_pkint(&instance, 1, 1);
    pvm_pkstr(digest.data());
    pvm_pkint(&relay, 1, 1);
    const int sent = pvm_send(parent, kProbeTag);
    pvm_exit();
    return sent < 0 ? 1 : 0;
}
