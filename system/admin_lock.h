// One administrator at a time: the lock the programs hold while they may
// change the driver's files on a host (space.c, the descriptions, the nodes,
// inittab, init.d/kernel, chan.ap, the kernel build).
//
// The super-user's run takes the lock at start-up and holds it to its end;
// the system drops it when the program ends however it ends.  A second run
// that finds it held is told who holds it (program and process) and chooses:
// wait until it is given up, or go on without it, when it may only look
// (ruvaadm) or ends (ruvainst).  A run without the lock changes nothing: the
// operations that would change the driver's files show admin_refusal_box
// instead.  A run by another user takes no lock and holds no one up; the
// files' own permissions keep it from changing them.
//
// The lock is /etc/.q7a8.lock in the host (platform/file_lock.h): root's
// own file, mode 0600, which no other user can open, let alone lock.
#pragma once

#include <cstddef>

#include "platform/file_lock.h"

// The host path of the lock file.
extern const char ADMIN_LOCK_PATH[];

// Takes the lock for program without asking anyone (for a front end without
// a screen): FILE_LOCK_TAKEN, FILE_LOCK_BUSY with *holder saying who holds
// it, or FILE_LOCK_REFUSED (errno says why).
FileLockResult admin_lock_try(const char *program, FileLockHolder *holder);

// Names a holder for the user: "ruvaadm, process 1234", "another program,
// process 1234", or the program alone when its process is not known.
void admin_lock_holder_text(char *text, size_t size, const FileLockHolder &holder);

// What admin_lock_start did.
enum AdminLockStart {
    ADMIN_LOCK_AT_ONCE,  // taken at once, or not needed (not the super-user)
    ADMIN_LOCK_WAITED,   // taken after waiting: what was read before is stale
    ADMIN_LOCK_WITHOUT,  // not taken: the run must change nothing
};

// Takes the lock for program ("ruvaadm", "ruvainst") when the running user
// is the super-user.  When another holds it, a message box says who and
// offers to wait (W) or to go on without it (any other key; look_only_text
// says what going on means).  The screen must be running.
AdminLockStart admin_lock_start(const char *program, const char *look_only_text);

// True unless this run goes on without the lock it needed.
bool admin_may_change();

// The box that refuses a change to a run without the lock: why, then a key.
void admin_refusal_box();
