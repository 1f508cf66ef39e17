// What the benchmarks share: a simulated host of four 8-port ISA boards on
// loopback plugs, booted with fast lines, and the clocks they measure with.
#pragma once

#include <string>

#include "host/ruvahost/hostctl.h"

// Seconds of the monotonic clock.
double now_s();

// CPU seconds (user and system) process pid has used.
double cpu_seconds(int pid);

// The process id of the host's running driver stand-in (0 when none).
int driver_process(const std::string &dir);

// Lays out an installed host at dir with four 8-port ISA boards in the
// machine and configured, every port on a loopback plug, and boots it with
// hopt (watch_pid set to this process, the programs from programs).
// Returns 0, or -1 with the reason in err.
int make_bench_host(const std::string &dir, const char *programs, HostOptions &hopt, std::string &err);
