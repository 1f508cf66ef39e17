// What the stand-in publishes and removes again: its node directory under
// DIR/.ruvahost/dev/MAJOR (locked through its pid file), the links of the
// port minors and remote ends and the status file; at the end the port
// nodes stay links to the minors it no longer publishes (host/tree/nodes.h).
#pragma once

#include <string>

// Takes the node directory and its lock.  Returns 0 or -1 with err.
int take_node_dir(std::string &err);

// Publishes a symbolic link; remembered for removal.
int publish_link(const std::string &target, const std::string &path);

// Writes the status file: what each slot is and where the remote ends are.
void write_status();

// True while the host tree and the watched process are still there.
bool host_still_there();

// Removes everything the stand-in published and lets go of its lock.
void unpublish();
