// idinstall: the package tool of the simulated host (see host/idtools/idtools.h).
#pragma once

#include <string>
#include <vector>

// The first character major number idinstall hands out.
constexpr int FIRST_MAJOR = 45;

// idinstall -a|-d|-u [-k] NAME: adds, removes or updates a package from the
// description files and driver files in cwd.
int idinstall(const std::string &root, const std::vector<std::string> &args, const std::string &cwd);
