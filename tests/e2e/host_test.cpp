// End-to-end tests of the harness's simulated hosts: a booted host's driver
// stand-in runs until the host is destroyed, and nothing of it is left after.
#include <unistd.h>

#include "tests/e2e/harness.h"

namespace {

using Host = E2eTest;

TEST_F(Host, BootedHostIsHaltedAndRemovedByTheTeardown)
{
    ASSERT_TRUE(start_host(true));
    EXPECT_TRUE(host_read(host, "/etc/conf/pack.d/q7a8/Driver.o").size() > 0);
    ASSERT_TRUE(host_boot(host)) << host.log;
    std::string root = host.root;
    std::string dir = host.dir;
    EXPECT_GE(live_processes_mentioning(root), 1) << "the driver stand-in runs";
    host_destroy(host);
    reap_adopted();
    EXPECT_EQ(live_processes_mentioning(root), 0);
    EXPECT_NE(access(dir.c_str(), F_OK), 0);
}

}  // namespace
