// Device far ends: opening, settings, modem lines, breaks and error counts.
#include "host/q7a8d/far_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "host/q7a8d/driver_state.h"
#include "host/q7a8d/relay.h"

// A device far end relays a terminal of this machine: it is taken only from a
// machine file that no one but the stand-in's own user (or root) can have
// written; otherwise the port stays unplugged.
void refuse_foreign_devices()
{
    for (MachinePort &p : drv.machine.ports)
        if (p.end == FarEnd::device && !drv.machine.untrusted.empty()) {
            log_line("port " + std::to_string(p.board) + "." + std::to_string(p.port) + ": device " + p.device +
                     " refused: " + drv.machine.untrusted);
            p.end = FarEnd::unplugged;
        }
}

// Opens the terminal device of a device endpoint when it is not open.
void open_device(int i, long long now)
{
    Endpoint &e = drv.ends[i];
    if (e.open)
        return;
    if (e.fd >= 0)
        close(e.fd);
    e.fd = open(e.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (e.fd >= 0 && (fstat(e.fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(e.fd))) {
        close(e.fd);
        e.fd = -1;
    }
    if (e.fd < 0)
        return;
    struct pollfd p {
        e.fd, POLLIN, 0
    };
    if (poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        close(e.fd);
        e.fd = -1;
        return;
    }
    e.applied = ~0u;
    apply_device_settings(i);
    apply_device_modem(i);
    set_open(i, true, now);
}

// Sets a device to the settings of its port: raw, the port's speed and frame.
void apply_device_settings(int i)
{
    Endpoint &e = drv.ends[i];
    uint32_t want = port_settings(e.port) & (CBAUD | CSIZE | PARENB | PARODD | CSTOPB);
    if (e.applied == want)
        return;
    struct termios t;
    if (tcgetattr(e.fd, &t) != 0)
        return;
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<uint32_t>(CBAUD | CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= want | CREAD | CLOCAL;
    cfsetispeed(&t, want & CBAUD);
    cfsetospeed(&t, want & CBAUD);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(e.fd, TCSANOW, &t);
    e.applied = want;
}

// Sets a device's DTR and RTS to those of its port.
void apply_device_modem(int i)
{
    Endpoint &e = drv.ends[i];
    int out = drv.ports[e.port].modem_out;
    int set = ((out & MODEM_DTR) ? TIOCM_DTR : 0) | ((out & MODEM_RTS) ? TIOCM_RTS : 0);
    int clear = (TIOCM_DTR | TIOCM_RTS) & ~set;
    if (set)
        ioctl(e.fd, TIOCMBIS, &set);
    if (clear)
        ioctl(e.fd, TIOCMBIC, &clear);
}

// Looks again at a closed endpoint.
void refresh_endpoint(int i, long long now)
{
    if (drv.ends[i].kind == EndKind::device)
        open_device(i, now);
    else
        refresh_pty(i, now);
}

// The line status a device gives its port.
int device_line_status(int i)
{
    refresh_endpoint(i, now_ns());
    const Endpoint &d = drv.ends[i];
    if (!d.open)
        return 0;
    int lines = 0;
    if (ioctl(d.fd, TIOCMGET, &lines) != 0)
        return LINE_CTS | LINE_DSR | LINE_DCD;  // a terminal without modem lines: on while it is there
    return ((lines & TIOCM_CTS) ? LINE_CTS : 0) | ((lines & TIOCM_DSR) ? LINE_DSR : 0) |
           ((lines & TIOCM_CAR) ? LINE_DCD : 0) | ((lines & TIOCM_RNG) ? LINE_RI : 0);
}

// True when a device keeps its own counts.
bool device_counts_lines(int i)
{
    struct serial_icounter_struct c {};
    return drv.ends[i].kind == EndKind::device && drv.ends[i].open && ioctl(drv.ends[i].fd, TIOCGICOUNT, &c) == 0;
}

// Adds a device's own line error and modem-line change counts.
void add_device_errors(int i, uint32_t errors[LINE_ERROR_KINDS], uint32_t changes[LINE_CHANGE_KINDS])
{
    if (drv.ends[i].kind != EndKind::device || !drv.ends[i].open)
        return;
    struct serial_icounter_struct c {};
    if (ioctl(drv.ends[i].fd, TIOCGICOUNT, &c) != 0)
        return;
    errors[ERR_FRAMING] += static_cast<uint32_t>(c.frame);
    errors[ERR_PARITY] += static_cast<uint32_t>(c.parity);
    errors[ERR_OVERRUN] += static_cast<uint32_t>(c.overrun);
    errors[ERR_BREAK] += static_cast<uint32_t>(c.brk);
    errors[ERR_BUFFER_OVERRUN] += static_cast<uint32_t>(c.buf_overrun);
    changes[CHG_CTS] += static_cast<uint32_t>(c.cts);
    changes[CHG_DSR] += static_cast<uint32_t>(c.dsr);
    changes[CHG_DCD] += static_cast<uint32_t>(c.dcd);
    changes[CHG_RI] += static_cast<uint32_t>(c.rng);
}

// Starts a break on a device.
bool device_break_on(int i)
{
    return drv.ends[i].open && ioctl(drv.ends[i].fd, TIOCSBRK) == 0;
}

// Ends a break on a device.
void device_break_off(int i)
{
    if (drv.ends[i].fd >= 0)
        ioctl(drv.ends[i].fd, TIOCCBRK);
}
