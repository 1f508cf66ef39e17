// A port's opening, closing and hang-up: DTR and RTS, the closing drain.
#include "host/q7a8d/port_life.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "host/q7a8d/driver_state.h"
#include "host/q7a8d/far_device.h"
#include "host/q7a8d/pacing.h"

namespace {

// True while a port's line still carries what its program wrote.
bool line_busy(const Endpoint &e)
{
    return !e.txq.empty() || !e.wire.empty();
}

// DTR and RTS of a port as its opening, closing and hang-up leave them: out
// before.  Returns out unchanged while the port's closing drain goes on.
int follow_port(int p, long long now, int out)
{
    PortState &s = drv.ports[p];
    Endpoint &e = drv.ends[s.end];
    if (e.open && !s.was_open) {
        s.was_open = true;
        s.hung_followed = s.hung;
        return s.hung ? out : out | MODEM_DTR | MODEM_RTS;
    }
    if (!e.open && s.was_open) {
        if (line_busy(e) && now < s.closing_until)
            return out;    // still draining
        drop_line(s.end);  // the closing wait is over: the rest goes
        s.closing_until = 0;
        s.was_open = false;
        struct termios t;
        if (tcgetattr(e.fd, &t) != 0 || (t.c_cflag & HUPCL))
            out &= ~(MODEM_DTR | MODEM_RTS);
        return out;
    }
    if (e.open && s.hung != s.hung_followed) {
        s.hung_followed = s.hung;
        out = s.hung ? out & ~(MODEM_DTR | MODEM_RTS) : out | MODEM_DTR | MODEM_RTS;
    }
    return out;
}

}  // namespace

// A port's DTR and RTS follow its opening, closing and hang-up.
void follow_port_opens()
{
    long long now = now_ns();
    for (int p = 0; p < DRIVER_PORTS; p++) {
        if (!port_live(p))
            continue;
        PortState &s = drv.ports[p];
        int out = follow_port(p, now, s.modem_out);
        if (out == s.modem_out)
            continue;
        s.modem_out = out;
        int far = drv.ends[s.end].far;
        if (far >= 0 && drv.ends[far].kind == EndKind::device && drv.ends[far].open)
            apply_device_modem(far);
    }
}

// The program of a port closed it.
void port_closed(int i, long long now)
{
    Endpoint &e = drv.ends[i];
    // What waits unread in the slave side is the closed program's: the next
    // to open the port must not find it (when anything came since it opened).
    if (drv.ports[e.port].rx != drv.ports[e.port].rx_at_open) {
        int s = open(e.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (s >= 0) {
            tcflush(s, TCIFLUSH);
            close(s);
        }
        drv.ports[e.port].rx_at_open = drv.ports[e.port].rx;
    }
    drv.ports[e.port].closing_until = now + CLOSING_WAIT_NS;
    drv.lines_dirty = true;
}

// A program opened a port.
void port_reopened(int i)
{
    PortState &s = drv.ports[drv.ends[i].port];
    s.rx_at_open = s.rx;
    if (s.closing_until != 0 && !drv.ends[i].open) {
        drop_line(i);
        s.closing_until = 0;
    }
}

// Reads the modes of every open port.
void watch_hangups()
{
    struct termios t;
    for (int p = 0; p < DRIVER_PORTS; p++)
        if (port_live(p) && drv.ends[drv.ports[p].end].open)
            port_modes(p, t);
}
