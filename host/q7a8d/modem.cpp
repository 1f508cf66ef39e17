// Modem lines and breaks: the far ends' line status, DTR and RTS, breaks.
#include "host/q7a8d/modem.h"

#include <csignal>
#include <sys/ioctl.h>
#include <termios.h>

#include "host/q7a8d/delivery.h"
#include "host/q7a8d/driver_state.h"
#include "host/q7a8d/far_device.h"
#include "host/q7a8d/port_input.h"
#include "host/q7a8d/port_life.h"
#include "host/q7a8d/publish.h"
#include "host/q7a8d/relay.h"

namespace {

// The line status a port's far end gives it.
int far_line_status(int port)
{
    const Endpoint &e = drv.ends[drv.ports[port].end];
    switch (e.end) {
    case FarEnd::loopback: {
        // The plug joins RTS to CTS, DTR to DSR and DCD.
        int out = drv.ports[port].modem_out;
        return ((out & MODEM_RTS) ? 1 : 0) | ((out & MODEM_DTR) ? 6 : 0);
    }
    case FarEnd::unplugged:
        return 0;
    case FarEnd::device: {
        return e.far < 0 ? 0 : device_line_status(e.far);
    }
    case FarEnd::remote:
    case FarEnd::null_modem: {
        if (e.far < 0)
            return 0;
        if (drv.ends[e.far].kind == EndKind::port) {
            // The cable crosses the other port's RTS to CTS, its DTR to DSR
            // and DCD (which its opening and closing drive).
            int out = drv.ports[drv.ends[e.far].port].modem_out;
            return ((out & MODEM_RTS) ? 1 : 0) | ((out & MODEM_DTR) ? 6 : 0);
        }
        if (!drv.ends[e.far].open)
            refresh_endpoint(e.far, now_ns());
        return drv.ends[e.far].open ? 7 : 0;  // a terminal program has the remote end
    }
    }
    return 0;
}

// The modem inputs of a port (LINE_CTS ... LINE_RI): its far end's, with a
// flapping line's DSR and DCD down in every other period, a ringing line's
// RI on in every other period, a line without modem lines all off but RI,
// and a DSR wired on, on.
int port_modem_inputs(int port)
{
    int lines = far_line_status(port);
    long long since = now_ns() - drv.started_ns;
    int flap = drv.ports[port].fault.flap;
    if (flap > 0 && (since / (flap * 1000000000LL)) % 2 == 1)
        lines &= ~(LINE_DSR | LINE_DCD);
    int ring = drv.ports[port].fault.ring;
    if (ring > 0 && (since / (ring * 1000000000LL)) % 2 == 1)
        lines |= LINE_RI;
    if (drv.ports[port].fault.no_lines)
        lines &= LINE_RI;
    if (drv.ports[port].fault.dsr_on)
        lines |= LINE_DSR;
    return lines;
}

// A break arriving at a pseudo-terminal endpoint, as a tty takes it: nothing
// under IGNBRK; under BRKINT an interrupt (SIGINT to the foreground process
// group, input and output flushed unless NOFLSH); otherwise one NUL
// character, or 0377 0 0 under PARMRK.
void break_into(int j)
{
    if (j < 0 || !drv.ends[j].open)
        return;
    Endpoint &e = drv.ends[j];
    struct termios t;
    if (tcgetattr(e.fd, &t) != 0 || (t.c_iflag & IGNBRK))
        return;
    if (t.c_iflag & BRKINT) {
        if (!(t.c_lflag & NOFLSH))
            flush_pty(j, TCIOFLUSH);
        ioctl(e.fd, TIOCSIG, SIGINT);
        return;
    }
    static const unsigned char nul = 0, brk = RX_BREAK;
    deliver_input(j, t, &nul, &brk, 1);
}

}  // namespace

// The line status of a port.
int port_line_status(int port)
{
    return port_modem_inputs(port) & (LINE_CTS | LINE_DSR | LINE_DCD);
}

// Takes every port's modem inputs as they are now.
void start_line_watch()
{
    for (int p = 0; p < DRIVER_PORTS; p++)
        drv.ports[p].lines_seen = port_live(p) ? port_modem_inputs(p) : 0;
    drv.lines_dirty = false;
}

// Counts the changes of every port's modem inputs since the last look.
void note_line_changes()
{
    follow_port_opens();
    drv.lines_dirty = false;
    for (int p = 0; p < DRIVER_PORTS; p++) {
        if (!port_live(p))
            continue;
        int now = port_modem_inputs(p);
        int moved = now ^ drv.ports[p].lines_seen;
        int was = drv.ports[p].lines_seen;
        drv.ports[p].lines_seen = now;
        int far = drv.ends[drv.ports[p].end].far;
        if (moved == 0 || (far >= 0 && device_counts_lines(far)))
            continue;
        uint32_t *c = drv.ports[p].line_changes;
        c[CHG_CTS] += (moved & LINE_CTS) ? 1 : 0;
        c[CHG_DSR] += (moved & LINE_DSR) ? 1 : 0;
        c[CHG_DCD] += (moved & LINE_DCD) ? 1 : 0;
        c[CHG_RI] += ((moved & LINE_RI) && (was & LINE_RI)) ? 1 : 0;
    }
}

// The DTR and RTS of a port.
int port_modem_out(int port)
{
    return drv.ports[port].modem_out;
}

// Sets the DTR and RTS of a port; a device far end follows.
void port_set_modem_out(int port, int lines)
{
    note_line_changes();
    drv.ports[port].modem_out = lines & (MODEM_DTR | MODEM_RTS);
    int far = drv.ends[drv.ports[port].end].far;
    if (far >= 0 && drv.ends[far].kind == EndKind::device && drv.ends[far].open)
        apply_device_modem(far);
    note_line_changes();
}

// Sends a break of ms milliseconds on a port's line: the far end receives it
// (a port counts it among its line errors).
void port_send_break(int port, int ms)
{
    Endpoint &e = drv.ends[drv.ports[port].end];
    switch (e.end) {
    case FarEnd::loopback:
        drv.ports[port].errors[ERR_BREAK]++;
        break_into(drv.ports[port].end);
        break;
    case FarEnd::null_modem:
        if (e.far >= 0) {
            drv.ports[drv.ends[e.far].port].errors[ERR_BREAK]++;
            break_into(e.far);
        }
        break;
    case FarEnd::remote:
        if (e.far >= 0 && drv.ends[e.far].open) {
            drv.ports[port].remote_breaks++;
            break_into(e.far);
            write_status();
        }
        break;
    case FarEnd::device:
        if (e.far >= 0 && device_break_on(e.far))
            drv.ports[port].break_until = now_ns() + ms * 1000000LL;
        break;
    case FarEnd::unplugged:
        break;
    }
}

// Ends the breaks on devices whose time has come.
void end_device_breaks(long long now)
{
    for (int p = 0; p < DRIVER_PORTS; p++) {
        if (drv.ports[p].break_until == 0 || drv.ports[p].break_until > now)
            continue;
        drv.ports[p].break_until = 0;
        int far = port_live(p) ? drv.ends[drv.ports[p].end].far : -1;
        if (far >= 0)
            device_break_off(far);
    }
}
