// The benchmarks' host and clocks.
#include "bench/bench_host.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/ruvahost/create.h"
#include "host/tree/entries.h"
#include "host/tree/fields.h"
#include "host/tree/hostfs.h"
#include "host/tree/kernel.h"
#include "host/tree/paths.h"
#include "tests/support/host_configure.h"

// Seconds of the monotonic clock.
double now_s()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU seconds of a process: to the nanosecond from its scheduler figures
// (the relays measured are single-threaded), else in clock ticks from its
// stat line.
double cpu_seconds(int pid)
{
    std::string text;
    if (read_file("/proc/" + std::to_string(pid) + "/schedstat", text, 4096) == 0) {
        std::vector<std::string> f = split_fields(text);
        if (!f.empty() && f[0].find_first_not_of("0123456789") == std::string::npos)
            return static_cast<double>(atoll(f[0].c_str())) / 1e9;
    }
    if (read_file("/proc/" + std::to_string(pid) + "/stat", text, 4096) != 0)
        return 0;
    size_t at = text.rfind(')');
    if (at == std::string::npos)
        return 0;
    // Fields after the command: state is field 3; utime and stime are 14 and 15.
    std::vector<std::string> f = split_fields(text.substr(at + 2));
    if (f.size() < 13)
        return 0;
    return static_cast<double>(atoll(f[11].c_str()) + atoll(f[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The driver stand-in's process id, from its published pid file.
int driver_process(const std::string &dir)
{
    for (const std::string &n : list_dir(path_join(dir, ".ruvahost/dev"))) {
        std::string text;
        if (read_file(path_join(dir, ".ruvahost/dev/" + n + "/pid"), text) == 0 && atoi(text.c_str()) > 0)
            return atoi(text.c_str());
    }
    return 0;
}

// Makes and boots the four-board host.
int make_bench_host(const std::string &dir, const char *programs, HostOptions &hopt, std::string &err)
{
    CreateOptions opt;
    opt.installed = true;
    opt.programs = programs;
    static const unsigned addr[4] = {0x180, 0x200, 0x280, 0x300};
    static const int irq[4] = {5, 3, 7, 10};
    Tunables t = default_tunables();
    std::string machine;
    for (int b = 0; b < 4; b++) {
        t.boardType[b] = 1;
        t.baseAddr[b] = static_cast<uint16_t>(addr[b]);
        t.irq[b] = irq[b];
        char line[64];
        snprintf(line, sizeof line, "board %d isa 1 0x%X %d\n", b + 1, addr[b], irq[b]);
        machine += line;
    }
    hopt.watch_pid = getpid();
    hopt.programs = programs;
    if (create_host(dir, opt, err) != 0 || write_file(path_join(dir, "machine"), machine) != 0 ||
        host_configure(dir, t, err) != 0)
        return -1;
    if (host_boot(dir, hopt) != 0) {
        err = "the host does not boot";
        return -1;
    }
    return 0;
}
