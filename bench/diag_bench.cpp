// ruvadiag status benchmark: thirty-two busy ports.  Four 8-port boards on
// loopback plugs, every port kept busy by a process of its own, and the
// status of all 32 read as ruvadiag status reads it (the counts, line errors
// and modem-line changes of every port in one request each on the control
// node, the rest from each port's node) against, as the reference measured
// in the same run, the same reading with the line errors and changes taken
// with one request on each port's node.  The characters received and
// transmitted have no request of a port: both sides read them in the one
// request for every port.  The two alternate, several rounds; the ratio is
// the reference's time over ruvadiag's.
//
// Then the CPU of one ruvadiag metrics run, the program started as cron
// starts it, beside that of ruvadiag --version (the start of the program
// alone) and the driver stand-in's CPU answering it.
//
//   bench_diag [ROUNDS [IDLE]]  (default 5; each round reads the ports 20
//                                times a side, one reading of each in turn;
//                                IDLE idle processes, default 2000)
//
// Last, the wall-clock time of ruvadiag status and metrics of the 32 ports,
// now idle, against ruvadiag --version, on the quiet host and beside IDLE
// idle processes: a reading asks the driver which ports are open, so its
// cost does not grow with the host's processes (within 4 x --version).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "diag/port_status.h"
#include "host/ruvahost/hostctl.h"
#include "host/tree/entries.h"
#include "host/tree/hostfs.h"
#include "monitor/port_figures.h"
#include "platform/device.h"
#include "platform/host.h"

#ifndef RUVAHOST_DIR
#define RUVAHOST_DIR ""
#endif
#ifndef RUVADIAG_PATH
#define RUVADIAG_PATH ""
#endif

namespace {

constexpr int PORTS = 32;

// A process that keeps the 32 ports busy until killed: writes whenever a
// port takes more and reads what comes back through its plug.
pid_t keep_busy()
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    std::vector<struct pollfd> fds;
    for (int i = 0; i < PORTS; i++) {
        char node[16];
        snprintf(node, sizeof node, "/dev/tty%c1%d", 'e' + i / 8, i % 8 + 1);
        int fd = open(host_path(node).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        struct termios t;
        if (fd >= 0 && tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        fds.push_back({fd, POLLIN | POLLOUT, 0});
    }
    static char buf[4096];
    memset(buf, 'b', sizeof buf);
    for (;;) {
        if (poll(fds.data(), fds.size(), 100) < 0)
            continue;
        for (struct pollfd &p : fds) {
            if (p.revents & POLLIN)
                while (read(p.fd, buf, sizeof buf) > 0) {
                }
            if (p.revents & POLLOUT)
                if (write(p.fd, buf, 1024) < 0) {
                }
        }
    }
}

// What ruvadiag status reads of the 32 ports.
void read_as_ruvadiag(const int *indexes, DiagPort *ports)
{
    std::string why;
    read_diag_ports(indexes, PORTS, true, ports, &why);
}

// The reference: the same, with the line errors and changes of each port
// asked on its own node (the characters in the one request for all).
void read_per_port(const int *indexes, DiagPort *ports)
{
    PortCounters counters{};
    read_port_counters(counters);
    const char *pairs[PORTS];
    PortReading readings[PORTS];
    bool opened[PORTS];
    for (int i = 0; i < PORTS; i++) {
        DiagPort &d = ports[i];
        d = DiagPort{};
        d.index = indexes[i];
        snprintf(d.pair, sizeof d.pair, "tty%c1%d/%c1%d", 'e' + d.index / 8, d.index % 8 + 1, 'E' + d.index / 8,
                 d.index % 8 + 1);
        pairs[i] = d.pair;
        d.received = counters.received[d.index];
        d.transmitted = counters.transmitted[d.index];
        int fd = open_port_node(d.pair);
        uint32_t counts[LINE_ERROR_KINDS + LINE_CHANGE_KINDS] = {};
        d.errors_known = fd >= 0 && device_request(fd, REQ_LINE_ERRORS, 0, sizeof counts, counts) >= 0;
        if (fd >= 0)
            device_close(fd);
        memcpy(d.errors, counts, sizeof d.errors);
        memcpy(d.changes, counts + LINE_ERROR_KINDS, sizeof d.changes);
    }
    read_ports(pairs, PORTS, true, readings, opened);
    for (int i = 0; i < PORTS; i++) {
        ports[i].opened = opened[i];
        ports[i].reading = readings[i];
    }
}

// The board-wide counts alone, as ruvadiag reads them.
void counts_as_ruvadiag(const int *, DiagPort *)
{
    DriverFigures figures;
    read_driver_figures(figures);
}

// The same counts with one request a port.
void counts_per_port(const int *indexes, DiagPort *)
{
    PortCounters counters{};
    read_port_counters(counters);
    for (int i = 0; i < PORTS; i++) {
        char pair[16];
        snprintf(pair, sizeof pair, "tty%c1%d", 'e' + indexes[i] / 8, indexes[i] % 8 + 1);
        int fd = open_port_node(pair);
        uint32_t counts[LINE_ERROR_KINDS + LINE_CHANGE_KINDS];
        if (fd >= 0) {
            device_request(fd, REQ_LINE_ERRORS, 0, sizeof counts, counts);
            device_close(fd);
        }
    }
}

using Reader = void (*)(const int *, DiagPort *);

// Adds the seconds of times readings by a and by b, taken in turn one
// reading each, to *sa and *sb.
void time_in_turn(Reader a, Reader b, const int *indexes, int times, double *sa, double *sb)
{
    DiagPort ports[PORTS];
    for (int k = 0; k < times; k++) {
        double t0 = now_s();
        a(indexes, ports);
        double t1 = now_s();
        b(indexes, ports);
        *sa += t1 - t0;
        *sb += now_s() - t1;
    }
}

// Runs ruvadiag with the arguments, its output thrown away; returns its
// CPU seconds (user and system), and its wall-clock seconds in *wall.
double run_ruvadiag(const std::vector<const char *> &args, double *wall = nullptr)
{
    double started = now_s();
    struct rusage before, after;
    getrusage(RUSAGE_CHILDREN, &before);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char *> argv = {const_cast<char *>(RUVADIAG_PATH)};
        for (const char *a : args)
            argv.push_back(const_cast<char *>(a));
        argv.push_back(nullptr);
        execv(RUVADIAG_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (wall != nullptr)
        *wall = now_s() - started;
    getrusage(RUSAGE_CHILDREN, &after);
    auto secs = [](const struct timeval &tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    return secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime);
}

// Starts count processes that sleep until killed; their ids into pids.
void start_idle(int count, std::vector<pid_t> &pids)
{
    for (int i = 0; i < count; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            for (;;)
                pause();
        }
        if (pid < 0)
            break;
        pids.push_back(pid);
    }
}

// Ends the idle processes.
void end_idle(std::vector<pid_t> &pids)
{
    for (pid_t pid : pids)
        kill(pid, SIGKILL);
    for (pid_t pid : pids)
        waitpid(pid, nullptr, 0);
    pids.clear();
}

// The wall-clock time of ruvadiag status and metrics of the 32 ports against
// that of ruvadiag --version, taken in turn, the fastest of rounds each;
// returns true when both are within four times --version.
bool time_against_version(int rounds, const char *what)
{
    double version = 1e9, status = 1e9, metrics = 1e9, t = 0;
    for (int r = 0; r < rounds * 3; r++) {
        run_ruvadiag({"--version"}, &t);
        version = t < version ? t : version;
        run_ruvadiag({"status"}, &t);
        status = t < status ? t : status;
        run_ruvadiag({"metrics"}, &t);
        metrics = t < metrics ? t : metrics;
    }
    bool within = status <= 4 * version && metrics <= 4 * version;
    printf("%s: ruvadiag status %6.2f ms (%4.1f x --version), metrics %6.2f ms (%4.1f x), --version %5.2f ms: %s\n",
           what, status * 1e3, status / version, metrics * 1e3, metrics / version, version * 1e3,
           within ? "within 4 x" : "BEYOND 4 x");
    return within;
}

}  // namespace

// Runs the measurements and prints the ratio and the CPU figures.
int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    if (rounds < 1)
        rounds = 5;
    int idle_processes = argc > 2 ? atoi(argv[2]) : 2000;
    if (idle_processes < 0)
        idle_processes = 2000;
    const int times = 20;
    char tmpl[] = "/tmp/ruva-bench-diag-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        return 1;
    }
    std::string base = tmpl, dir = base + "/host", err;
    HostOptions hopt;
    int status = 1;
    if (make_bench_host(dir, RUVAHOST_DIR, hopt, err) != 0) {
        fprintf(stderr, "bench: cannot make the host: %s\n", err.c_str());
    } else {
        setenv("RUVA_ROOT", dir.c_str(), 1);
        pid_t busy = keep_busy();
        usleep(300000);
        int driver = driver_process(dir);
        int indexes[PORTS];
        for (int i = 0; i < PORTS; i++)
            indexes[i] = i;
        DiagPort check[PORTS];
        read_as_ruvadiag(indexes, check);
        bool all_read = all_ports_read(check, PORTS);
        for (int i = 0; i < PORTS; i++)
            all_read = all_read && check[i].errors_known && check[i].reading.in_use;
        double ours = 0, theirs = 0, counts_ours = 0, counts_theirs = 0;
        for (int r = 0; r < rounds; r++) {
            time_in_turn(read_as_ruvadiag, read_per_port, indexes, times, &ours, &theirs);
            time_in_turn(counts_as_ruvadiag, counts_per_port, indexes, times, &counts_ours, &counts_theirs);
        }
        int readings = rounds * times;
        printf("32 busy loopback ports, %d rounds of %d readings a side, one of each in turn\n", rounds, times);
        printf("ruvadiag status (counts in one request for all ports): %8.3f ms a reading\n", ours / readings * 1e3);
        printf("reference (line errors and changes, one request a port): %6.3f ms a reading\n",
               theirs / readings * 1e3);
        printf("status ratio (reference / ruvadiag):        %5.2f\n", theirs / ours);
        printf("counts alone: one request for all %8.3f ms, one a port %8.3f ms, ratio %5.2f\n",
               counts_ours / readings * 1e3, counts_theirs / readings * 1e3, counts_theirs / counts_ours);
        double metrics_cpu = 0, version_cpu = 0, driver_cpu = 0;
        for (int r = 0; r < rounds; r++) {
            double d0 = cpu_seconds(driver);
            metrics_cpu += run_ruvadiag({"metrics"});
            driver_cpu += cpu_seconds(driver) - d0;
            version_cpu += run_ruvadiag({"--version"});
        }
        printf(
            "ruvadiag metrics of 32 ports: %6.2f ms CPU a run (ruvadiag --version %5.2f ms; "
            "driver stand-in answering %5.2f ms)\n",
            metrics_cpu / rounds * 1e3, version_cpu / rounds * 1e3, driver_cpu / rounds * 1e3);
        printf("every port read, its counts in the record, held by the busy process: %s\n", all_read ? "yes" : "NO");
        status = all_read ? 0 : 1;
        kill(busy, SIGKILL);
        waitpid(busy, nullptr, 0);
        // Idle ports, on a quiet host and beside many idle processes: what a
        // reading costs does not grow with the host's processes.
        usleep(200000);
        time_against_version(rounds, "32 idle ports");
        std::vector<pid_t> idle;
        start_idle(idle_processes, idle);
        char what[64];
        snprintf(what, sizeof what, "32 idle ports, %d idle processes", static_cast<int>(idle.size()));
        time_against_version(rounds, what);
        end_idle(idle);
    }
    host_halt(dir, hopt);
    remove_tree(base);
    return status;
}
