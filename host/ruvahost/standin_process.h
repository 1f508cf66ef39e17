// The driver stand-in's process as ruvahost sees it: q7a8d started detached
// from ruvahost on a host and waited for until its nodes are up, found
// running in a node directory, and stopped.  Its process control trusts
// nothing written in the tree: only a process proven from the system to be
// the tree's stand-in is signalled (host/ruvahost/standin_proof.h).
#pragma once

#include <string>

// Starts the driver stand-in (q7a8d of the programs directory, "" for the
// one found from the running program) on the host detached from this
// process, and waits for its nodes; it ends when process watch_pid ends (0:
// never).  Its messages go to DIR/.ruvahost/q7a8d.log.  Returns 0, or -1
// with err.
int start_driver(const std::string &dir, const std::string &programs, int watch_pid, std::string &err);

// The process id of the driver running in a node directory: 0 when none
// runs, -1 when one runs whose id cannot be read.
int running_driver(const std::string &nodedir);

// Stops the driver of a node directory and removes what it left.  Only a
// process proven to be this tree's stand-in (q7a8d of the programs
// directory) is signalled; one that cannot be proven sees its node
// directory go and ends by itself.
void stop_driver(const std::string &nodedir, const std::string &programs);
