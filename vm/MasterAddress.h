#pragma once

#include <string>
#include <vector>

namespace coordinator {

// The address a daemon started here must go by for other hosts to join it (pvmd -nADDRESS).
// PVM takes the address the machine's own name resolves to. Where that name resolves to a
// loopback address (as Debian's /etc/hosts often has it) the daemon refuses every host, and an
// address on another network than the hosts' is one they cannot reach. So the address the route
// to the first host leaves from is used, unless the name resolves to just that.
struct MasterAddress {
    std::string address;  // empty: the daemon goes by the machine's name
    std::string how;      // for --verbose: why this address, or why none was found
};

// given: --master-address, used as it is when set. hosts: the names (or ip= addresses) of the
// hosts to join; with none, nothing is chosen.
MasterAddress ChooseMasterAddress(const std::string& given, const std::vector<std::string>& hosts);

// True for 127.0.0.0/8 in dotted form.
bool IsLoopback(const std::string& address);

}  // namespace coordinator
