// Port login entries.
#include "system/login.h"

void read_getty_labels()
{
}

void read_port_getty()
{
}
