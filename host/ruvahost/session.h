// Demo sessions: a demo running on a host holds the host's session file
// (DIR/.ruvahost/session) locked, with its process id in it, so that a
// second demo or a boot by hand is refused while it runs.
#pragma once

#include <string>

// The session file of a host.
std::string session_path(const std::string &dir);

// The process id of the demo session that holds the host: 0 when none
// does, -1 when one does whose id cannot be read.
int demo_session(const std::string &dir);

// Takes the host for a demo session: locks its session file and writes this
// process's id into it (when the file is another user's, for instance root's
// on a user's host, the lock alone is taken).  Returns the descriptor (the
// lock lasts while it is open), or -1 with *holder set to the session that
// has the host (as demo_session gives it; 0 when the file cannot be had).
int take_session(const std::string &dir, int *holder);

// Gives the host back: the session file emptied (no id stays in it), the
// lock released.
void end_session(int fd);

// How a session holding the host is named in a refusal.
std::string session_name(int pid);
