// ruvadiag metrics.
#pragma once

// Runs "ruvadiag metrics" with its arguments (argv[0] is "metrics"); returns the exit
// status.
int run_metrics_command(int argc, char **argv);
