// Port nodes while the driver runs: the node files of the host's dev/ that
// name a live port become relative symbolic links to the driver's published
// entry ("../.ruvahost/dev/MAJOR/MINOR", see platform/device.h), which itself
// leads to the port's pseudo-terminal, so that any program of this machine
// (picocom, stty, socat) opens the node as the port.  When the driver ends,
// and at every boot and halt for links a driver that died left, each such
// link becomes its node file again.
//
// The walk works below the directory descriptors it opened itself, never
// following a symbolic link, and replaces each node whole (rename).
#pragma once

#include <string>

// Turns the node files of the major whose minor the driver publishes
// (published[minor], 256 entries) into links.  Returns the number linked.
int link_port_nodes(const std::string &root, int major, const bool *published);

// The port minors a running driver of the major publishes, into published
// (256 entries).  False, all clear, when no driver of the major runs.
bool published_port_minors(const std::string &root, int major, bool *published);

// Turns every node link under DIR/dev back into its node file.  Returns the
// number restored.
int restore_port_nodes(const std::string &root);
