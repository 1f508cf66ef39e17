// Line errors: line noise and overruns on what arrives at a port.
#include "host/line_errors.h"

#include <termios.h>

#include "host/driver_state.h"
#include "host/line.h"

// Line noise on what arrives at a port: every K-th character arrives with
// its data bits inverted and counts as a framing error.
void add_noise(int port, unsigned char *data, size_t n)
{
    int k = drv.fault[port].noise;
    if (k <= 0)
        return;
    unsigned char mask = static_cast<unsigned char>((1u << line_data_bits(port_settings(port))) - 1);
    for (size_t i = 0; i < n; i++)
        if (++drv.arrived[port] % static_cast<uint32_t>(k) == 0) {
            data[i] = static_cast<unsigned char>(~data[i] & mask);
            drv.errors[port][ERR_FRAMING]++;
        }
}

// Counts what a port's reader has no room for when it is lost.
bool overrun_loses(int port, size_t lost)
{
    if (!drv.fault[port].overrun || (port_settings(port) & CRTSCTS))
        return false;
    // Nothing holds the far end back: what the reader has no room for is lost.
    drv.errors[port][ERR_OVERRUN] += static_cast<uint32_t>(lost);
    return true;
}
