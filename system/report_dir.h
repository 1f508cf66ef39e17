// The directory of the port test's reports: one of their own, in the host's
// /var/log, that only the host's super-user can write, so that no other user
// can plant a name (a link, a FIFO, a file) where a report is about to go.
// The installation makes it; the port test writes there only while it is
// still so.
#pragma once

// The host path of the directory.
constexpr char REPORT_DIR[] = "/var/log/ruva";

// Makes the directory (and /var and /var/log above it) where missing, with
// mode 0755, as the installation does.  Returns 0 when it is there
// afterwards, -1 otherwise.
int make_report_dir();

// Checks that nobody but the host's super-user can make a name in the
// directory: a directory (no link) of root, or of the running user (the
// owner of a simulated host, its super-user), that nobody else can write.
// (Whether the running user may write there is the creation's to tell.)  Returns 0, or -1 with errno set and the
// reason (a short text naming the directory) in reason (capacity bytes).
int check_report_dir(char *reason, int capacity);
