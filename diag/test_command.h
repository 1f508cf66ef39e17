// ruvadiag test: the port test without a screen.
#pragma once

// Runs "ruvadiag test" with its arguments (argv[0] is "test"); returns the
// exit status.
int run_test_command(int argc, char **argv);
