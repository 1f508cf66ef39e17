// Port answers: what the control answers ask of the ports.
#include "host/q7a8d/port_answers.h"

#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>

#include "host/q7a8d/driver_state.h"
#include "host/q7a8d/far_device.h"
#include "host/q7a8d/modem.h"
#include "host/q7a8d/pacing.h"
#include "host/q7a8d/relay.h"

namespace {

// Characters a port's program wrote that wait for the line.
int port_output_queue(int port)
{
    const Endpoint &e = drv.ends[drv.ports[port].end];
    int n = 0;
    if (ioctl(e.fd, FIONREAD, &n) != 0)
        n = 0;
    return n + static_cast<int>(e.txq.size() + e.wire.size());
}

// Keeps the character size and parity a program set on a port.
void port_set_frame(int port, uint32_t cflag)
{
    drv.ports[port].frame = cflag & (CSIZE | PARENB);
    port_modes_changing(port);
    int far = drv.ends[drv.ports[port].end].far;
    if (far >= 0 && drv.ends[far].kind == EndKind::device && drv.ends[far].open)
        apply_device_settings(far);
}

// What a port received and transmitted.
void port_counts(int port, uint32_t &received, uint32_t &transmitted)
{
    received = drv.ports[port].rx;
    transmitted = drv.ports[port].tx;
}

// A break on a port, behind what the port sent before it: at real lines
// queued on its line; at fast lines what the port wrote goes on first, then
// the break holds the line for its length.
void port_break(int port, int ms)
{
    int i = drv.ports[port].end;
    Endpoint &e = drv.ends[i];
    long long now = now_ns();
    bool held = e.held_until > now;
    if (!held)
        take_written(i, now);  // what the port wrote before goes first
    int avail = 0;             // what its line's queue has no room for yet
    if (ioctl(e.fd, FIONREAD, &avail) != 0 || avail < 0)
        avail = 0;
    if (drv.machine.real_lines || held) {
        // At fast lines nothing is queued: after the break that holds the line.
        queue_break(i, ms, drv.machine.real_lines ? static_cast<size_t>(avail) : 0, now);
        return;
    }
    e.held_until = now + ms * 1000000LL;
    port_send_break(port, ms);
    update_interest(i, now);
}

// The character size and parity of a port.
uint32_t port_frame(int port)
{
    return drv.ports[port].frame;
}

// True when a program has the port open (looked at afresh).
bool port_open(int port)
{
    port_seen(port);
    return drv.ends[drv.ports[port].end].open;
}

// Times a program opened the port.
uint32_t port_opens(int port)
{
    return drv.ends[drv.ports[port].end].opens;
}

}  // namespace

// The line error and modem-line change counts of a port: the simulated
// line's, and those of a device far end where it keeps them.
void port_line_errors(int port, uint32_t counts[LINE_ERROR_KINDS], uint32_t changes[LINE_CHANGE_KINDS])
{
    note_line_changes();
    for (int k = 0; k < LINE_ERROR_KINDS; k++)
        counts[k] = drv.ports[port].errors[k];
    for (int k = 0; k < LINE_CHANGE_KINDS; k++)
        changes[k] = drv.ports[port].line_changes[k];
    int far = drv.ends[drv.ports[port].end].far;
    if (far >= 0)
        add_device_errors(far, counts, changes);
}

namespace {

// What became of a board slot; a dark one's reason is what the driver
// logged of it, without the "dark: " it starts with.
uint32_t board_state(int slot, char *reason)
{
    reason[0] = '\0';
    for (const SlotState &s : drv.slots) {
        if (s.slot != slot || s.type == 0)
            continue;
        if (s.machine_board != 0)
            return BOARD_ANSWERING;
        std::string why = s.why.rfind("dark: ", 0) == 0 ? s.why.substr(6) : s.why;
        snprintf(reason, BOARD_REASON_SIZE, "%s", why.c_str());
        return BOARD_DARK;
    }
    return BOARD_EMPTY;
}

}  // namespace

// The source of the control answers.
ControlSource port_control_source()
{
    return ControlSource{&drv.machine,     port_counts, port_live,      port_line_status,   port_output_queue,
                         port_set_frame,   port_frame,  port_modem_out, port_set_modem_out, port_break,
                         port_line_errors, port_open,   port_settings,  port_opens,         board_state};
}

// A request about a port has come.
void port_seen(int port)
{
    if (!port_live(port))
        return;
    int e = drv.ports[port].end;
    if (!drv.ends[e].open)
        refresh_endpoint(e, now_ns());
    note_line_changes();
}
