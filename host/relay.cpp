// The relay of endpoints: reading, pacing, delivering and queueing.
#include "host/relay.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/line.h"
#include "host/line_errors.h"
#include "host/loop_slot.h"
#include "host/port_input.h"

namespace {

// Most bytes taken from an endpoint at a time.
constexpr size_t READ_CHUNK = 65536;

// Real lines: a line takes characters this far ahead of the time they go
// out, so that a reading is not needed for every character.
constexpr long long AHEAD_NS = 5000000;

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

// Events an endpoint asks of the loop now.
uint32_t wanted_events(const Endpoint &e, long long now)
{
    uint32_t ev = 0;
    if (!e.out.empty())
        ev |= EPOLLOUT;
    bool dest_busy = e.dest >= 0 && drv.ends[e.dest].open && !drv.ends[e.dest].out.empty();
    if (dest_busy)
        return ev;
    if (drv.machine.real_lines) {
        long long char_ns = line_char_ns(port_settings(e.port));
        if (char_ns == 0 || e.line_free > now + AHEAD_NS)
            return ev;
    }
    return ev | EPOLLIN;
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
    if (e.kind == EndKind::port)
        drv.rx[e.port] += static_cast<uint32_t>(w);
    e.out.erase(0, static_cast<size_t>(w));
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

// Characters sent by endpoint i arrive at its far end: at a port, cut to
// its size, garbled across a cable between ports set differently, with the
// line's errors, and as the port's input modes give them to its reader.
void arrive(int i, unsigned char *buf, size_t n)
{
    static unsigned char flag[READ_CHUNK];
    const Endpoint &e = drv.ends[i];
    int dest = e.dest;
    if (dest < 0 || !drv.ends[dest].open)
        return;
    const Endpoint &d = drv.ends[dest];
    if (d.kind != EndKind::port) {
        deliver(dest, buf, n);
        return;
    }
    struct termios t;
    if (tcgetattr(d.fd, &t) != 0) {
        deliver(dest, buf, n);
        return;
    }
    uint32_t receiver = (t.c_cflag & ~static_cast<uint32_t>(CSIZE | PARENB)) | drv.frame[d.port];
    bool cross = drv.machine.real_lines && e.kind == EndKind::port && dest != i;
    uint32_t sender = cross ? port_settings(e.port) : receiver;
    if (drv.machine.real_lines)
        drv.garbled[d.port] += static_cast<uint32_t>(line_carry(buf, n, sender, receiver, cross));
    bool bad = flag_line_errors(d.port, sender, receiver, cross, buf, flag, n);
    deliver_input(dest, t, buf, bad ? flag : nullptr, n);
}

}  // namespace

// An endpoint with nothing joined to it yet.
Endpoint new_endpoint(EndKind kind, int fd, const std::string &path, int port)
{
    return Endpoint{kind, fd, path, false, -1, -1, -1, port, FarEnd::unplugged, -1, "", 0, false, 0, 0};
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

// Brings an endpoint's place in the loop up to date: registered while open,
// with the events it wants.
void update_interest(int i, long long now)
{
    Endpoint &e = drv.ends[i];
    if (!e.open) {
        if (e.registered)
            epoll_ctl(drv.epoll_fd, EPOLL_CTL_DEL, e.fd, nullptr);
        e.registered = false;
        return;
    }
    uint32_t ev = wanted_events(e, now);
    if (e.registered && ev == e.events)
        return;
    struct epoll_event event {};
    event.events = ev;
    event.data = slot_data(LoopSlot{SlotKind::endpoint, i});
    epoll_ctl(drv.epoll_fd, e.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, e.fd, &event);
    e.registered = true;
    e.events = ev;
}

// Puts bytes into an endpoint (dropped when nobody has it open); what it
// does not take at once waits in its queue.
void deliver(int j, const unsigned char *data, size_t n)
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
    if (e.kind == EndKind::port)
        drv.rx[e.port] += static_cast<uint32_t>(done);
    if (done < n && e.kind == EndKind::port && overrun_loses(e.port, n - done))
        return;
    if (done < n)
        e.out.append(reinterpret_cast<const char *>(data) + done, n - done);
}

// Takes one read from an endpoint, as much as the line allows, and passes
// it on.  Returns false when the other side is gone.
bool read_endpoint(int i, long long now)
{
    static unsigned char buf[READ_CHUNK];
    Endpoint &e = drv.ends[i];
    size_t want = sizeof buf;
    long long char_ns = 0;
    uint32_t sender = 0;
    if (drv.machine.real_lines) {
        sender = port_settings(e.port);
        char_ns = line_char_ns(sender);
        if (char_ns == 0)
            return true;
        if (e.line_free < now)
            e.line_free = now;
        if (e.line_free > now + AHEAD_NS)
            return true;
        long long allow = (now + AHEAD_NS - e.line_free) / char_ns + 1;
        if (static_cast<long long>(want) > allow)
            want = static_cast<size_t>(allow);
    }
    ssize_t n = read(e.fd, buf, want);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0)
        return false;
    if (e.kind == EndKind::port)
        drv.tx[e.port] += static_cast<uint32_t>(n);
    if (drv.machine.real_lines) {
        e.line_free += n * char_ns;
        line_carry(buf, static_cast<size_t>(n), sender, sender, false);  // cut to the sender's size
    }
    arrive(i, buf, static_cast<size_t>(n));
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

// The earlier of wake and the next time a real line takes characters.
long long relay_next_wake(long long now, long long wake)
{
    if (!drv.machine.real_lines)
        return wake;
    for (size_t i = 0; i < drv.ends.size(); i++) {
        Endpoint &e = drv.ends[i];
        if (!e.open)
            continue;
        update_interest(static_cast<int>(i), now);
        if (!(e.events & EPOLLIN) && e.line_free > now + AHEAD_NS && e.line_free - AHEAD_NS < wake)
            wake = e.line_free - AHEAD_NS;
    }
    return wake;
}

// Puts arriving characters into a pseudo-terminal endpoint as its input
// modes give them to its reader.
void deliver_input(int j, const struct termios &t, const unsigned char *data, const unsigned char *flag, size_t n)
{
    static unsigned char marked[3 * READ_CHUNK];
    PortInput in = port_input(drv.ends[j].fd, t);
    if (n > READ_CHUNK || input_passes(in, data, flag, n)) {
        deliver(j, data, n);
        return;
    }
    deliver(j, marked, mark_input(in, data, flag, n, marked));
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
    if (queue == TCOFLUSH || queue == TCIOFLUSH)
        tcflush(e.fd, TCIFLUSH);
}
