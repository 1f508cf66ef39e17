// The program's name, version and one-line reasons.
#include "diag/exit_status.h"

#include <cstdarg>
#include <cstdio>

const char DIAG_NAME[] = "ruvadiag";
const char DIAG_VERSION[] = RUVA_VERSION;

// Prints the reason on standard error.
int diag_fail(const char *format, ...)
{
    fflush(stdout);
    fprintf(stderr, "%s: ", DIAG_NAME);
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fputc('\n', stderr);
    return DIAG_USAGE;
}
