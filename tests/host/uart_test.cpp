// The simulated lines as a UART and its tty driver keep them, seen through
// the port nodes with the termios calls of any program: speed 0 hangs up, a
// flush discards what is not yet on the wire, the last close drains and
// leaves nothing to the next program, CTS stops output within the transmit
// FIFO, a break holds the line in its place, speed changes cost no spin,
// mark and space parity, and a port's character size on every line.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host_fixture.h"
#include "platform/device.h"
#include "platform/host.h"
#include "platform/termio.h"

namespace {

using Uart = HostTest;

// Seconds of the monotonic clock.
double now_s()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Opens a node as a program of this machine does, raw at the given speed.
int open_raw(const std::string &node, speed_t speed)
{
    int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

// Sets the speed of an open node.
void set_speed(int fd, speed_t speed)
{
    struct termios t;
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
}

// Opens a host node as the programs do.
int open_node(const std::string &name)
{
    return device_open(host_path("/dev/" + name).c_str(), O_RDWR | TIO_O_NDELAY);
}

// A port request with 4 bytes of data; the value, or -1.
int32_t ask(const std::string &node, int command, int32_t argument = 0)
{
    int fd = open_node(node);
    if (fd < 0)
        return -1;
    int32_t v = argument;
    int rc = device_request(fd, command, 0, 4, &v);
    device_close(fd);
    return rc < 0 ? -1 : v;
}

// The line error and modem-line change counts of every port.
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

// The port counters.
PortCounters port_counters()
{
    PortCounters c{};
    int fd = open_node("q7a8");
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return c;
    EXPECT_GE(device_request(fd, REQ_PORT_COUNTERS, 0, PORT_COUNTERS_SIZE, &c), 0);
    device_close(fd);
    return c;
}

// Writes as much as the node takes now (it is non-blocking); the count.
size_t write_until_full(int fd, size_t most)
{
    std::string chunk(4096, 'o');
    size_t done = 0;
    while (done < most) {
        ssize_t w = write(fd, chunk.data(), std::min(chunk.size(), most - done));
        if (w <= 0)
            break;
        done += static_cast<size_t>(w);
    }
    return done;
}

// What arrives at fd in ms, each byte with the time it was read.
struct Timed {
    std::string data;
    std::vector<double> at;
};
Timed read_timed(int fd, int ms)
{
    Timed r;
    double end = now_s() + ms / 1000.0;
    for (;;) {
        int left = static_cast<int>((end - now_s()) * 1000);
        if (left <= 0)
            break;
        struct pollfd p {
            fd, POLLIN, 0
        };
        if (poll(&p, 1, left) <= 0)
            continue;
        char buf[4096];
        ssize_t k = read(fd, buf, sizeof buf);
        if (k <= 0)
            continue;
        double t = now_s();
        r.data.append(buf, static_cast<size_t>(k));
        r.at.insert(r.at.end(), static_cast<size_t>(k), t);
    }
    return r;
}

// Speed 0 hangs up: DTR and RTS drop (the far end of a cable loses DSR and
// DCD), what is written meanwhile is not carried, and they rise again with
// a speed.
TEST_F(Uart, SpeedZeroHangsUpTheLine)
{
    for (const char *lines : {"lines real\n", "lines fast\n"}) {
        SCOPED_TRACE(lines);
        boot_with_machine(std::string(lines) + "board 1 isa 1 0x180 5\nport 1.3 null 1.4\n");
        int near = open_raw(at("dev/ttye13"), B9600);
        int far = open_raw(at("dev/ttye14"), B9600);
        ASSERT_GE(near, 0);
        ASSERT_GE(far, 0);
        usleep(300000);
        EXPECT_EQ(ask("ttye14", REQ_LINE_STATUS), LINE_CTS | LINE_DSR | LINE_DCD);
        set_speed(near, B0);
        usleep(400000);
        EXPECT_EQ(ask("ttye13", REQ_MODEM_OUT), 0);
        EXPECT_EQ(ask("ttye14", REQ_LINE_STATUS), 0);
        write_all(near, "held at speed 0");
        usleep(400000);
        set_speed(near, B9600);
        usleep(400000);
        EXPECT_EQ(ask("ttye13", REQ_MODEM_OUT), MODEM_DTR | MODEM_RTS);
        EXPECT_EQ(ask("ttye14", REQ_LINE_STATUS), LINE_CTS | LINE_DSR | LINE_DCD);
        EXPECT_EQ(read_for(far, 64, 600), "");
        write_all(near, "after");
        EXPECT_EQ(read_for(far, 5, 2000), "after");
        close(near);
        close(far);
        ASSERT_EQ(halt(), 0);
        remove_tree(dir);
    }
}

// A flush discards everything not yet on the wire, however full the line's
// queue and the pseudo-terminal behind it are.
TEST_F(Uart, AFlushWithAFullQueueLetsNothingOldThrough)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\n");
    int fd = open_raw(at("dev/ttye11"), B38400);
    ASSERT_GE(fd, 0);
    usleep(100000);
    // Written until the line's queue and the pseudo-terminal behind it are
    // full (what comes back through the plug is not read: the line then
    // holds).
    size_t written = 0;
    for (int k = 0; k < 10; k++) {
        written += write_until_full(fd, 200000);
        usleep(30000);
    }
    ASSERT_GT(written, 65536u);
    ASSERT_EQ(tcflush(fd, TCIOFLUSH), 0);
    // What was on its way while the stand-in learnt of the flush, at most
    // (the line's look-ahead and a loaded machine's delay: 100 ms at 3840
    // characters a second).
    EXPECT_LE(read_for(fd, 1 << 20, 1000).size(), 400u);
    write_all(fd, "fresh");
    EXPECT_EQ(read_for(fd, 5, 2000), "fresh");
    close(fd);
}

// The last close waits for the output to drain and only then drops DTR and
// RTS; the far end gets all of it.
TEST_F(Uart, TheLastCloseDrainsThenDropsTheLines)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\nport 1.3 null 1.4\n");
    int far = open_raw(at("dev/ttye14"), B9600);
    ASSERT_GE(far, 0);
    int near = open_raw(at("dev/ttye13"), B9600);
    ASSERT_GE(near, 0);
    usleep(300000);
    std::string text(1440, 'd');  // 1.5 s at 9600
    write_all(near, text);
    close(near);
    usleep(500000);
    // Still draining: the cable still gives the far end DSR and DCD.
    EXPECT_EQ(ask("ttye14", REQ_LINE_STATUS) & (LINE_DSR | LINE_DCD), LINE_DSR | LINE_DCD);
    Timed got = read_timed(far, 2500);
    EXPECT_EQ(got.data.size(), text.size());
    // Then the lines drop.
    EXPECT_EQ(ask("ttye14", REQ_LINE_STATUS) & (LINE_DSR | LINE_DCD), 0);
    close(far);
}

// Nothing of one program reaches the next to open the port: neither what
// arrived for it unread nor what its closing line still carried.
TEST_F(Uart, NothingOfOneOpenerReachesTheNext)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\n");
    std::string node = at("dev/ttye11");
    // Arrived through the loopback plug, never read.
    int first = open_raw(node, B9600);
    ASSERT_GE(first, 0);
    write_all(first, std::string(200, 'u'));
    usleep(600000);
    close(first);
    usleep(200000);
    int next = open_raw(node, B9600);
    ASSERT_GE(next, 0);
    EXPECT_EQ(read_for(next, 1 << 16, 800).size(), 0u);
    close(next);
    usleep(200000);
    // Still on its way when the next program opens the port.
    first = open_raw(node, B9600);
    ASSERT_GE(first, 0);
    write_all(first, std::string(1920, 'w'));
    close(first);
    usleep(300000);
    next = open_raw(node, B9600);
    ASSERT_GE(next, 0);
    EXPECT_EQ(read_for(next, 1 << 16, 2500).size(), 0u);
    write_all(next, "own");
    EXPECT_EQ(read_for(next, 3, 2000), "own");
    close(next);
}

// A program that opens the port right after another closed it loses
// nothing of its own, however late the stand-in sees the hang-up (here while
// it is busy with the other ports of the board, so that a hang-up waits in
// its batch of events).
TEST_F(Uart, AnOpeningRightAfterACloseLosesNothing)
{
    boot_with_machine("board 1 isa 1 0x180 5\n");
    std::vector<int> busy;
    for (const char *name : {"ttye11", "ttye12", "ttye14", "ttye15", "ttye16", "ttye17", "ttye18"}) {
        int fd = open_raw(at(std::string("dev/") + name), B9600);
        ASSERT_GE(fd, 0);
        busy.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread load([&] {
        std::string chunk(64, 'z');
        char buf[4096];
        while (!done)
            for (int fd : busy) {
                if (write(fd, chunk.data(), chunk.size()) < 0) {
                }
                while (read(fd, buf, sizeof buf) > 0) {
                }
            }
    });
    std::string node = at("dev/ttye13");
    int lost = 0;
    for (int k = 0; k < 200; k++) {
        int fd = open_raw(node, B9600);
        ASSERT_GE(fd, 0);
        write_all(fd, "ab");
        if (read_for(fd, 2, 2000) != "ab")
            lost++;
        close(fd);
    }
    done = true;
    load.join();
    for (int fd : busy)
        close(fd);
    EXPECT_EQ(lost, 0);
}

// Dropping CTS under RTS/CTS flow control stops the output within the
// port's transmit FIFO (TxFifo 16 here).
TEST_F(Uart, CtsStopsOutputWithinTheTransmitFifo)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\n");
    for (speed_t speed : {B9600, B38400, B115200}) {
        SCOPED_TRACE(speed);
        int fd = open_raw(at("dev/ttye11"), speed);
        ASSERT_GE(fd, 0);
        struct termios t;
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        t.c_cflag |= CRTSCTS;
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        int ctl = open_node("ttye11");
        ASSERT_GE(ctl, 0);
        usleep(100000);
        write_all(fd, std::string(6000, 'c'));
        read_timed(fd, 200);
        int32_t v = MODEM_DTR;  // RTS off: the plug turns CTS off
        ASSERT_GE(device_request(ctl, REQ_SET_MODEM_OUT, 0, 4, &v), 0);
        uint32_t at_drop = port_counters().received[0];
        usleep(300000);
        uint32_t after = port_counters().received[0];
        EXPECT_LE(after - at_drop, 16u);
        v = MODEM_DTR | MODEM_RTS;
        ASSERT_GE(device_request(ctl, REQ_SET_MODEM_OUT, 0, 4, &v), 0);
        tcflush(fd, TCIOFLUSH);
        device_close(ctl);
        close(fd);
        usleep(200000);
    }
}

// A break holds the line for its length and comes after what was written
// before it.
TEST_F(Uart, ABreakHoldsTheLineInItsPlace)
{
    for (const char *lines : {"lines real\n", "lines fast\n"}) {
        SCOPED_TRACE(lines);
        boot_with_machine(std::string(lines) + "board 1 isa 1 0x180 5\n");
        int fd = open_raw(at("dev/ttye11"), B9600);
        ASSERT_GE(fd, 0);
        int ctl = open_node("ttye11");
        ASSERT_GE(ctl, 0);
        usleep(100000);
        write_all(fd, std::string(480, 'a'));  // half a second at 9600
        int32_t ms = 1000;
        ASSERT_GE(device_request(ctl, REQ_SEND_BREAK, 0, 4, &ms), 0);
        write_all(fd, std::string(96, 'b'));
        Timed got = read_timed(fd, 3500);
        ASSERT_EQ(got.data, std::string(480, 'a') + '\0' + std::string(96, 'b'));
        // Nothing crosses while the break holds the line.
        double gap = got.at[481] - got.at[479];
        EXPECT_GE(gap, 0.95);
        EXPECT_LE(gap, 3.0);
        device_close(ctl);
        close(fd);
        ASSERT_EQ(halt(), 0);
        remove_tree(dir);
    }
}

// CPU seconds a process has used.
double cpu_seconds(int pid)
{
    std::string stat;
    if (read_file("/proc/" + std::to_string(pid) + "/stat", stat) != 0)
        return 0;
    size_t at = stat.rfind(')');
    if (at == std::string::npos)
        return 0;
    // After the command: the state, then utime and stime as the 12th and
    // 13th fields.
    unsigned long long utime = 0, stime = 0;
    if (sscanf(stat.c_str() + at + 2, "%*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu", &utime, &stime) != 2)
        return 0;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU seconds the driver stand-in of the host spent while fn ran.
template <typename F> double driver_cpu(const std::string &dir, F fn)
{
    int pid = driver_pid(dir);
    double c0 = cpu_seconds(pid);
    fn();
    return cpu_seconds(pid) - c0;
}

// A speed change on a busy line costs one reading of the settings, not a
// spin, and the line's rate follows changes made a thousand times a second.
TEST_F(Uart, SpeedChangesOnABusyLineCostNoSpin)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\n");
    int fd = open_raw(at("dev/ttye11"), B38400);
    ASSERT_GE(fd, 0);
    int other = open(at("dev/ttye11").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    usleep(100000);
    // Streams for secs while a second opener changes the speed between
    // 38400 and 19200 every period (0: never); what arrived.
    auto stream = [&](double secs, int period_us) {
        std::atomic<bool> done{false};
        std::thread changer([&] {
            bool low = false;
            while (period_us > 0 && !done) {
                low = !low;
                set_speed(other, low ? B19200 : B38400);
                usleep(static_cast<useconds_t>(period_us));
            }
        });
        size_t got = 0;
        double end = now_s() + secs;
        std::string chunk(512, 's');
        while (now_s() < end) {
            if (write(fd, chunk.data(), chunk.size()) < 0) {
            }
            char buf[8192];
            struct pollfd p {
                fd, POLLIN, 0
            };
            if (poll(&p, 1, 20) > 0) {
                ssize_t k = read(fd, buf, sizeof buf);
                if (k > 0)
                    got += static_cast<size_t>(k);
            }
        }
        done = true;
        changer.join();
        set_speed(other, B38400);
        tcflush(fd, TCIOFLUSH);
        usleep(200000);
        read_for(fd, 1 << 20, 100);
        return got;
    };
    stream(0.5, 0);
    double steady = driver_cpu(dir, [&] { stream(2.0, 0); });
    double changing = driver_cpu(dir, [&] { stream(2.0, 100000); });
    EXPECT_LE(changing, 2 * steady + 0.04) << steady;
    // 38400 and 19200 half the time each: 2880 characters a second.
    size_t got = stream(3.0, 1000);
    EXPECT_NEAR(static_cast<double>(got) / 3.0, 2880.0, 2880.0 * 0.15);
    close(other);
    close(fd);
}

// Mark and space parity are kinds of their own: a port at mark receiving
// from one at odd parity finds a parity error in every character, one at
// mark none.
TEST_F(Uart, MarkAndSpaceParityAreTheirOwn)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\nport 1.3 null 1.4\n");
    // The programs' termio layer sets size and parity (the driver's); the
    // kind of parity is set on the node as any program sets it.
    auto set = [&](const std::string &name, tcflag_t kind) {
        int ctl = open_node(name);
        EXPECT_GE(ctl, 0);
        TermModes m;
        EXPECT_EQ(term_get(ctl, m), 0);
        m.cflag = (m.cflag & ~(TIO_CBAUD | TIO_CSIZE | TIO_PARENB | TIO_PARODD)) | TIO_B9600 | TIO_CS7 | TIO_PARENB;
        EXPECT_EQ(term_set(ctl, m), 0);
        int fd = open(at("dev/" + name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        struct termios t;
        EXPECT_EQ(tcgetattr(fd, &t), 0);
        cfmakeraw(&t);
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(PARODD | CMSPAR | CSIZE)) | CS8 | kind;
        EXPECT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        return std::make_pair(ctl, fd);
    };
    struct Case {
        tcflag_t sender, receiver;
        bool errors;
    } cases[] = {
        {CMSPAR | PARODD, PARODD, true},  // mark to odd
        {CMSPAR, 0, true},                // space to even
        {CMSPAR, PARODD, true},           // space to odd
        {CMSPAR | PARODD, CMSPAR, true},  // mark to space
        {CMSPAR | PARODD, CMSPAR | PARODD, false},
        {CMSPAR, CMSPAR, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sender) + " to " + std::to_string(c.receiver));
        auto [sc, sfd] = set("ttye13", c.sender);
        auto [rc, rfd] = set("ttye14", c.receiver);
        usleep(150000);
        uint32_t before = all_counts().counts[3][ERR_PARITY];
        write_all(sfd, "0123456789");
        read_for(rfd, 10, 1000);
        usleep(100000);
        uint32_t parity = all_counts().counts[3][ERR_PARITY] - before;
        EXPECT_EQ(parity, c.errors ? 10u : 0u);
        for (int fd : {sfd, rfd})
            close(fd);
        for (int fd : {sc, rc})
            device_close(fd);
    }
}

// A port at 7 data bits never delivers an eighth bit, on any line, either
// way: to a remote end's terminal program and from it.
TEST_F(Uart, SevenBitsCutTheEighthOnEveryLine)
{
    for (const char *lines : {"lines fast\n", "lines real\n"}) {
        SCOPED_TRACE(lines);
        boot_with_machine(std::string(lines) + "board 1 isa 1 0x180 5\nport 1.2 remote\n");
        int remote = open_raw(at("dev/remote/b1p2"), B9600);
        ASSERT_GE(remote, 0);
        int port = open_node("ttye12");
        ASSERT_GE(port, 0);
        TermModes m;
        ASSERT_EQ(term_get(port, m), 0);
        m.cflag = (m.cflag & ~(TIO_CBAUD | TIO_CSIZE | TIO_PARENB)) | TIO_B9600 | TIO_CS7;
        m.iflag = 0;
        m.oflag = 0;
        m.lflag = 0;
        ASSERT_EQ(term_set(port, m), 0);
        usleep(200000);
        write_all(port, "\xE9");
        EXPECT_EQ(read_for(remote, 1, 2000), "\x69");
        write_all(remote, "\xE9");
        EXPECT_EQ(read_for(port, 1, 2000), "\x69");
        device_close(port);
        close(remote);
        ASSERT_EQ(halt(), 0);
        remove_tree(dir);
    }
}

}  // namespace
