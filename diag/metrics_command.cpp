// ruvadiag metrics.
#include "diag/metrics_command.h"

#include "diag/exit_status.h"

// Runs the command.
int run_metrics_command(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return diag_fail("metrics: not built yet");
}
