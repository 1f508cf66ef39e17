// What a port's program reads of bad characters and breaks, as termio's
// input modes make it (set with stty on the node), and how the line's
// mismatches are counted.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "host/tree/hostfs.h"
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

// Characters received and transmitted by the first port.
void port_one_counts(uint32_t &rx, uint32_t &tx)
{
    rx = tx = 0;
    int fd = device_open(host_path("/dev/q7a8").c_str(), O_RDWR | TIO_O_NDELAY);
    ASSERT_GE(fd, 0);
    PortCounters rec{};
    EXPECT_GE(device_request(fd, REQ_PORT_COUNTERS, 0, PORT_COUNTERS_SIZE, &rec), 0);
    device_close(fd);
    rx = rec.received[0];
    tx = rec.transmitted[0];
}

// What the loopback port received and sent since the last call: each
// character once, whatever bytes its reader got of it.
void expect_counted_once(uint32_t &rx0, uint32_t &tx0, uint32_t sent, const std::string &what)
{
    uint32_t rx = 0, tx = 0;
    port_one_counts(rx, tx);
    EXPECT_EQ(tx - tx0, sent) << what;
    EXPECT_EQ(rx - rx0, sent) << what;
    rx0 = rx;
    tx0 = tx;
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
    uint32_t rx0 = 0, tx0 = 0;
    port_one_counts(rx0, tx0);
    for (const Case &c : cases) {
        stty(base, node, c.modes);
        write_all(fd, "abcdef");
        EXPECT_EQ(read_for(fd, c.got.size() + 1, 500), c.got) << c.modes[2];
        expect_counted_once(rx0, tx0, 6, c.modes.back());
    }
    // A data 0377 under PARMRK arrives doubled, so that it is no mark.
    stty(base, node, {"raw", "-echo", "inpck", "parmrk"});
    write_all(fd, "\xff\x01");
    EXPECT_EQ(read_for(fd, 4, 500), "\xff\xff\x01");
    expect_counted_once(rx0, tx0, 2, "a doubled 0377");
    close(fd);
    // Whatever the reader got, each bad character counted once.
    LineErrorRecord r = all_counts();
    EXPECT_EQ(r.counts[0][ERR_FRAMING], 10u);
    EXPECT_EQ(r.counts[0][ERR_PARITY], 0u);
}

}  // namespace

// Opens a host node as the programs do.
int open_port(const std::string &name)
{
    return device_open(host_path("/dev/" + name).c_str(), O_RDWR | TIO_O_NDELAY);
}

// Sets a port's speed and frame as the programs do.
void set_frame(int fd, uint32_t speed, uint32_t frame)
{
    TermModes m;
    ASSERT_EQ(term_get(fd, m), 0);
    m.cflag = (m.cflag & ~(TIO_CBAUD | TIO_CSIZE | TIO_PARENB | TIO_PARODD | TIO_CSTOPB)) | speed | frame;
    m.iflag = 0;
    ASSERT_EQ(term_set(fd, m), 0);
}

TEST_F(PortInput, MismatchesAcrossACableCountAsAReceiverFindsThem)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\nport 1.1 null 1.2\n");
    int a = open_port("ttye11"), b = open_port("ttye12");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    struct Case {
        const char *what;
        uint32_t send_speed, send_frame, recv_speed, recv_frame;
        uint32_t framing, parity;  // what the receiver counts of 10 characters
    } cases[] = {
        {"speed", TIO_B38400, TIO_CS8, TIO_B9600, TIO_CS8, 10, 0},
        {"size", TIO_B9600, TIO_CS8, TIO_B9600, TIO_CS7, 10, 0},
        {"parity on one end", TIO_B9600, TIO_CS7, TIO_B9600, TIO_CS7 | TIO_PARENB, 0, 10},
        {"odd and even", TIO_B9600, TIO_CS7 | TIO_PARENB | TIO_PARODD, TIO_B9600, TIO_CS7 | TIO_PARENB, 0, 10},
        {"receiver wants two stop bits", TIO_B9600, TIO_CS8, TIO_B9600, TIO_CS8 | TIO_CSTOPB, 10, 0},
        {"sender gives two stop bits", TIO_B9600, TIO_CS8 | TIO_CSTOPB, TIO_B9600, TIO_CS8, 0, 0},
        {"same frame", TIO_B9600, TIO_CS8, TIO_B9600, TIO_CS8, 0, 0},
    };
    for (const Case &c : cases) {
        set_frame(a, c.send_speed, c.send_frame);
        set_frame(b, c.recv_speed, c.recv_frame);
        usleep(30000);
        LineErrorRecord before = all_counts();
        write_all(a, "0123456789");
        EXPECT_EQ(read_for(b, 10, 1000).size(), 10u) << c.what;
        LineErrorRecord after = all_counts();
        EXPECT_EQ(after.counts[1][ERR_FRAMING] - before.counts[1][ERR_FRAMING], c.framing) << c.what;
        EXPECT_EQ(after.counts[1][ERR_PARITY] - before.counts[1][ERR_PARITY], c.parity) << c.what;
        EXPECT_EQ(after.counts[0][ERR_FRAMING] + after.counts[0][ERR_PARITY], 0u) << c.what;  // the sender
    }
    device_close(a);
    device_close(b);
}

// Sends a break on a port's line through the driver.
void send_break(const std::string &name)
{
    int fd = open_port(name);
    ASSERT_GE(fd, 0);
    int32_t ms = 100;
    EXPECT_GE(device_request(fd, REQ_SEND_BREAK, 0, 4, &ms), 0);
    device_close(fd);
}

// The characters waiting in a port's input queue.
int input_queue(const std::string &name)
{
    int fd = open_port(name);
    EXPECT_GE(fd, 0);
    int32_t n = -1;
    EXPECT_GE(device_request(fd, REQ_INPUT_QUEUE, 0, 4, &n), 0);
    device_close(fd);
    return n;
}

TEST_F(PortInput, ABreakArrivesAsTheInputModesSay)
{
    boot_with_machine("board 1 isa 1 0x180 5\n");
    std::string node = at("dev/ttye11");
    int fd = open_raw(node);
    ASSERT_GE(fd, 0);
    struct Case {
        std::vector<std::string> modes;
        std::string got;
    } cases[] = {
        {{"raw", "-echo", "-brkint", "-ignbrk", "parmrk"}, std::string("\xff\0\0", 3)},
        {{"raw", "-echo", "-brkint", "ignbrk", "parmrk"}, ""},
        {{"raw", "-echo", "-brkint", "-ignbrk", "-parmrk"}, std::string("\0", 1)},
    };
    for (const Case &c : cases) {
        stty(base, node, c.modes);
        send_break("ttye11");
        EXPECT_EQ(read_for(fd, c.got.size() + 1, 400), c.got) << c.modes[3] << " " << c.modes[4];
    }
    close(fd);
    LineErrorRecord r = all_counts();
    EXPECT_EQ(r.counts[0][ERR_BREAK], 3u);  // counted whatever the reader got
}

TEST_F(PortInput, ABreakInterruptsTheProgramOfAPortWithBrkint)
{
    boot_with_machine("board 1 isa 1 0x180 5\n");
    std::string node = at("dev/ttye11"), mark = base + "/interrupted";
    // A shell in a session of its own, the port its controlling terminal,
    // catching SIGINT.
    std::string script = "exec 0<>'" + node + "' 1>&0; stty raw -echo brkint -ignbrk; trap 'echo INT >>" + mark +
                         "' INT; echo ready >>" + mark + ".ready; while :; do sleep 0.05; done";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl("/usr/bin/setsid", "setsid", "/bin/sh", "-c", script.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string text;
    for (int i = 0; i < 200 && read_file(mark + ".ready", text) != 0; i++)
        usleep(10000);
    ASSERT_EQ(text, "ready\n");
    // Characters that came back through the plug and wait unread.
    int fd = open_port("ttye11");
    ASSERT_GE(fd, 0);
    write_all(fd, std::string(100, 'w'));
    device_close(fd);
    for (int i = 0; i < 100 && input_queue("ttye11") < 100; i++)
        usleep(10000);
    EXPECT_EQ(input_queue("ttye11"), 100);
    send_break("ttye11");
    for (int i = 0; i < 200 && read_file(mark, text) != 0; i++)
        usleep(10000);
    EXPECT_EQ(text, "INT\n");
    // The interrupt flushed the input.
    EXPECT_EQ(input_queue("ttye11"), 0);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
