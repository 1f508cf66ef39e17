// The simulated line in time: a character arrives no earlier than its bits
// take, and a flush of a port discards what its line still holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "host/tree/hostfs.h"
#include "host_fixture.h"
#include "platform/device.h"
#include "platform/host.h"
#include "platform/termio.h"

namespace {

using LineTime = HostTest;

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

// Seconds of the monotonic clock.
double now_s()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The median time (ms) one character takes out of fd and back into it
// (through its loopback plug), over five tries.
double median_round_trip(int fd)
{
    std::vector<double> ms;
    for (int k = 0; k < 5; k++) {
        double sent = now_s();
        write_all(fd, "x");
        if (read_for(fd, 1, 1000) != "x")
            return -1;
        ms.push_back((now_s() - sent) * 1000.0);
        usleep(20000);
    }
    std::sort(ms.begin(), ms.end());
    return ms[2];
}

TEST_F(LineTime, ACharacterArrivesNoEarlierThanItsBitsTake)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\n");
    std::string node = at("dev/ttye11");
    struct Case {
        speed_t speed;
        double bits_ms;  // ten bits of 8N1
    } cases[] = {{B300, 10000.0 / 300}, {B2400, 10000.0 / 2400}, {B38400, 10000.0 / 38400}};
    for (const Case &c : cases) {
        int fd = open_raw(node, c.speed);
        ASSERT_GE(fd, 0);
        usleep(50000);  // the stand-in has seen the new speed
        double rtt = median_round_trip(fd);
        EXPECT_GE(rtt, c.bits_ms) << c.bits_ms;
        EXPECT_LE(rtt, c.bits_ms + 8.0) << c.bits_ms;
        close(fd);
    }
}

TEST_F(LineTime, AFlushDiscardsWhatTheLineStillHolds)
{
    boot_with_machine("lines real\nboard 1 isa 1 0x180 5\n");
    std::string node = at("dev/ttye11");
    // A program writes more than the line carries in four seconds, then
    // closes while most of it still waits for the line.
    int first = open_raw(node, B9600);
    ASSERT_GE(first, 0);
    write_all(first, std::string(4000, 's'));
    usleep(100000);
    close(first);
    // The next program flushes the port as it opens it: nothing stale comes
    // but what was on its way while the stand-in learnt of the flush (at
    // most what the line carries in 50 ms, a busy machine's delay).
    int next = open_raw(node, B9600);
    ASSERT_GE(next, 0);
    ASSERT_EQ(tcflush(next, TCIOFLUSH), 0);
    EXPECT_LE(read_for(next, 4000, 700).size(), 48u);
    // What it sends itself comes back as sent.
    write_all(next, "fresh");
    EXPECT_EQ(read_for(next, 5, 1000), "fresh");
    close(next);
}

}  // namespace
