// Lock files: one program at a time may hold the lock of a host, as vipw
// holds /etc/.pwd.lock.
//
// The lock is a write lock (fcntl, whole file) on an open descriptor of a
// file that stays in place between runs.  It is the lock, never the file's
// presence, that counts: the system drops it when its holder ends however it
// ends (a crash or a kill included), and a file left by an earlier run locks
// nothing.  While held, the file holds the holder's process id and program
// name ("1234 ruvaadm\n"), only for telling others who holds it; the holder
// itself is taken from the lock (F_GETLK), not from that text.
//
// Nobody else can take it to block the holder: the file is created mode
// 0600 by the running user, so no other user can open it, and a file found
// there is used only when it is a regular file of the running user with no
// other link, that neither group nor others can open.  Root working on a
// simulated host that another user owns makes the file that user's (the
// host's super-user), so that the owner's own programs can lock it later.  Anything else at the
// name (another user's file, a link, a FIFO, a directory) is refused, never
// written to.  The path is a host path resolved inside the host root
// (platform/host.h).
#pragma once

#include <string>

// Who holds a lock that could not be taken.
struct FileLockHolder {
    int pid;              // the holder's process id (0 when unknown)
    std::string program;  // the program name it wrote, "" when unknown
};

// The results of file_lock_take.
enum FileLockResult {
    FILE_LOCK_TAKEN,    // the lock is ours until file_lock_release or the end
    FILE_LOCK_BUSY,     // another process holds it (*holder says which)
    FILE_LOCK_REFUSED,  // the file cannot be used (errno says why: EPERM for
                        // a file that is not ours alone, else the system's)
};

// Takes the lock at the host path without waiting, creating the file when
// it is missing, and writes "PID PROGRAM\n" into it once taken.  The
// descriptor stays open (close-on-exec) while the lock is held.  A lock this
// process holds already is taken again at once.
FileLockResult file_lock_take(const std::string &path, const char *program, FileLockHolder *holder);

// Gives the lock up (nothing when none is held).
void file_lock_release();
