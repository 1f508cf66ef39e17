// ruvadiag status.
#pragma once

// Runs "ruvadiag status" with its arguments (argv[0] is "status"); returns the exit
// status.
int run_status_command(int argc, char **argv);
