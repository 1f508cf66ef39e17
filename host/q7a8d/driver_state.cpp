// The driver stand-in's process-wide record and the helpers every part uses.
#include "host/q7a8d/driver_state.h"

#include <cstdio>
#include <termios.h>
#include <time.h>

DriverState drv;

// Writes a log line to standard error (the host's q7a8d.log).
void log_line(const std::string &msg)
{
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
    fprintf(stderr, "%s q7a8d: %s\n", stamp, msg.c_str());
    fflush(stderr);
}

// Nanoseconds of the monotonic clock.
long long now_ns()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The board letter of a slot.
char slot_letter(int slot)
{
    return static_cast<char>('e' + slot);
}

// The terminal modes of a port.
bool port_modes(int port, struct termios &t)
{
    int e = port >= 0 && port < DRIVER_PORTS ? drv.ports[port].end : -1;
    if (e < 0)
        return false;
    long long now = drv.machine.real_lines ? now_ns() : 0;
    if (drv.machine.real_lines && now < drv.ports[port].term_until && now >= drv.ports[port].term_fresh_until) {
        t = drv.ports[port].term;
        return true;
    }
    if (tcgetattr(drv.ends[e].fd, &t) != 0)
        return false;
    if (drv.machine.real_lines) {
        drv.ports[port].term = t;
        drv.ports[port].term_until = now + PORT_MODES_KEPT_NS;
    }
    return true;
}

// A program is about to change a port's modes.
void port_modes_changing(int port)
{
    if (port < 0 || port >= DRIVER_PORTS)
        return;
    drv.ports[port].term_until = 0;
    drv.ports[port].term_fresh_until = now_ns() + 4 * PORT_MODES_KEPT_NS;
}

// The settings of a port as its line sees them.
uint32_t port_settings(int port)
{
    struct termios t;
    if (!port_modes(port, t))
        return B9600 | CS8;
    return (t.c_cflag & ~static_cast<uint32_t>(CSIZE | PARENB)) | drv.ports[port].frame;
}

// True when the port belongs to a live board.
bool port_live(int port)
{
    return port >= 0 && port < DRIVER_PORTS && drv.ports[port].end >= 0;
}
