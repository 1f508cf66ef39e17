// Port throughput benchmark: thirty-two busy ports.  Four 8-port boards on
// loopback plugs, every port written to and read back at once, through the
// driver stand-in and, as the reference measured in the same run, through a
// bare echo relay over 32 pseudo-terminal pairs (one process, one event
// loop, large reads).  Prints both rates, the CPU time each relay spends per
// byte, and the ratios; checks that the stand-in's counts are exact.
//
// Then the same ports on real lines, each case against the bare relay on the
// same load: 38400 and 115200 flat out (the relay fed at the same byte
// rate), the 38400 stream with every port's speed changed ten times a second
// against the same stream without changes, and single characters at 2,000 a
// second on every port.
//
//   bench_port [SECONDS]     (each measurement, default 2; three rounds)
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_host.h"
#include "host/ruvahost/create.h"
#include "host/ruvahost/hostctl.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "host/tree/kernel.h"
#include "host/tree/paths.h"
#include "platform/device.h"
#include "platform/device_wire.h"
#include "platform/host.h"

#ifndef RUVAHOST_DIR
#define RUVAHOST_DIR ""
#endif

namespace {

constexpr int PORTS = DRIVER_PORTS;

// Puts a descriptor in raw mode, non-blocking.
void make_raw(int fd)
{
    struct termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The bare echo relay: what comes from each master goes back into it.
[[noreturn]] void bare_relay(const std::vector<int> &masters)
{
    int ep = epoll_create1(0);
    std::vector<std::string> held(masters.size());
    for (size_t i = 0; i < masters.size(); i++) {
        struct epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, masters[i], &ev);
    }
    static char buf[65536];
    struct epoll_event events[64];
    for (;;) {
        int n = epoll_wait(ep, events, 64, -1);
        for (int k = 0; k < n; k++) {
            uint32_t i = events[k].data.u32;
            int fd = masters[i];
            bool was_held = !held[i].empty();
            if (events[k].events & EPOLLOUT) {
                ssize_t w = write(fd, held[i].data(), held[i].size());
                if (w > 0)
                    held[i].erase(0, static_cast<size_t>(w));
            } else if (events[k].events & EPOLLIN) {
                ssize_t r = read(fd, buf, sizeof buf);
                if (r <= 0)
                    continue;
                ssize_t w = write(fd, buf, static_cast<size_t>(r));
                if (w < r)
                    held[i].assign(buf + (w > 0 ? w : 0), static_cast<size_t>(r - (w > 0 ? w : 0)));
            }
            if (was_held == held[i].empty()) {  // changed: wait for room or for data
                struct epoll_event ev {};
                ev.events = held[i].empty() ? EPOLLIN : EPOLLOUT;
                ev.data.u32 = i;
                epoll_ctl(ep, EPOLL_CTL_MOD, fd, &ev);
            }
        }
    }
}

// What a load run moved.
struct Load {
    double seconds;
    unsigned long long received;
    std::vector<unsigned long long> sent, got;
};

// Keeps every port busy for the given seconds: writes whenever it takes
// more, reads everything that comes back; then stops writing and drains.
Load load(const std::vector<int> &fds, double seconds)
{
    Load r{0, 0, std::vector<unsigned long long>(fds.size()), std::vector<unsigned long long>(fds.size())};
    int ep = epoll_create1(0);
    for (size_t i = 0; i < fds.size(); i++) {
        struct epoll_event ev {};
        ev.events = EPOLLIN | EPOLLOUT;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, fds[i], &ev);
    }
    static char wbuf[4096], rbuf[65536];
    memset(wbuf, 'b', sizeof wbuf);
    struct epoll_event events[64];
    double start = now_s(), end = start + seconds;
    bool writing = true;
    unsigned long long counted = 0;
    for (;;) {
        double t = now_s();
        if (writing && t >= end) {
            writing = false;
            r.seconds = t - start;
            counted = 0;
            for (unsigned long long g : r.got)
                counted += g;
            r.received = counted;
            for (size_t i = 0; i < fds.size(); i++) {
                struct epoll_event ev {};
                ev.events = EPOLLIN;
                ev.data.u32 = static_cast<uint32_t>(i);
                epoll_ctl(ep, EPOLL_CTL_MOD, fds[i], &ev);
            }
        }
        int n = epoll_wait(ep, events, 64, writing ? 100 : 500);
        if (n <= 0 && !writing)
            break;  // drained
        for (int k = 0; k < n; k++) {
            uint32_t i = events[k].data.u32;
            if (events[k].events & EPOLLIN) {
                ssize_t g = read(fds[i], rbuf, sizeof rbuf);
                if (g > 0)
                    r.got[i] += static_cast<unsigned long long>(g);
            }
            if (writing && (events[k].events & EPOLLOUT)) {
                ssize_t w = write(fds[i], wbuf, sizeof wbuf);
                if (w > 0)
                    r.sent[i] += static_cast<unsigned long long>(w);
            }
        }
    }
    close(ep);
    return r;
}

// What the measurements of one relay add up to.
struct Result {
    double seconds;  // loaded
    double bytes;    // came back while loaded
    double cpu;      // CPU seconds of the relay
    double moved;    // came back in all
};

// Measures a relay process over the ports once, adding to r.
void measure(const std::vector<int> &fds, int relay_pid, double seconds, Result &r, Load &l)
{
    double cpu0 = cpu_seconds(relay_pid);
    l = load(fds, seconds);
    r.cpu += cpu_seconds(relay_pid) - cpu0;
    r.seconds += l.seconds;
    r.bytes += static_cast<double>(l.received);
    for (unsigned long long g : l.got)
        r.moved += static_cast<double>(g);
}

// The port counters of the stand-in.
bool counters(uint32_t rx[DRIVER_PORTS], uint32_t tx[DRIVER_PORTS])
{
    int fd = device_open(host_path("/dev/q7a8").c_str(), O_RDWR);
    if (fd < 0)
        return false;
    PortCounters rec{};
    int rc = device_request(fd, REQ_PORT_COUNTERS, 0, PORT_COUNTERS_SIZE, &rec);
    device_close(fd);
    memcpy(rx, rec.received, sizeof rec.received);
    memcpy(tx, rec.transmitted, sizeof rec.transmitted);
    return rc >= 0;
}

// What a timed load moved: the bytes each port got back within the time.
struct Timed {
    double seconds;
    std::vector<unsigned long long> got;
};

// Keeps every port busy for the given seconds, writing flat out (pace 0) or
// pace bytes a second to each port, in a write every 10 ms; reads what
// comes back.  Counts only what came within the time; what is still on its
// way is flushed away afterwards.
Timed timed_load(const std::vector<int> &fds, double seconds, double pace)
{
    Timed r{0, std::vector<unsigned long long>(fds.size(), 0)};
    int ep = epoll_create1(0);
    for (size_t i = 0; i < fds.size(); i++) {
        struct epoll_event ev {};
        ev.events = pace > 0 ? EPOLLIN : EPOLLIN | EPOLLOUT;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, fds[i], &ev);
    }
    static char wbuf[4096], rbuf[65536];
    memset(wbuf, 't', sizeof wbuf);
    std::vector<double> owed(fds.size(), 0);
    struct epoll_event events[64];
    double start = now_s(), end = start + seconds, tick = start;
    for (;;) {
        double t = now_s();
        if (t >= end)
            break;
        if (pace > 0 && t >= tick) {
            for (size_t i = 0; i < fds.size(); i++) {
                owed[i] += pace * 0.01;
                size_t n = static_cast<size_t>(owed[i]);
                ssize_t w = n > 0 ? write(fds[i], wbuf, n < sizeof wbuf ? n : sizeof wbuf) : 0;
                if (w > 0)
                    owed[i] -= static_cast<double>(w);
            }
            tick += 0.01;
        }
        double wait = (pace > 0 ? tick : end) - now_s();
        int n = epoll_wait(ep, events, 64, wait > 0 ? static_cast<int>(wait * 1000) + 1 : 0);
        for (int k = 0; k < n; k++) {
            uint32_t i = events[k].data.u32;
            if (events[k].events & EPOLLIN) {
                ssize_t g = read(fds[i], rbuf, sizeof rbuf);
                if (g > 0)
                    r.got[i] += static_cast<unsigned long long>(g);
            }
            if (pace <= 0 && (events[k].events & EPOLLOUT))
                if (write(fds[i], wbuf, sizeof wbuf) < 0) {
                }
        }
    }
    r.seconds = now_s() - start;
    close(ep);
    for (int fd : fds)
        tcflush(fd, TCIOFLUSH);
    usleep(200000);
    for (int fd : fds)
        while (read(fd, rbuf, sizeof rbuf) > 0) {
        }
    return r;
}

// Sets every port to the speed.
void set_speed(const std::vector<int> &fds, speed_t speed)
{
    for (int fd : fds) {
        struct termios t;
        if (tcgetattr(fd, &t) == 0) {
            cfsetispeed(&t, speed);
            cfsetospeed(&t, speed);
            tcsetattr(fd, TCSANOW, &t);
        }
    }
    usleep(100000);
}

// Waits until what the ports' programs wrote beyond the lines' queues
// (kept by their pseudo-terminals, which a flush does not reach) has gone
// out, then takes away what came back.
void settle(const std::vector<int> &fds)
{
    static char rbuf[65536];
    for (int k = 0; k < 400; k++) {
        bool empty = true;
        for (int fd : fds) {
            int32_t queued = 0;
            if (device_request(fd, REQ_OUTPUT_QUEUE, 0, 4, &queued) >= 0 && queued > 0)
                empty = false;
            while (read(fd, rbuf, sizeof rbuf) > 0) {
            }
        }
        if (empty)
            break;
        usleep(10000);
    }
    usleep(50000);
    for (int fd : fds)
        while (read(fd, rbuf, sizeof rbuf) > 0) {
        }
}

// The sum of what a timed load moved.
double moved(const Timed &t)
{
    double sum = 0;
    for (unsigned long long g : t.got)
        sum += static_cast<double>(g);
    return sum;
}

// Changes the speed of every port between 38400 and 19200 every period
// (in a thread of its own) while it lives.
struct SpeedChanger {
    std::atomic<bool> done{false};
    std::thread thread;
    SpeedChanger(const std::vector<int> &fds, double period)
    {
        thread = std::thread([this, &fds, period] {
            bool low = false;
            double next = now_s();
            while (!done) {
                low = !low;
                for (int fd : fds) {
                    struct termios t;
                    if (tcgetattr(fd, &t) == 0) {
                        cfsetispeed(&t, low ? B19200 : B38400);
                        cfsetospeed(&t, low ? B19200 : B38400);
                        tcsetattr(fd, TCSANOW, &t);
                    }
                }
                next += period;
                double wait = next - now_s();
                if (wait > 0)
                    usleep(static_cast<useconds_t>(wait * 1e6));
            }
        });
    }
    ~SpeedChanger()
    {
        done = true;
        thread.join();
    }
};

// Writes one character at a time to every port, rate characters a second to
// each, the ports' writes spread evenly over time (one writer thread), and
// reads what comes back; the characters that came back within the time.
double single_characters(const std::vector<int> &fds, double seconds, double rate)
{
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Each write at its time: slept up to the last 100 us, spun after.
        prctl(PR_SET_TIMERSLACK, 1UL);
        double step = 1.0 / (rate * static_cast<double>(fds.size()));
        double next = now_s();
        size_t k = 0;
        while (!done) {
            double wait = next - now_s();
            if (wait > 1e-4) {
                struct timespec ts {
                    0, static_cast<long>((wait - 1e-4) * 1e9)
                };
                nanosleep(&ts, nullptr);
            }
            while (now_s() < next) {
            }
            if (write(fds[k], "s", 1) < 0) {
            }
            k = (k + 1) % fds.size();
            next += step;
        }
    });
    int ep = epoll_create1(0);
    for (size_t i = 0; i < fds.size(); i++) {
        struct epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, fds[i], &ev);
    }
    static char rbuf[65536];
    struct epoll_event events[64];
    double end = now_s() + seconds, got = 0;
    while (now_s() < end) {
        int n = epoll_wait(ep, events, 64, 20);
        for (int k = 0; k < n; k++) {
            ssize_t g = read(fds[events[k].data.u32], rbuf, sizeof rbuf);
            if (g > 0)
                got += static_cast<double>(g);
        }
    }
    done = true;
    writer.join();
    close(ep);
    usleep(100000);
    for (int fd : fds)
        while (read(fd, rbuf, sizeof rbuf) > 0) {
        }
    return got;
}

// The stand-in's CPU a byte over its bare relay's for the same bytes.
struct Compared {
    double cpu = 0, bytes = 0, secs = 0, bare_cpu = 0, bare_bytes = 0;
    double ratio() const { return (cpu / bytes) / (bare_cpu / bare_bytes); }
};

// The ports at a speed written flat out through the stand-in, alternating
// with the bare relay fed at the same byte rate, for rounds.
Compared flat_out(const std::vector<int> &ports, const std::vector<int> &slaves, int driver, int relay, double seconds,
                  int rounds)
{
    Compared c;
    for (int round = 0; round < rounds; round++) {
        double c0 = cpu_seconds(driver);
        Timed t = timed_load(ports, seconds, 0);
        c.cpu += cpu_seconds(driver) - c0;
        settle(ports);
        c.bytes += moved(t);
        c.secs += t.seconds;
        double pace = moved(t) / t.seconds / PORTS;
        c0 = cpu_seconds(relay);
        Timed b = timed_load(slaves, seconds, pace);
        c.bare_cpu += cpu_seconds(relay) - c0;
        c.bare_bytes += moved(b);
    }
    return c;
}

// The real-lines cases, each against the bare relay measured in the same
// run: 32 ports at 38400 and at 115200 written flat out (the relay fed at
// the same byte rate), the 38400 stream with every port's speed changed ten
// times a second, and single characters at 2,000 a second on every port.
// Returns 0 when it could run.
int real_lines_case(const std::string &dir, const HostOptions &hopt, const std::vector<int> &slaves, int relay,
                    double seconds)
{
    std::string machine;
    if (read_file(path_join(dir, "machine"), machine) != 0 ||
        write_file(path_join(dir, "machine"), "lines real\n" + machine) != 0 || host_halt(dir, hopt) != 0 ||
        host_boot(dir, hopt) != 0)
        return -1;
    std::vector<int> ports;
    for (int b = 0; b < 4; b++)
        for (int p = 1; p <= 8; p++) {
            std::string node = "/dev/tty" + std::string(1, static_cast<char>('e' + b)) + "1" + std::to_string(p);
            int fd = device_open(host_path(node).c_str(), O_RDWR);
            if (fd >= 0) {
                make_raw(fd);
                ports.push_back(fd);
            }
        }
    int driver = driver_process(dir);
    if (static_cast<int>(ports.size()) != PORTS || driver <= 0)
        return -1;
    const int rounds = 2;
    printf(
        "\nlines real, 32 ports written flat out, %d rounds of %.1f s each, alternating with the bare\n"
        "echo relay fed at the same byte rate (a write to each port every 10 ms)\n",
        rounds, seconds);
    for (speed_t speed : {B38400, B115200}) {
        unsigned line = speed == B38400 ? 3840 : 11520;
        set_speed(ports, speed);
        Compared c = flat_out(ports, slaves, driver, relay, seconds, rounds);
        printf("at %6u: stand-in %8.0f B/s a port (line rate %u)  %6.0f ns CPU a byte, bare %6.0f ns\n", line * 10,
               c.bytes / c.secs / PORTS, line, c.cpu / c.bytes * 1e9, c.bare_cpu / c.bare_bytes * 1e9);
        printf("           CPU a byte ratio (stand-in / bare):   %5.2f   (goal at most 1.1)\n", c.ratio());
    }
    // Speed changes on busy lines: the same 38400 stream, every port's speed
    // changed ten times a second (to 19200 and back).
    set_speed(ports, B38400);
    double steady_cpu = 0, steady_secs = 0, changed_cpu = 0, changed_secs = 0;
    for (int round = 0; round < rounds; round++) {
        double c0 = cpu_seconds(driver);
        Timed t = timed_load(ports, seconds, 0);
        steady_cpu += cpu_seconds(driver) - c0;
        steady_secs += t.seconds;
        settle(ports);
        c0 = cpu_seconds(driver);
        {
            SpeedChanger changer(ports, 0.1);
            t = timed_load(ports, seconds, 0);
        }
        changed_cpu += cpu_seconds(driver) - c0;
        changed_secs += t.seconds;
        set_speed(ports, B38400);
        settle(ports);
    }
    printf("speed changes: 32 ports at 38400 flat out, each port's speed changed 10 times a second\n");
    printf("stand-in:  %5.2f %% of one core with the changes, %5.2f %% without\n", changed_cpu / changed_secs * 100,
           steady_cpu / steady_secs * 100);
    printf("           CPU ratio (changes / none):   %5.2f   (goal at most 2)\n",
           (changed_cpu / changed_secs) / (steady_cpu / steady_secs));
    // Single characters: every port written one character at a time, 2,000
    // a second each, as interactive programs write.
    double chars = 0, cpu = 0, bare_chars = 0, bare_cpu = 0;
    for (int round = 0; round < rounds; round++) {
        double c0 = cpu_seconds(driver);
        chars += single_characters(ports, seconds, 2000);
        cpu += cpu_seconds(driver) - c0;
        c0 = cpu_seconds(relay);
        bare_chars += single_characters(slaves, seconds, 2000);
        bare_cpu += cpu_seconds(relay) - c0;
    }
    printf("single characters: 32 ports at 38400, each written one character at a time, 2000 a second\n");
    printf("stand-in:  %8.0f characters a second a port  %6.0f ns CPU a character, bare %6.0f ns\n",
           chars / (rounds * seconds) / PORTS, cpu / chars * 1e9, bare_cpu / bare_chars * 1e9);
    printf("           CPU a character ratio (stand-in / bare):   %5.2f   (goal at most 1.5)\n",
           (cpu / chars) / (bare_cpu / bare_chars));
    for (int fd : ports)
        device_close(fd);
    return 0;
}
}  // namespace

// Runs the measurements and prints the ratios.
int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 2.0;
    if (seconds <= 0)
        seconds = 2.0;
    char tmpl[] = "/tmp/ruva-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        return 1;
    }
    std::string base = tmpl, dir = base + "/host", err;
    // Four 8-port ISA boards, every port on a loopback plug, fast lines.
    HostOptions hopt;
    int status = 1;
    std::vector<int> ports, masters, slaves;
    pid_t relay = -1;
    if (make_bench_host(dir, RUVAHOST_DIR, hopt, err) != 0) {
        fprintf(stderr, "bench: %s\n", err.c_str());
    } else {
        setenv("RUVA_ROOT", dir.c_str(), 1);
        for (int b = 0; b < 4; b++)
            for (int p = 1; p <= 8; p++) {
                std::string node = "/dev/tty" + std::string(1, static_cast<char>('e' + b)) + "1" + std::to_string(p);
                int fd = device_open(host_path(node).c_str(), O_RDWR);
                if (fd >= 0) {
                    make_raw(fd);
                    ports.push_back(fd);
                }
            }
        for (int i = 0; i < PORTS; i++) {
            int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0)
                break;
            int s = open(ptsname(m), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (s < 0)
                break;
            make_raw(m);
            make_raw(s);
            masters.push_back(m);
            slaves.push_back(s);
        }
        int driver = driver_process(dir);
        if (static_cast<int>(ports.size()) != PORTS || static_cast<int>(slaves.size()) != PORTS || driver <= 0) {
            fprintf(stderr, "bench: cannot open the 32 ports and pairs\n");
        } else if ((relay = fork()) == 0) {
            bare_relay(masters);
        } else {
            for (int m : masters)
                close(m);
            Result bare{0, 0, 0, 0}, stand_in{0, 0, 0, 0};
            std::vector<unsigned long long> sent(PORTS, 0), got(PORTS, 0);
            const int rounds = 3;
            for (int round = 0; round < rounds; round++) {
                Load l;
                measure(slaves, relay, seconds, bare, l);
                measure(ports, driver, seconds, stand_in, l);
                for (int p = 0; p < PORTS; p++) {
                    sent[p] += l.sent[p];
                    got[p] += l.got[p];
                }
            }
            // Every byte written came back, and the driver counted each one
            // transmitted and received.
            uint32_t rx[DRIVER_PORTS], tx[DRIVER_PORTS];
            bool exact = counters(rx, tx);
            for (int p = 0; p < PORTS && exact; p++)
                exact = got[p] == sent[p] && tx[p] == static_cast<uint32_t>(sent[p]) &&
                        rx[p] == static_cast<uint32_t>(got[p]);
            double bare_rate = bare.bytes / bare.seconds, bare_cpu = bare.cpu / bare.moved;
            double rate = stand_in.bytes / stand_in.seconds, cpu = stand_in.cpu / stand_in.moved;
            printf("32 busy loopback ports, %d rounds of %.1f s each, alternating\n", rounds, seconds);
            printf("bare echo relay:   %8.1f MiB/s  %6.2f ns CPU a byte\n", bare_rate / 1048576.0, bare_cpu * 1e9);
            printf("driver stand-in:   %8.1f MiB/s  %6.2f ns CPU a byte\n", rate / 1048576.0, cpu * 1e9);
            printf("throughput ratio (stand-in / bare):   %5.2f   (goal at least 0.90)\n", rate / bare_rate);
            printf("CPU a byte ratio (stand-in / bare):   %5.2f   (goal at most 1.25)\n", cpu / bare_cpu);
            printf("stand-in counts: %s\n",
                   exact ? "exact (every port's counts are what was written and read)" : "WRONG");
            status = exact ? 0 : 1;
            for (int fd : ports)
                device_close(fd);
            ports.clear();
            if (real_lines_case(dir, hopt, slaves, relay, seconds) != 0) {
                fprintf(stderr, "bench: cannot run the real lines case\n");
                status = 1;
            }
        }
        if (relay > 0) {
            kill(relay, SIGKILL);
            waitpid(relay, nullptr, 0);
        }
        for (int fd : ports)
            device_close(fd);
        for (int s : slaves)
            close(s);
    }
    host_halt(dir, hopt);
    remove_tree(base);
    return status;
}
