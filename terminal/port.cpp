// The port the terminal emulation has open.
#include "terminal/port.h"

#include <unistd.h>

int port_fd = -1;

void close_port()
{
    if (port_fd > 0)
        close(port_fd);
    port_fd = -1;
}

void clear_if_terminal()
{
}
