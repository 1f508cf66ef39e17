// idmknod: the node tool of the simulated host (see host/idtools/idtools.h).
#pragma once

#include <string>
#include <vector>

// idmknod: makes the device nodes of every installed Node description.
int idmknod(const std::string &root, const std::vector<std::string> &args);

// Writes a device node file for the simulated host (see platform/device_wire.h).
int write_node_file(const std::string &path, int major, int minor);
