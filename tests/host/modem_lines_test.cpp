// Modem lines of the stand-in's ports as a serial driver keeps them: the
// changes of CTS, DSR, DCD and RI counted per port, from the simulated far
// ends, the machine file's faults and a device far end.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "host/tree/entries.h"
#include "host_fixture.h"
#include "platform/device.h"
#include "platform/host.h"
#include "platform/termio.h"

namespace {

using ModemLines = HostTest;

// Opens a host node as the programs do.
int open_node(const std::string &name)
{
    return device_open(host_path("/dev/" + name).c_str(), O_RDWR | TIO_O_NDELAY);
}

// The line error and modem-line change counts of a port, asked on its node.
struct PortCounts {
    uint32_t errors[LINE_ERROR_KINDS];
    uint32_t changes[LINE_CHANGE_KINDS];
};

// Asks a port's counts on its open node.
PortCounts port_counts(int fd)
{
    PortCounts c{};
    EXPECT_EQ(device_request(fd, REQ_LINE_ERRORS, 0, static_cast<int>(sizeof c), &c), 0);
    return c;
}

// The control node's record of every port.
LineErrorRecord all_counts()
{
    LineErrorRecord r{};
    int fd = open_node("q7a8");
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return r;
    EXPECT_GE(device_request(fd, REQ_LINE_ERRORS, 0, static_cast<int>(sizeof r), &r), 0);
    device_close(fd);
    return r;
}

// Sets a port's DTR and RTS through the driver.
void set_modem_out(int fd, int lines)
{
    int32_t v = lines;
    ASSERT_GE(device_request(fd, REQ_SET_MODEM_OUT, 0, 4, &v), 0);
}

TEST_F(ModemLines, EveryChangeOfTheFarEndsLinesIsCounted)
{
    boot_with_machine("board 1 isa 1 0x180 5\nport 1.6 null 1.7\n");
    // Loopback plug: RTS comes back as CTS, DTR as DSR and DCD.  Two quick
    // changes of each, faster than any refresh would see them.
    int fd = open_node("ttye11");
    ASSERT_GE(fd, 0);
    PortCounts before = port_counts(fd);
    set_modem_out(fd, MODEM_RTS);
    set_modem_out(fd, MODEM_DTR | MODEM_RTS);
    set_modem_out(fd, MODEM_DTR);
    set_modem_out(fd, MODEM_DTR | MODEM_RTS);
    PortCounts c = port_counts(fd);
    device_close(fd);
    EXPECT_EQ(c.changes[CHG_CTS] - before.changes[CHG_CTS], 2u);
    EXPECT_EQ(c.changes[CHG_DSR] - before.changes[CHG_DSR], 2u);
    EXPECT_EQ(c.changes[CHG_DCD] - before.changes[CHG_DCD], 2u);
    EXPECT_EQ(c.changes[CHG_RI], 0u);
    for (uint32_t e : c.errors)
        EXPECT_EQ(e, 0u);

    // Null-modem cable: port 1.6 sees its lines come on while a program has
    // port 1.7 open, and go off again when it closes it.
    std::string node = at("dev/ttye17");
    int other = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    usleep(300000);
    close(other);
    usleep(300000);
    LineErrorRecord r = all_counts();
    EXPECT_EQ(r.changes[5][CHG_CTS], 2u);
    EXPECT_EQ(r.changes[5][CHG_DSR], 2u);
    EXPECT_EQ(r.changes[5][CHG_DCD], 2u);
    // A port nobody opened has seen no change.
    EXPECT_EQ(r.changes[2][CHG_CTS] + r.changes[2][CHG_DSR] + r.changes[2][CHG_DCD], 0u);
    EXPECT_EQ(r.changes[2][CHG_DSR], 0u);
}

// The control node's record of every port's state.
PortStateRecord all_states()
{
    PortStateRecord r{};
    int fd = open_node("q7a8");
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return r;
    EXPECT_GE(device_request(fd, REQ_PORT_STATES, 0, static_cast<int>(sizeof r), &r), 0);
    device_close(fd);
    return r;
}

TEST_F(ModemLines, TheAllPortsRecordTellsWhichPortsAreOpenWithoutOpeningAny)
{
    boot_with_machine("board 1 isa 1 0x180 5\nport 1.2 unplugged\n");
    LineErrorRecord counts = all_counts();
    PortStateRecord r = all_states();
    EXPECT_EQ(r.known, 0xFFu);
    for (int p = 0; p < 8; p++) {
        EXPECT_EQ(r.port[p].open, 0u) << p;
        EXPECT_EQ(r.port[p].modem_out, 0u) << p;  // nobody opened it since the start
        EXPECT_EQ(r.port[p].lines, 0u) << p;
        EXPECT_EQ(r.port[p].cflag & CBAUD, static_cast<uint32_t>(B9600)) << p;
        EXPECT_EQ(r.port[p].cflag & CSIZE, static_cast<uint32_t>(CS8)) << p;
    }
    // A program holds port 1.1: open, its outputs up, its plug's lines on;
    // the frame is the driver's.
    int fd = open_node("ttye11");
    ASSERT_GE(fd, 0);
    TermModes m{};
    ASSERT_EQ(term_get(fd, m), 0);
    m.cflag = (m.cflag & ~TIO_CSIZE) | TIO_CS7 | TIO_PARENB;
    ASSERT_EQ(term_set(fd, m), 0);
    r = all_states();
    EXPECT_EQ(r.port[0].open, 1u);
    // The driver counted the opening; no other port's.
    EXPECT_GE(r.port[0].opens, 1u);
    EXPECT_EQ(r.port[1].opens, 0u);
    EXPECT_EQ(r.port[0].modem_out, static_cast<uint32_t>(MODEM_DTR | MODEM_RTS));
    EXPECT_EQ(r.port[0].lines, 7u);
    EXPECT_EQ(r.port[0].cflag & (CSIZE | PARENB), static_cast<uint32_t>(CS7 | PARENB));
    EXPECT_EQ(r.port[1].open, 0u);
    device_close(fd);
    // Asking moved no line of a port nobody holds.
    LineErrorRecord after = all_counts();
    for (int k = 0; k < LINE_CHANGE_KINDS; k++)
        EXPECT_EQ(after.changes[2][k], counts.changes[2][k]) << k;
}

TEST_F(ModemLines, FlapAndRingAreCountedWhileNobodyLooks)
{
    boot_with_machine("board 1 isa 1 0x180 5\nfault 1.3 flap 1\nfault 1.4 ring 1\n");
    // A program holds port 1.3 open, so its plug gives it DSR and DCD.
    int fd = open(at("dev/ttye13").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    usleep(250000);
    LineErrorRecord before = all_counts();
    // Nobody asks until 3.5 s after the start: the flap has changed DSR and
    // DCD three times (at 1, 2 and 3 s); the ring indicator was on from 1 s
    // to 2 s, one ring, counted as TIOCGICOUNT counts it, when it ends.
    usleep(3250000);
    LineErrorRecord r = all_counts();
    close(fd);
    EXPECT_EQ(r.changes[2][CHG_DSR] - before.changes[2][CHG_DSR], 3u);
    EXPECT_EQ(r.changes[2][CHG_DCD] - before.changes[2][CHG_DCD], 3u);
    EXPECT_EQ(r.changes[2][CHG_CTS] - before.changes[2][CHG_CTS], 0u);
    EXPECT_EQ(r.changes[2][CHG_RI], 0u);
    EXPECT_EQ(r.changes[3][CHG_RI], 1u);
    EXPECT_EQ(r.changes[3][CHG_DSR], 0u);
}

TEST_F(ModemLines, DeviceFarEndThatHangsUpChangesItsLines)
{
    if (access("/usr/bin/socat", X_OK) != 0)
        GTEST_SKIP() << "socat is not installed (Debian package socat)";
    // socat makes the "real device": two pseudo-terminals joined; the port
    // is relayed to one, the test talks to the other.
    std::string dev = base + "/serial", far = base + "/far";
    pid_t socat = fork();
    ASSERT_GE(socat, 0);
    if (socat == 0) {
        std::string a = "pty,raw,echo=0,link=" + dev, b = "pty,raw,echo=0,link=" + far;
        execl("/usr/bin/socat", "socat", a.c_str(), b.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    struct stat st;
    for (int i = 0; i < 200 && (stat(dev.c_str(), &st) != 0 || stat(far.c_str(), &st) != 0); i++)
        usleep(10000);
    // The device is named by socat's link, which goes when socat ends (its
    // pseudo-terminal's number may soon be another program's).
    boot_with_machine("board 1 isa 1 0x180 5\nport 1.3 device " + dev + "\n");
    LineErrorRecord r = all_counts();
    EXPECT_EQ(r.changes[2][CHG_CTS], 0u);
    EXPECT_EQ(r.changes[2][CHG_DCD], 0u);
    // socat ends: the device hangs up, its lines go off.
    kill(socat, SIGTERM);
    waitpid(socat, nullptr, 0);
    for (int i = 0; i < 100 && r.changes[2][CHG_DCD] == 0; i++) {
        usleep(20000);
        r = all_counts();
    }
    EXPECT_EQ(r.changes[2][CHG_CTS], 1u);
    EXPECT_EQ(r.changes[2][CHG_DSR], 1u);
    EXPECT_EQ(r.changes[2][CHG_DCD], 1u);
}

}  // namespace

// Waits until the change counts of a port (index) reach n for CTS, DSR and
// DCD, or a second passed; the counts.
LineErrorRecord wait_changes(int port, uint32_t n)
{
    LineErrorRecord r = all_counts();
    for (int i = 0; i < 50 && r.changes[port][CHG_DCD] < n; i++) {
        usleep(20000);
        r = all_counts();
    }
    usleep(100000);
    return all_counts();
}

TEST_F(ModemLines, OpeningRaisesDtrAndRtsAndTheLastCloseDropsThemUnderHupcl)
{
    boot_with_machine("board 1 isa 1 0x180 5\n");
    std::string node = at("dev/ttye11");
    // Nobody has the port open: its plug gives it no lines.
    LineErrorRecord r = all_counts();
    EXPECT_EQ(r.changes[0][CHG_DCD], 0u);
    int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    r = wait_changes(0, 1);
    for (int k : {CHG_CTS, CHG_DSR, CHG_DCD})
        EXPECT_EQ(r.changes[0][k], 1u) << "opened " << k;
    close(fd);  // HUPCL is set: DTR and RTS drop
    r = wait_changes(0, 2);
    for (int k : {CHG_CTS, CHG_DSR, CHG_DCD})
        EXPECT_EQ(r.changes[0][k], 2u) << "closed " << k;
    fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    r = wait_changes(0, 3);
    close(fd);  // without HUPCL they stay up
    usleep(300000);
    r = all_counts();
    for (int k : {CHG_CTS, CHG_DSR, CHG_DCD})
        EXPECT_EQ(r.changes[0][k], 3u) << "closed without hupcl " << k;
}

TEST_F(ModemLines, RtsCtsFlowControlHoldsOutputWhileCtsIsOff)
{
    for (const char *lines : {"lines real\n", "lines fast\n"}) {
        SCOPED_TRACE(lines);
        boot_with_machine(std::string(lines) + "board 1 isa 1 0x180 5\n");
        int fd = open(at("dev/ttye11").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        struct termios t;
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        cfmakeraw(&t);
        t.c_cflag |= CRTSCTS;
        cfsetospeed(&t, B38400);
        cfsetispeed(&t, B38400);
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        usleep(100000);
        // RTS off: the plug turns CTS off, and the port holds what it sends.
        int ctl = open_node("ttye11");
        ASSERT_GE(ctl, 0);
        set_modem_out(ctl, MODEM_DTR);
        usleep(50000);
        write_all(fd, std::string(100, 'h'));
        EXPECT_EQ(read_for(fd, 100, 500).size(), 0u);
        set_modem_out(ctl, MODEM_DTR | MODEM_RTS);
        EXPECT_EQ(read_for(fd, 100, 1000).size(), 100u);
        device_close(ctl);
        close(fd);
        ASSERT_EQ(halt(), 0);
        remove_tree(dir);
    }
}
