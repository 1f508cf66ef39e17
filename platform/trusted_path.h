// Trusted programs: what a run as root may execute.
//
// A process running as root (effective user id 0) executes a program only
// when nobody but root can have put it there or changed it: the file itself,
// every file a symbolic link on the way leads to, every link met, and every
// directory looked in from "/" of this machine down to the file (the host
// tree's own directories and those above it alike) belong to root and are
// writable by nobody else (no write bit for group or others).  A directory
// that others may write is accepted only when it is root's and has the
// sticky bit (/tmp): there nobody else can remove or rename the root-owned
// name found in it.  The program itself must be a regular file; a program
// missing from trusted directories passes (starting it fails as it would).  This is the
// rule of a secure search path, applied to the one path a command names.
//
// Any other process runs as the user it is, on that user's own files, and is
// not checked: nothing it executes gains rights it lacks.
#pragma once

#include <string>

// Why a program was not trusted.
struct TrustFailure {
    std::string path;    // the path of this machine that failed (the program, a link or a directory above it)
    std::string reason;  // what is wrong with it ("owned by user 1001", "writable by others", ...)
};

// Checks that path (a path of this machine, as a command names its program)
// may be executed by a root run.  Returns 0 when it may, or when the process
// is not root; -1 with *failure set (when not null) to the first file that
// failed the check otherwise.
int check_trusted_program(const std::string &path, TrustFailure *failure);

// The same check for a process whatever its user id (for the tests and for
// callers that check on behalf of root ahead of a run).
int check_trusted_program_always(const std::string &path, TrustFailure *failure);

// The failure of the last program a command refused to run (see
// run_command); empty when none was refused.
extern TrustFailure last_untrusted_program;
