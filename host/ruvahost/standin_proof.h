// Proof of the driver stand-in's processes: the processes the system itself
// shows to be a node directory's stand-in, never what a file of the tree
// says, and signals sent to those very processes.
#pragma once

#include <string>
#include <vector>

// The processes proven to be the stand-in of a node directory: each runs
// prog (or the file that stood at that path before a rebuild replaced it)
// and holds the directory's pid file open.  Each is given as a process
// descriptor (which names that very process, not a later one with its
// number); the caller closes them.  The pid file's text is not used.
std::vector<int> proven_stand_ins(const std::string &nodedir, const std::string &prog);

// Sends a signal to a process descriptor and waits at most ms for the end.
// True when the process has ended.
bool signal_and_wait(int pidfd, int sig, int ms);
