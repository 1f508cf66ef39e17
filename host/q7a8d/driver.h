// Driver stand-in: the q7a8 driver of a simulated host, as a process.
//
// It takes its tunables and its major number from the kernel image, finds the
// configured boards in the simulated machine (host/tree/slots.h), publishes the
// control minor (a Unix socket) and the two minors of every port of a live
// board (links to the port's pseudo-terminal) in its node directory, turns
// the ports' node files into links to them (host/tree/nodes.h), and relays each
// port's data to its far end in one event loop over every port, counting what
// every port receives and transmits.  At "lines real" each line carries what
// its port's speed and frame allow (host/q7a8d/line.h).  The control requests are
// answered by host/q7a8d/control.h.
//
// The stand-in ends on SIGTERM, SIGINT or SIGHUP, when its node directory is
// removed (the host is gone) or when the process it watches ends, and always
// removes what it published.
#pragma once

#include <string>
#include <vector>

#include "host/tree/kernel.h"
#include "host/tree/machine.h"
#include "host/tree/slots.h"

struct DriverOptions {
    std::string root;   // the host tree
    int watch_pid = 0;  // end when this process ends (0: none)
    int ready_fd = -1;  // "ok\n" or "error: ...\n" is written here once the nodes are up
};

// Runs the driver stand-in until it is told to end.  Returns the exit status.
int driver_run(const DriverOptions &opt);
