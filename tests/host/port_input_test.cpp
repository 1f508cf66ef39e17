// What a port's program reads of bad characters and breaks, as termio's
// input modes make it (set with stty on the node), and how the line's
// mismatches are counted.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "host/hostfs.h"
#include "host_fixture.h"
#include "platform/command.h"
#include "platform/device.h"
#include "platform/host.h"
#include "platform/termio.h"

namespace {

using PortInput = HostTest;

// Runs stty on a node with the given settings; fails the test when it fails.
void stty(const std::string &base, const std::string &node, const std::vector<std::string> &settings)
{
    CommandSpec c;
    c.argv = {"/bin/stty", "-F", node};
    c.argv.insert(c.argv.end(), settings.begin(), settings.end());
    c.out = base + "/stty.out";
    c.err = "&1";
    int rc = run_command(c);
    std::string out;
    read_file(c.out, out);
    ASSERT_EQ(rc, 0) << out;
}

// Opens a node as a program of this machine does.
int open_raw(const std::string &node)
{
    return open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// The line error counts of a port (index) from the control node.
LineErrorRecord all_counts()
{
    LineErrorRecord r{};
    int fd = device_open(host_path("/dev/q7a8").c_str(), O_RDWR | TIO_O_NDELAY);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return r;
    EXPECT_GE(device_request(fd, REQ_LINE_ERRORS, 0, static_cast<int>(sizeof r), &r), 0);
    device_close(fd);
    return r;
}

TEST_F(PortInput, BadCharactersArriveAsTheInputModesSay)
{
    // Every third character that arrives at port 1.1 (loopback plug) is
    // garbled by the line: its data bits inverted, a framing error.
    boot_with_machine("board 1 isa 1 0x180 5\nfault 1.1 noise 3\n");
    std::string node = at("dev/ttye11");
    int fd = open_raw(node);
    ASSERT_GE(fd, 0);
    const std::string c_bad = "\x9c", f_bad = "\x99";  // 'c' and 'f' inverted
    struct Case {
        std::vector<std::string> modes;
        std::string got;
    } cases[] = {
        {{"raw", "-echo", "inpck", "parmrk"},
         std::string("ab\xff\0", 4) + c_bad + "de" + std::string("\xff\0", 2) + f_bad},
        {{"raw", "-echo", "inpck", "ignpar", "-parmrk"}, "abde"},
        {{"raw", "-echo", "ignpar", "-inpck"}, "abde"},
        {{"raw", "-echo", "inpck", "-ignpar"}, std::string("ab\0de\0", 6)},
        {{"raw", "-echo", "-inpck"}, "ab" + c_bad + "de" + f_bad},
    };
    for (const Case &c : cases) {
        stty(base, node, c.modes);
        write_all(fd, "abcdef");
        EXPECT_EQ(read_for(fd, c.got.size() + 1, 500), c.got) << c.modes[2];
    }
    // A data 0377 under PARMRK arrives doubled, so that it is no mark.
    stty(base, node, {"raw", "-echo", "inpck", "parmrk"});
    write_all(fd, "\xff\x01");
    EXPECT_EQ(read_for(fd, 4, 500), "\xff\xff\x01");
    close(fd);
    // Whatever the reader got, each bad character counted once.
    LineErrorRecord r = all_counts();
    EXPECT_EQ(r.counts[0][ERR_FRAMING], 10u);
    EXPECT_EQ(r.counts[0][ERR_PARITY], 0u);
}

}  // namespace
