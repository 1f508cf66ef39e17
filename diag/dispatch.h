// The command line of ruvadiag: the program's own options (--help, -h,
// --version) and the choice of its subcommand, test, status or metrics,
// which reads the rest of the line itself.  The exit statuses are in
// diag/exit_status.h.
#pragma once

// Runs the program on its command line; returns its exit status.
int diag_main(int argc, char **argv);
