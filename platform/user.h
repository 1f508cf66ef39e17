// The user the programs run as, as the host sees it.
//
// On a real host (RUVA_ROOT unset or empty) that is the process's effective
// user id.  A simulated host belongs to the user who made it: that user is
// its super-user, as root is of a real host.  The programs learn this from
// the host tree alone, never from a setting: the user is the host's root
// (user id 0) when the tree under RUVA_ROOT and its run-time directory
// .ruvahost are owned by that user and writable by nobody else, and the
// record .ruvahost/superuser, a regular file of the same owner writable by
// nobody else, holds that user's id ("ruvahost create" writes it unless told
// --owner-not-root).  Any other user of that tree, and every user of a tree
// without the record, stays who they are.
#pragma once

// The run-time directory of a simulated host and its super-user record,
// relative to the host's root.
constexpr char SIMULATED_RUN_DIR[] = ".ruvahost";
constexpr char SIMULATED_SUPERUSER[] = "superuser";

// The effective user id as the host sees it (0 for the super-user of a
// simulated host, see above), read each time it is asked for.
int effective_uid();

// The process's own effective user id, for the ownership of files.
int process_uid();
