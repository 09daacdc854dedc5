/*
 * Checks how ChooseMasterAddress settles on an address: one that is given comes back unchanged,
 * otherwise the hosts are tried, and the address stays empty when none of them leads anywhere.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/MasterAddress.h"

using namespace coordinator;

namespace {

TEST(MasterAddress, GivenIsUsedAsItIs) {
    const MasterAddress m = ChooseMasterAddress("10.1.2.3", {"alpha"});
    EXPECT_EQ(m.address, "10.1.2.3");
    EXPECT_EQ(m.how, "--master-address");
}

TEST(MasterAddress, NothingIsChosenWithoutAHostToReach) {
    struct Case {
        const char* what;
        std::vector<std::string> hosts;
    };
    const Case cases[] = {
        {"no hosts", {}},
        {"a name that does not resolve", {"no-such-host.invalid"}},
        {"only this machine's loopback", {"127.0.0.1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseMasterAddress("", c.hosts).address, "") << c.what;
    EXPECT_FALSE(ChooseMasterAddress("", {"no-such-host.invalid"}).how.empty())
        << "--verbose says why";
}

TEST(MasterAddress, NeverALoopbackAddress) {
    // Whatever the machine's routes: an address chosen from a route is one others can reach.
    const MasterAddress m = ChooseMasterAddress("", {"192.0.2.1"});
    // An empty address passes too, so the test also holds on a machine with no route to 192.0.2.1.
    EXPECT_FALSE(IsLoopback(m.address)) << m.address;
    for (const char* address : {"127.0.0.1", "127.0.1.1", "127.255.0.9"})
        EXPECT_TRUE(IsLoopback(address)) << address;
    for (const char* address : {"10.0.0.1", "", "1.27.0.0"})
        EXPECT_FALSE(IsLoopback(address)) << address;
}

}  // namespace
