// idbuild: the kernel build of the simulated host (see host/idtools/idtools.h and
// host/tree/kernel.h).
#pragma once

#include <string>
#include <vector>

// idbuild: builds the kernel image from the configuration, with the C compiler.
// quiet suppresses the messages (the log is still written).
int idbuild(const std::string &root, const std::vector<std::string> &args, bool quiet = false);

// The C compiler idbuild uses.
std::string c_compiler();
