// Entry point of the diagnostics companion: its command line is read by
// diag_main.
#include "diag/dispatch.h"

int main(int argc, char **argv)
{
    return diag_main(argc, argv);
}
