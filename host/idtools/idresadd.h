// idresadd: the resource tool of the simulated host (see host/idtools/idtools.h).
#pragma once

#include <string>
#include <vector>

// idresadd [-d] NAME: records or forgets the resources of a System description.
int idresadd(const std::string &root, const std::vector<std::string> &args);
