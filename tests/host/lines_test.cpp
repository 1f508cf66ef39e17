// Ports that behave like serial lines: the nodes any program opens, line
// timing and framing at "lines real", a real terminal device behind a port.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/hostctl.h"
#include "host/hostfs.h"
#include "host_fixture.h"
#include "platform/command.h"
#include "platform/device.h"
#include "platform/host.h"
#include "platform/termio.h"

namespace {

using LinesTest = HostTest;

// Runs a command of this machine, its output into out; the exit status.
int run(const std::vector<std::string> &argv, const std::string &outfile, std::string &out)
{
    CommandSpec c;
    c.argv = argv;
    c.out = outfile;
    c.err = "&1";
    int rc = run_command(c);
    read_file(c.out, out);
    return rc;
}

TEST_F(LinesTest, PortNodesOpenAsTerminalsWhileTheDriverRuns)
{
    create(true);
    std::string err;
    ASSERT_EQ(host_configure(dir, isa_slot1(), err), 0) << err;
    ASSERT_EQ(boot(), 0);
    std::string node = at("dev/ttye11"), out;
    ASSERT_EQ(run({"/bin/stty", "-F", node, "1200"}, base + "/stty.out", out), 0) << out;
    int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_TRUE(isatty(fd));
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), (speed_t)B1200);
    write_all(fd, "plain open");
    EXPECT_EQ(read_for(fd, 10, 2000), "plain open");  // the loopback plug
    close(fd);
    // The programs' own way still leads to the same port.
    int p = device_open(host_path("/dev/ttye11").c_str(), O_RDWR | TIO_O_NDELAY);
    ASSERT_GE(p, 0) << strerror(errno);
    TermModes m;
    ASSERT_EQ(term_get(p, m), 0);
    EXPECT_EQ(m.cflag & TIO_CBAUD, TIO_B1200);
    device_close(p);
    // After the halt the node is a node file again, and gives ENXIO.
    ASSERT_EQ(halt(), 0);
    std::string text;
    ASSERT_EQ(read_file(node, text), 0);
    EXPECT_EQ(text, "ruva-node c 45 0\n");
    EXPECT_LT(device_open(host_path("/dev/ttye11").c_str(), O_RDWR | TIO_O_NDELAY), 0);
    EXPECT_EQ(errno, ENXIO);
}

} // namespace
