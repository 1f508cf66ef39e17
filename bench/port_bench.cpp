// Port throughput benchmark: 64 MiB through a loopback port of the driver
// stand-in, and through a bare pseudo-terminal pair in the same run; prints
// both rates and their ratio.
//
//   bench_port [MiB]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/hostctl.h"
#include "host/hostfs.h"
#include "host/kernel.h"
#include "host/tree.h"
#include "platform/device.h"
#include "platform/host.h"

#ifndef RUVAHOST_DIR
#define RUVAHOST_DIR ""
#endif

// Seconds of the monotonic clock.
static double now_s()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Puts a descriptor in raw mode, non-blocking.
static void make_raw(int fd)
{
    struct termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Writes total bytes to out and reads them back from in, both at once.
// Returns the seconds it took, or -1 when the data did not come back.
static double pump(int out, int in, size_t total)
{
    static char wbuf[65536], rbuf[65536];
    for (size_t i = 0; i < sizeof wbuf; i++)
        wbuf[i] = (char)(i * 7 + 1);
    size_t sent = 0, got = 0;
    double start = now_s();
    while (got < total) {
        struct pollfd p[2] = {{in, POLLIN, 0}, {out, (short)(sent < total ? POLLOUT : 0), 0}};
        int rc = poll(p, 2, 5000);
        if (rc <= 0)
            return -1;
        if (p[0].revents & POLLIN) {
            ssize_t n = read(in, rbuf, sizeof rbuf);
            if (n < 0 && errno != EAGAIN)
                return -1;
            if (n > 0)
                got += (size_t)n;
        }
        if (sent < total && (p[1].revents & POLLOUT)) {
            size_t want = total - sent < sizeof wbuf ? total - sent : sizeof wbuf;
            ssize_t n = write(out, wbuf, want);
            if (n < 0 && errno != EAGAIN)
                return -1;
            if (n > 0)
                sent += (size_t)n;
        }
    }
    return now_s() - start;
}

// Sends total bytes out through a bare pair and back through it (slave to
// master, master to slave), relaying in this process, as the loopback plug
// does in the stand-in.  Returns the seconds it took, or -1.
static double round_trip(int slave, int master, size_t total)
{
    static char wbuf[65536], rbuf[65536], hold[65536];
    size_t sent = 0, got = 0, held = 0;
    double start = now_s();
    while (got < total) {
        struct pollfd p[3] = {{slave, POLLIN, 0},
                              {slave, (short)(sent < total ? POLLOUT : 0), 0},
                              {master, (short)(held ? POLLOUT : POLLIN), 0}};
        if (poll(p, 3, 5000) <= 0)
            return -1;
        if (p[2].revents & POLLIN) {
            ssize_t n = read(master, hold, sizeof hold);
            if (n > 0)
                held = (size_t)n;
        }
        if (held) {
            ssize_t n = write(master, hold, held);
            if (n > 0) {
                memmove(hold, hold + n, held - (size_t)n);
                held -= (size_t)n;
            }
        }
        if (p[0].revents & POLLIN) {
            ssize_t n = read(slave, rbuf, sizeof rbuf);
            if (n > 0)
                got += (size_t)n;
        }
        if (sent < total && (p[1].revents & POLLOUT)) {
            size_t want = total - sent < sizeof wbuf ? total - sent : sizeof wbuf;
            ssize_t n = write(slave, wbuf, want);
            if (n > 0)
                sent += (size_t)n;
        }
    }
    return now_s() - start;
}

// Runs the measurements and prints the ratios.
int main(int argc, char **argv)
{
    size_t mib = argc > 1 ? (size_t)atol(argv[1]) : 64;
    size_t total = mib << 20;
    char tmpl[] = "/tmp/ruva-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        return 1;
    }
    std::string base = tmpl, dir = base + "/host", err;
    CreateOptions opt;
    opt.installed = true;
    opt.programs = RUVAHOST_DIR;
    Tunables t = default_tunables();
    t.boardType[0] = 1;
    t.baseAddr[0] = 0x180;
    t.irq[0] = 5;
    HostOptions hopt;
    hopt.watch_pid = getpid();
    hopt.programs = RUVAHOST_DIR;
    int status = 1;
    if (create_host(dir, opt, err) != 0 || host_configure(dir, t, err) != 0) {
        fprintf(stderr, "bench: %s\n", err.c_str());
    } else if (host_boot(dir, hopt) == 0) {
        setenv("RUVA_ROOT", dir.c_str(), 1);
        int port = device_open(host_path("/dev/ttye11").c_str(), O_RDWR);
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        int slave = -1;
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (port < 0 || slave < 0) {
            fprintf(stderr, "bench: cannot open the ports\n");
        } else {
            make_raw(port);
            make_raw(slave);
            make_raw(master);
            double bare = pump(slave, master, total);
            double trip = round_trip(slave, master, total);
            double stand_in = pump(port, port, total);
            if (bare <= 0 || trip <= 0 || stand_in <= 0) {
                fprintf(stderr, "bench: the data did not come through\n");
            } else {
                double mb = (double)total / 1048576.0;
                printf("bare pair, one way:              %8.1f MiB/s\n", mb / bare);
                printf("bare pair, out and back:         %8.1f MiB/s\n", mb / trip);
                printf("stand-in loopback port:          %8.1f MiB/s\n", mb / stand_in);
                printf("ratio to the bare pair out and back: %5.2f\n", trip / stand_in);
                printf("ratio to the bare pair one way:      %5.2f\n", bare / stand_in);
                status = 0;
            }
        }
        if (port >= 0)
            device_close(port);
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
    }
    host_halt(dir);
    remove_tree(base);
    return status;
}
