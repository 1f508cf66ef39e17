// ruvadiag status.
#include "diag/status_command.h"

#include "diag/exit_status.h"

// Runs the command.
int run_status_command(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return diag_fail("status: not built yet");
}
