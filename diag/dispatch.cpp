// The program's own options and the choice of its subcommand.
#include "diag/dispatch.h"

#include <cstdio>
#include <cstring>

#include "diag/exit_status.h"
#include "diag/metrics_command.h"
#include "diag/status_command.h"
#include "diag/test_command.h"

namespace {

// Routes a command line to one of three subcommands and turns anything else into a usage failure.
// diag_main looks at argv[1] alone: help and version are answered on standard output, a known
// command gets the rest of the line, and what is left goes to diag_fail, whose status becomes the
// return value.
const char USAGE[] =
    "Usage: ruvadiag COMMAND [OPTION...]\n"
    "       ruvadiag --help | --version\n"
    "\n"
    "Diagnostics of the RUVA Velmora family serial boards from a command line.\n"
    "\n"
    "Commands:\n"
    "  test [--board N | --all] [--seconds S] [--speed B[,B...]] [--frame F[,F...]]\n"
    "       [--load PCT] [--sweep] [--json]\n"
    "      run the port test on one board or all of them, at one or several speeds\n"
    "      and frames or every one of the band (--sweep); exit 0 when every port\n"
    "      passed, 1 when any failed (ruvadiag test --help tells more)\n"
    "  status [PORT...] [--json]\n"
    "      the counts, line errors, modem lines, queues and settings of the ports\n"
    "      (all configured ports, or those named: ttye11 or board.port as 1.1)\n"
    "  metrics [--textfile DIR]\n"
    "      the same figures in the Prometheus text format, on standard output or\n"
    "      written to DIR/ruvadiag.prom for the node exporter's textfile collector\n"
    "\n"
    "Exit status: 0 done, 1 a port failed or could not be read, 2 a usage error\n"
    "or the driver cannot be reached.\n"
    "The host's root is RUVA_ROOT when set.\n";

}  // namespace

// Chooses the subcommand.
int diag_main(int argc, char **argv)
{
    // With argc 1, argv[1] is the null pointer that ends the array, which strcmp must not be
    // given.
    if (argc < 2)
        return diag_fail("no command given (try 'ruvadiag --help')");
    const char *command = argv[1];
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0) {
        fputs(USAGE, stdout);
        return DIAG_OK;
    }
    if (strcmp(command, "--version") == 0) {
        printf("%s %s\n", DIAG_NAME, DIAG_VERSION);
        return DIAG_OK;
    }
    // The subcommand reads its own options; argv[0] is its name.
    if (strcmp(command, "test") == 0)
        return run_test_command(argc - 1, argv + 1);
    // For "ruvadiag status 1.1 --json" argc is 4, and the command receives argc 3 with "status",
    // "1.1" and "--json".
    if (strcmp(command, "status") == 0)
        return run_status_command(argc - 1, argv + 1);
    if (strcmp(command, "metrics") == 0)
        return run_metrics_command(argc - 1, argv + 1);
    // Tested after the known options, so a subcommand's option put first also ends here: "ruvadiag
    // --json status" fails on --json.
    if (command[0] == '-')
        return diag_fail("unknown option '%s' (try 'ruvadiag --help')", command);
    return diag_fail("unknown command '%s' (try 'ruvadiag --help')", command);
}
