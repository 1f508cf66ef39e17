// Driver configuration: the q7a8 driver configured on an installed host
// without the administration utility, for tests and benchmarks.
#pragma once

#include <string>

struct Tunables;

// Configures the driver on an installed host as the administration utility's
// registration does (space.c, the System and Node descriptions, the nodes)
// and builds the kernel.  Returns 0 or -1 with err.
int host_configure(const std::string &dir, const Tunables &t, std::string &err);
