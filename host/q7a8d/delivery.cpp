// Delivery: characters arriving at a port or another endpoint.
#include "host/q7a8d/delivery.h"

#include <unistd.h>

#include "host/q7a8d/driver_state.h"
#include "host/q7a8d/line.h"
#include "host/q7a8d/line_errors.h"
#include "host/q7a8d/port_input.h"

namespace {

// The characters among bytes from..to of what goes to a reader: a byte that
// starts one (starts null: every byte is a character of its own).
uint32_t characters(const unsigned char *starts, size_t from, size_t to)
{
    if (!starts)
        return static_cast<uint32_t>(to - from);
    uint32_t n = 0;
    for (size_t i = from; i < to; i++)
        n += starts[i] ? 1 : 0;
    return n;
}

// Puts bytes into an endpoint; at a port, counts the characters it takes
// (the marking its input modes ask for adds bytes, not characters).
void put(int j, const unsigned char *data, const unsigned char *starts, size_t n)
{
    if (j < 0 || !drv.ends[j].open || n == 0)
        return;
    Endpoint &e = drv.ends[j];
    size_t done = 0;
    if (e.out.empty()) {
        ssize_t w = write(e.fd, data, n);
        if (w > 0)
            done = static_cast<size_t>(w);
    }
    bool port = e.kind == EndKind::port;
    if (port)
        drv.ports[e.port].rx += characters(starts, 0, done);
    if (done < n && port && overrun_loses(e.port, characters(starts, done, n)))
        return;
    if (done < n) {
        // What waits is taken: the port has received it.
        if (port)
            drv.ports[e.port].rx += characters(starts, done, n);
        e.out.append(reinterpret_cast<const char *>(data) + done, n - done);
    }
}

}  // namespace

void deliver(int j, const unsigned char *data, size_t n)
{
    put(j, data, nullptr, n);
}

// Puts arriving characters into a pseudo-terminal endpoint.
void deliver_input(int j, const struct termios &t, const unsigned char *data, const unsigned char *flag, size_t n)
{
    static unsigned char marked[3 * ARRIVE_MAX];
    static unsigned char starts[3 * ARRIVE_MAX];
    const Endpoint &e = drv.ends[j];
    PortInput in = port_input(e.fd, t);
    if (in.changed && e.kind == EndKind::port)
        port_modes_changing(e.port);
    if (n > ARRIVE_MAX || input_passes(in, data, flag, n)) {
        deliver(j, data, n);
        return;
    }
    size_t k = mark_input(in, data, flag, n, marked, starts);
    // A character the input modes ignore was received all the same.
    if (e.kind == EndKind::port && e.open)
        drv.ports[e.port].rx += static_cast<uint32_t>(n) - characters(starts, 0, k);
    put(j, marked, starts, k);
}

// Characters sent by endpoint i arrive at its far end, cut to the size of
// the port that sent them; at a port, cut to its size, garbled across a cable between ports set differently, with the
// line's errors, and as the port's input modes give them to its reader.
void arrive(int i, unsigned char *buf, size_t n)
{
    static unsigned char flag[ARRIVE_MAX];
    const Endpoint &e = drv.ends[i];
    int dest = e.dest;
    if (dest < 0 || !drv.ends[dest].open || n == 0)
        return;
    const Endpoint &d = drv.ends[dest];
    // What a port sends is cut to its character size (at real lines its
    // line has done so).
    if (!drv.machine.real_lines && e.kind == EndKind::port && dest != i)
        line_carry(buf, n, drv.ports[e.port].frame, drv.ports[e.port].frame, false);
    struct termios t;
    if (d.kind != EndKind::port || n > ARRIVE_MAX || !port_modes(d.port, t)) {
        deliver(dest, buf, n);
        return;
    }
    static unsigned char repeated[ARRIVE_MAX];
    if (drv.ports[d.port].fault.repeat > 0) {
        n = repeat_arriving(d.port, buf, n, repeated, sizeof repeated);
        buf = repeated;
    }
    uint32_t receiver = (t.c_cflag & ~static_cast<uint32_t>(CSIZE | PARENB)) | drv.ports[d.port].frame;
    bool cross = drv.machine.real_lines && e.kind == EndKind::port && dest != i;
    uint32_t sender = cross ? port_settings(e.port) : receiver;
    drv.ports[d.port].garbled += static_cast<uint32_t>(line_carry(buf, n, sender, receiver, cross));
    bool bad = flag_line_errors(d.port, sender, receiver, cross, buf, flag, n);
    deliver_input(dest, t, buf, bad ? flag : nullptr, n);
}

// Writes what waits for an endpoint.
void flush_endpoint(int j)
{
    Endpoint &e = drv.ends[j];
    if (e.out.empty())
        return;
    ssize_t w = write(e.fd, e.out.data(), e.out.size());
    if (w <= 0)
        return;
    e.out.erase(0, static_cast<size_t>(w));
}
