// Driver stand-in: the q7a8 driver of a simulated host, as a process.
//
// It takes its tunables and its major number from the kernel image, finds the
// configured boards in the simulated machine, publishes the control minor
// (a Unix socket) and the two minors of every port of a live board (links to
// the port's pseudo-terminal) in its node directory, and relays each port's
// data to its far end, counting what every port receives and transmits.
//
// A board is live when the machine has a board of its type at its place: a
// PCI board at its bus and device number; an ISA board at its I/O address and
// interrupt, the interrupt configured in the kernel (interrupt 2 stands as
// vector 9).  Any other configured board stays dark: its nodes give ENXIO.
//
// The stand-in ends on SIGTERM, SIGINT or SIGHUP, when its node directory is
// removed (the host is gone) or when the process it watches ends, and always
// removes what it published.
#pragma once

#include <string>
#include <vector>

#include "host/kernel.h"
#include "host/machine.h"

struct DriverOptions {
    std::string root;     // the host tree
    int watch_pid = 0;    // end when this process ends (0: none)
    int ready_fd = -1;    // "ok\n" or "error: ...\n" is written here once the nodes are up
};

// A configured slot and what became of it.
struct SlotState {
    int slot;             // 0 to 3
    int type;             // board type code, 0 for an empty slot
    int machine_board;    // the machine's board number, 0 when dark
    int ports;            // ports of the board
    std::string why;      // what the slot is, in words
};

// Matches the configured slots of the kernel with the machine's boards.
std::vector<SlotState> match_slots(const KernelInfo &k, const Machine &m);

// Runs the driver stand-in until it is told to end.  Returns the exit status.
int driver_run(const DriverOptions &opt);
