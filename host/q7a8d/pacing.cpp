// Pacing of real lines: the line's queue, the wire and the arrival times.
#include "host/q7a8d/pacing.h"

#include <cstring>
#include <termios.h>

#include "host/q7a8d/delivery.h"
#include "host/q7a8d/line.h"

namespace {

// A streaming line (one whose queue holds more) is served at the points of
// a common grid of this step: what has arrived by then is delivered, and
// the line takes more, so that all busy lines are served on one wake-up and
// each gets a batch.  A line whose queue is empty delivers each character
// at its time.
constexpr long long GRID_NS = 10000000;

// A line takes characters this far ahead of the time they go out ...
constexpr long long AHEAD_NS = 25000000;

// ... once less than this much is on the wire.
constexpr long long REFILL_NS = 15000000;

// The first point of the grid at or after t.
long long grid_point(long long t)
{
    return (t + GRID_NS - 1) / GRID_NS * GRID_NS;
}

// When the first character on the wire is delivered.
long long release_time(const Endpoint &e)
{
    return e.txq.empty() ? e.wire_due : grid_point(e.wire_due);
}

// True while the line of an endpoint must not take more: the far end's
// pseudo-terminal has no room, or the port's flow control holds it (CRTSCTS
// with CTS off).
bool line_held(const Endpoint &e, uint32_t settings)
{
    if (e.dest >= 0 && drv.ends[e.dest].open && !drv.ends[e.dest].out.empty())
        return true;
    return e.kind == EndKind::port && (settings & CRTSCTS) && !(drv.ports[e.port].lines_seen & LINE_CTS);
}

// Lets arrive the characters on the wire whose time has come, at its
// release time.
void release(int i, long long now)
{
    static unsigned char buf[ARRIVE_MAX];
    Endpoint &e = drv.ends[i];
    if (e.wire.empty() || now < release_time(e))
        return;
    size_t m = static_cast<size_t>(1 + (now - e.wire_due) / e.wire_ns);
    if (m > e.wire.size())
        m = e.wire.size();
    if (m > sizeof buf)
        m = sizeof buf;
    memcpy(buf, e.wire.data(), m);
    e.wire.erase(0, m);
    e.wire_due += static_cast<long long>(m) * e.wire_ns;
    arrive(i, buf, m);
}

}  // namespace

// True while the line's queue takes more.
bool line_takes_more(Endpoint &e)
{
    if (e.txq.size() >= LINE_QUEUE_MAX)
        e.txq_full = true;
    else if (e.txq.size() <= LINE_QUEUE_MAX / 2)
        e.txq_full = false;
    return !e.txq_full;
}

// Takes what the line can carry and lets arrive what is due.
void pump_line(int i, long long now)
{
    release(i, now);
    Endpoint &e = drv.ends[i];
    if (e.txq.empty()) {
        e.streaming = false;
        return;
    }
    uint32_t settings = port_settings(e.port);
    long long char_ns = line_char_ns(settings);
    if (char_ns == 0 || line_held(e, settings)) {
        e.streaming = false;
        return;
    }
    if (!e.wire.empty() && char_ns != e.wire_ns)
        return;  // what went out in the old frame arrives first
    // A line that kept streaming goes on where it was, even when the loop
    // came late (within the look-ahead), as a UART's FIFO would have.
    long long start = e.line_free > now ? e.line_free : now;
    if (e.streaming && e.line_free < now && e.line_free > now - AHEAD_NS)
        start = e.line_free;
    if (start > now + REFILL_NS && !e.wire.empty())
        return;
    long long room = now + AHEAD_NS - start;
    size_t k = room > 0 ? static_cast<size_t>((room + char_ns - 1) / char_ns) : 1;
    if (k > e.txq.size())
        k = e.txq.size();
    // What goes out of a port is cut to its size.
    line_carry(reinterpret_cast<unsigned char *>(e.txq.data()), k, settings, settings, false);
    if (e.wire.empty()) {
        e.wire_due = start + char_ns;
        e.wire_ns = char_ns;
    }
    if (e.kind == EndKind::port)
        drv.ports[e.port].tx += static_cast<uint32_t>(k);  // transmitted: on the line
    e.wire.append(e.txq, 0, k);
    e.txq.erase(0, k);
    e.line_free = start + static_cast<long long>(k) * char_ns;
    e.streaming = !e.txq.empty();
}

// When the line next has something to do.
long long line_next_look(const Endpoint &e, long long now)
{
    long long far = now + 1000000000LL;
    long long t = e.wire.empty() ? far : release_time(e);
    if (!e.txq.empty()) {
        uint32_t settings = port_settings(e.port);
        if (line_char_ns(settings) != 0 && !line_held(e, settings)) {
            long long take = e.wire.empty() ? now : grid_point(e.line_free - REFILL_NS);
            if (take < t)
                t = take;
        }
    }
    return t;
}

// Discards what the line holds.
void drop_line(int i)
{
    Endpoint &e = drv.ends[i];
    e.txq.clear();
    e.wire.clear();
}
