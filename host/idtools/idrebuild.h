// idrebuild: the reboot tool of the simulated host (see host/idtools/idtools.h).
#pragma once

#include <string>
#include <vector>

// idrebuild: makes the next boot run a kernel of the present configuration;
// fails, with the last build's messages, when the last build failed.
int idrebuild(const std::string &root, const std::vector<std::string> &args);
