// Line errors: mismatched frames, line noise and overruns at a port.
#include "host/q7a8d/line_errors.h"

#include <cstring>
#include <termios.h>

#include "host/q7a8d/driver_state.h"
#include "host/q7a8d/line.h"
#include "host/q7a8d/port_input.h"

// Flags and counts the errors of the line on what arrives at a port.
bool flag_line_errors(int port, uint32_t sender, uint32_t receiver, bool cross, unsigned char *data,
                      unsigned char *flag, size_t n)
{
    bool any = false;
    LineFault fault = cross ? line_mismatch(sender, receiver) : LINE_OK;
    if (fault != LINE_OK) {
        memset(flag, fault == LINE_PARITY ? RX_PARITY : RX_FRAMING, n);
        drv.ports[port].errors[fault == LINE_PARITY ? ERR_PARITY : ERR_FRAMING] += static_cast<uint32_t>(n);
        any = n > 0;
    } else {
        memset(flag, RX_NONE, n);
    }
    int k = drv.ports[port].fault.noise;
    if (k <= 0)
        return any;
    unsigned char mask = static_cast<unsigned char>((1u << line_data_bits(receiver)) - 1);
    for (size_t i = 0; i < n; i++)
        if (++drv.ports[port].arrived % static_cast<uint32_t>(k) == 0) {
            data[i] = static_cast<unsigned char>(~data[i] & mask);
            if (flag[i] == RX_NONE)
                drv.ports[port].errors[ERR_FRAMING]++;  // one error a character, whatever made it bad
            flag[i] = RX_FRAMING;
            any = true;
        }
    return any;
}

// Counts what a port's reader has no room for when it is lost.
bool overrun_loses(int port, size_t lost)
{
    if (!drv.ports[port].fault.overrun || (port_settings(port) & CRTSCTS))
        return false;
    // Nothing holds the far end back: what the reader has no room for is lost.
    drv.ports[port].errors[ERR_OVERRUN] += static_cast<uint32_t>(lost);
    return true;
}

// Repeats every K-th arriving character.
size_t repeat_arriving(int port, const unsigned char *in, size_t n, unsigned char *out, size_t room)
{
    static uint32_t counted[32];
    uint32_t k = static_cast<uint32_t>(drv.ports[port].fault.repeat);
    size_t at = 0;
    for (size_t i = 0; i < n && at < room; i++) {
        out[at++] = in[i];
        if (k > 0 && ++counted[port] % k == 0 && at < room)
            out[at++] = in[i];
    }
    return at;
}
