// ruvadiag test: the port test without a screen.
#include "diag/test_command.h"

#include <cstdio>

// Runs the port test from the command line.
int run_test_command(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    fprintf(stderr, "ruvadiag: test: not built yet\n");
    return 2;
}
