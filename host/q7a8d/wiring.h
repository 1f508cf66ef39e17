// The ports as the machine wires them: an endpoint for every port of a live
// board, published at its two minors, and its far end joined to it (a
// loopback plug, a null-modem cable to another port, a remote end with its
// links under DIR/dev/remote, a device of this machine, or nothing).
#pragma once

#include <string>

// Makes the ports of the live slots, the remote ends and their links, and
// the device far ends.  Returns 0 or -1 with err.
int make_ports(std::string &err);
