// End-to-end tests of the harness's simulated hosts: a booted host's driver
// stand-in runs until the host is destroyed, and nothing of it is left after.
#include <dirent.h>
#include <unistd.h>

#include <fstream>

#include "tests/e2e/harness.h"

namespace {

// Returns the number of live (not ended) processes whose command line
// mentions text.
int live_processes_mentioning(const std::string &text)
{
    int count = 0;
    DIR *proc = opendir("/proc");
    if (!proc)
        return -1;
    while (struct dirent *e = readdir(proc)) {
        std::string pid = e->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream cmd("/proc/" + pid + "/cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        if (line.find(text) == std::string::npos)
            continue;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string st;
        std::getline(stat, st);
        size_t paren = st.rfind(')');
        if (paren != std::string::npos && paren + 2 < st.size() && st[paren + 2] != 'Z')
            ++count;
    }
    closedir(proc);
    return count;
}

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
