// The relay of endpoints: reading, the loop's interest, flushes.
#include "host/q7a8d/relay.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/q7a8d/delivery.h"
#include "host/q7a8d/loop_slot.h"
#include "host/q7a8d/pacing.h"

namespace {

// Most bytes taken from an endpoint at a time.
constexpr size_t READ_CHUNK = ARRIVE_MAX;

// Sets the modes a port starts with: 9600 bits per second, 8 data bits, no
// parity, 1 stop bit, raw, no echo (a looped-back echo would never end).
void set_start_modes(int master)
{
    struct termios t;
    if (tcgetattr(master, &t) != 0)
        return;
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = CS8 | CREAD | HUPCL;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(master, TCSANOW, &t);
}

// Events an endpoint asks of the loop now.  A port's always include its
// flushes (packet status).  At real lines an endpoint is read while its
// line's queue has room; at fast lines while its far end takes what comes
// and, for a port with RTS/CTS flow control, while its CTS is on.
uint32_t endpoint_events(Endpoint &e)
{
    uint32_t ev = e.kind == EndKind::port ? static_cast<uint32_t>(EPOLLPRI) : 0u;
    if (!e.out.empty())
        ev |= EPOLLOUT;
    if (drv.machine.real_lines)
        return line_takes_more(e) ? ev | EPOLLIN : ev;
    if (e.dest >= 0 && drv.ends[e.dest].open && !drv.ends[e.dest].out.empty())
        return ev;
    if (e.kind == EndKind::port && !(drv.ports[e.port].lines_seen & LINE_CTS) && (port_settings(e.port) & CRTSCTS))
        return ev;
    return ev | EPOLLIN;
}

// A port's program flushed its queues: what the stand-in holds for them
// goes too, as a UART's FIFO reset discards its characters.  (What the
// program wrote after the flush may already wait in the pseudo-terminal, so
// that is left alone.)
void take_status(int i, unsigned char status)
{
    if (status & TIOCPKT_FLUSHREAD)
        drv.ends[i].out.clear();
    if (status & TIOCPKT_FLUSHWRITE)
        drop_line(i);
}

// Marks a closing endpoint closed, then passes on what it still holds (so
// that nothing goes back into a port nobody has open).
void close_endpoint(int i, long long now)
{
    set_open(i, false, now);
    for (int k = 0; k < 64 && read_endpoint(i, now); k++) {
        int avail = 0;
        if (ioctl(drv.ends[i].fd, FIONREAD, &avail) != 0 || avail <= 0)
            break;
    }
}

}  // namespace

// An endpoint with nothing joined to it yet.
Endpoint new_endpoint(EndKind kind, int fd, const std::string &path, int port)
{
    Endpoint e{};
    e.kind = kind;
    e.fd = fd;
    e.path = path;
    e.wd = e.dest = e.src = e.far = -1;
    e.port = port;
    e.end = FarEnd::unplugged;
    return e;
}

// Makes a pseudo-terminal endpoint, its slave side closed.  Returns its
// index or -1.
int make_pty_endpoint(EndKind kind, int port)
{
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m < 0)
        return -1;
    char name[128];
    if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
        close(m);
        return -1;
    }
    set_start_modes(m);
    int packet = 1;
    if (kind == EndKind::port)
        ioctl(m, TIOCPKT, &packet);
    // A master whose slave was never opened does not report the hang-up;
    // opening and closing the slave once puts it in the closed state.
    int s = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s >= 0)
        close(s);
    Endpoint e = new_endpoint(kind, m, name, port);
    e.wd = inotify_add_watch(drv.inotify_fd, name, IN_OPEN);
    drv.ends.push_back(e);
    return static_cast<int>(drv.ends.size()) - 1;
}

// Brings an endpoint's place in the loop up to date.
void update_interest(int i, long long)
{
    Endpoint &e = drv.ends[i];
    if (!e.open) {
        if (e.registered)
            epoll_ctl(drv.epoll_fd, EPOLL_CTL_DEL, e.fd, nullptr);
        e.registered = false;
        return;
    }
    uint32_t ev = endpoint_events(e);
    if (e.registered && ev == e.events)
        return;
    struct epoll_event event {};
    event.events = ev;
    event.data = slot_data(LoopSlot{SlotKind::endpoint, i});
    epoll_ctl(drv.epoll_fd, e.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, e.fd, &event);
    e.registered = true;
    e.events = ev;
}

// Takes one read from an endpoint and passes it on: at once at fast lines,
// into its line's queue at real lines.  Returns false when the other side
// is gone.
bool read_endpoint(int i, long long now)
{
    static unsigned char buf[READ_CHUNK + 1];
    Endpoint &e = drv.ends[i];
    size_t want = READ_CHUNK;
    if (drv.machine.real_lines) {
        if (e.txq.size() >= LINE_QUEUE_MAX)
            return true;
        want = LINE_QUEUE_MAX - e.txq.size();
        if (want > READ_CHUNK)
            want = READ_CHUNK;
    }
    // A port's pseudo-terminal is in packet mode: each read gives a status
    // byte (a flush the program asked for) or a data header and the data.
    bool packet = e.kind == EndKind::port;
    ssize_t n = read(e.fd, buf, packet ? want + 1 : want);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0)
        return false;
    unsigned char *data = buf;
    if (packet) {
        if (buf[0] != TIOCPKT_DATA) {
            take_status(i, buf[0]);
            return true;
        }
        data++;
        n--;
    }
    if (n == 0)
        return true;
    if (!drv.machine.real_lines) {
        if (e.kind == EndKind::port)
            drv.ports[e.port].tx += static_cast<uint32_t>(n);
        arrive(i, data, static_cast<size_t>(n));
        return true;
    }
    e.txq.append(reinterpret_cast<const char *>(data), static_cast<size_t>(n));
    pump_line(i, now);
    return true;
}

// Marks an endpoint open or closed; a closed one loses what waited for it.
void set_open(int i, bool open, long long now)
{
    Endpoint &e = drv.ends[i];
    if (e.open != open) {
        e.open = open;
        drv.lines_dirty = true;
        if (!open)
            e.out.clear();
    }
    update_interest(i, now);
    if (e.src >= 0)
        update_interest(e.src, now);
}

// Looks again at a closed pseudo-terminal endpoint.
void refresh_pty(int i, long long now)
{
    struct pollfd p {
        drv.ends[i].fd, POLLIN, 0
    };
    if (poll(&p, 1, 0) < 0)
        return;
    if ((p.revents & (POLLHUP | POLLERR)) == 0)
        set_open(i, true, now);
    else if (p.revents & POLLIN)
        read_endpoint(i, now);  // what a program wrote before it closed
}

// Handles what the loop reports for an endpoint.
void endpoint_event(int i, uint32_t rev, long long now)
{
    Endpoint &e = drv.ends[i];
    if (rev & EPOLLOUT) {
        flush_endpoint(i);
        if (e.out.empty() && e.src >= 0)
            update_interest(e.src, now);
    }
    if (rev & EPOLLPRI) {
        unsigned char status = 0;
        if (read(e.fd, &status, 1) == 1 && status != TIOCPKT_DATA)
            take_status(i, status);
        rev &= ~static_cast<uint32_t>(EPOLLIN);
    }
    if (rev & EPOLLIN) {
        if (!read_endpoint(i, now)) {
            close_endpoint(i, now);
            return;
        }
    } else if (rev & (EPOLLHUP | EPOLLERR)) {
        close_endpoint(i, now);
        return;
    }
    update_interest(i, now);
    if (e.dest >= 0 && e.dest != i)
        update_interest(e.dest, now);
}

// Runs every line and brings the loop's interest up to date; the earlier of
// wake and the next time a line has something to do.
long long relay_next_wake(long long now, long long wake)
{
    for (size_t i = 0; i < drv.ends.size(); i++) {
        Endpoint &e = drv.ends[i];
        if (drv.machine.real_lines && (!e.txq.empty() || !e.wire.empty())) {
            pump_line(static_cast<int>(i), now);
            long long t = line_next_look(e, now);
            if (t < wake)
                wake = t;
        }
        if (e.open)
            update_interest(static_cast<int>(i), now);
    }
    return wake;
}

// Flushes a pseudo-terminal endpoint.
void flush_pty(int i, int queue)
{
    Endpoint &e = drv.ends[i];
    if (queue == TCIFLUSH || queue == TCIOFLUSH) {
        e.out.clear();
        // What the reader has not read is the slave side's own.
        int s = open(e.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (s >= 0) {
            tcflush(s, TCIFLUSH);
            close(s);
        }
    }
    if (queue == TCOFLUSH || queue == TCIOFLUSH) {
        drop_line(i);
        tcflush(e.fd, TCIFLUSH);
    }
}
