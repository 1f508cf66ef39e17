// Port nodes while the driver runs: the node files of the host's dev/ that
// name a live port become relative symbolic links to the driver's published
// entry ("../.ruvahost/dev/MAJOR/MINOR", see platform/device.h), which itself
// leads to the port's pseudo-terminal, so that any program of this machine
// (picocom, stty, socat) opens the node as the port.  The link stays when the
// driver ends: its target is gone, so that every program's open of the node
// fails (ENOENT; ENXIO through the programs' device_open) until a driver
// publishes the port again, and a terminal program waiting for the node
// finds it again after the next boot.
//
// The walk works below the directory descriptors it opened itself, never
// following a symbolic link, and replaces each node whole (rename).
#pragma once

#include <string>

// Turns the node files of the major whose minor the driver publishes
// (published[minor], DRIVER_MINORS entries) into links.  Returns the number linked.
int link_port_nodes(const std::string &root, int major, const bool *published);

// The port minors a running driver of the major publishes, into published
// (DRIVER_MINORS entries).  False, all clear, when no driver of the major runs.
bool published_port_minors(const std::string &root, int major, bool *published);
