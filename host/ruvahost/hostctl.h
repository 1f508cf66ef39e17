// Host control: booting, halting and showing a simulated host.
//
// Booting is what a reboot does: a pending kernel rebuild is carried out
// first (its messages in DIR/etc/conf/cf.d/build.log), then the kernel image
// DIR/stand/unix is read and, when it holds the q7a8 driver, the driver
// stand-in q7a8d is started on it and waited for until its nodes are up
// (host/ruvahost/standin_process.h).  What a running host keeps in DIR/.ruvahost is
// in host/ruvahost/run_state.h; the demonstration is in host/ruvahost/demo.h.
#pragma once

#include <string>

struct HostOptions {
    int watch_pid = 0;        // the driver ends when this process ends (0: none)
    std::string programs;     // directory of q7a8d ("" = found from the running program)
    std::string ruvaadm;      // demo: the administration utility ("" = the build's)
    std::string at386term;    // demo: the console adapter ("" = the build's)
    bool in_session = false;  // boot although a demo session holds the host (reboot, the demo itself)
};

// ruvahost boot: returns the exit status (0 booted, 1 failed).  A host that
// is up, or that a demo session holds (unless opt.in_session), is refused,
// naming what has it.
int host_boot(const std::string &dir, const HostOptions &opt);

// ruvahost halt: stops the driver stand-in and removes its run-time files;
// the port nodes stay links whose target is gone (host/tree/nodes.h).  Only a process proven from the
// system to be this tree's stand-in (its executable is opt's q7a8d, and it
// holds this tree's pid file open) is signalled; the pid file's text is
// never trusted.
int host_halt(const std::string &dir, const HostOptions &opt = HostOptions{});

// ruvahost status: prints what is loaded; 0 when the host is up, 3 when it is down.
int host_status(const std::string &dir);

// True when a kernel change (a rebuild to do, or a built image not yet
// booted) waits for a reboot.
bool host_reboot_pending(const std::string &dir);
