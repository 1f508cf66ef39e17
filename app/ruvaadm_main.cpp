// Entry point of the administration utility.  The command line is not read.
#include "app/shell.h"

int main()
{
    ruvaadm_main();
}
