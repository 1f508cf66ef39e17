// Build state: whether the kernel of a host tree waits for a build, kept as
// DIR/etc/conf/.rebuild and DIR/etc/conf/cf.d/build.status (see
// host/idtools/idtools.h).
#pragma once

#include <string>

// True while a configuration change waits for a kernel build.
bool rebuild_flag_set(const std::string &root);

// Sets the rebuild flag and forgets the result of the last build.
void mark_rebuild(const std::string &root);
