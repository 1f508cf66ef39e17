// Entry point of the installation utility.  The command line is not read.
#include "app/installer.h"

int main()
{
    ruvainst_main();
}
