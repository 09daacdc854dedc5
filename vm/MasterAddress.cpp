#include "vm/MasterAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace coordinator {

namespace {

// The IPv4 addresses a name resolves to (PVM speaks IPv4 only).
std::vector<std::string> Resolve(const std::string& name) {
    std::vector<std::string> found;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return found;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {0};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) found.push_back(text);
    }
    freeaddrinfo(list);
    return found;
}

// The local address the kernel would send from to reach address; a datagram socket's connect
// sends nothing.
std::string SourceFor(const std::string& address) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return "";
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return "";
    std::string source;
    sockaddr_in from{};
    socklen_t size = sizeof from;
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&from), &size) == 0) {
        char text[INET_ADDRSTRLEN] = {0};
        if (inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) != nullptr) source = text;
    }
    close(s);
    return source;
}

}  // namespace

bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0; }

MasterAddress ChooseMasterAddress(const std::string& given, const std::vector<std::string>& hosts) {
    MasterAddress choice;
    if (!given.empty()) {
        choice.address = given;
        choice.how = "--master-address";
        return choice;
    }
    if (hosts.empty()) return choice;
    char own[256] = {0};
    if (gethostname(own, sizeof own - 1) != 0) std::strcpy(own, "localhost");
    const std::vector<std::string> mine = Resolve(own);
    // The daemon takes the first address its name resolves to.
    const std::string named = mine.empty() ? "" : mine.front();
    const std::string said = named.empty() ? "does not resolve" : "resolves to " + named;
    for (const std::string& host : hosts) {
        for (const std::string& address : Resolve(host)) {
            const std::string source = SourceFor(address);
            if (source.empty() || IsLoopback(source)) continue;
            if (source == named) return choice;
            choice.address = source;
            choice.how = std::string("this machine's name ") + own + " " + said +
                         ", but the route to " + host + " leaves from " + source;
            return choice;
        }
    }
    // With a loopback name each host is then refused with a line of its own, which says to give
    // --master-address.
    choice.how = std::string("this machine's name ") + own + " " + said +
                 ", and no route to the hosts tells another address";
    return choice;
}

}  // namespace coordinator
