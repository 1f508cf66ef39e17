// Driver stand-in: port pseudo-terminals and their far ends, the published
// minors and node links, the control socket and the one event loop over all
// of them.
#include "host/driver.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/control.h"
#include "host/hostfs.h"
#include "host/line.h"
#include "host/nodes.h"
#include "platform/device.h"
#include "platform/device_wire.h"

namespace {

// The driver's control minor.
constexpr int CONTROL_MINOR = 255;

// Housekeeping interval (ms): closed pseudo-terminals, devices, the host,
// the watched process.
constexpr int TICK_MS = 100;

// Most bytes taken from an endpoint at a time.
constexpr size_t READ_CHUNK = 65536;

// Real lines: a line takes characters this far ahead of the time they go
// out, so that a reading is not needed for every character.
constexpr long long AHEAD_NS = 5000000;

// Control clients served at once.
constexpr int MAX_CLIENTS = 64;

// What an endpoint is.
enum class EndKind : uint8_t { port, remote, device };

// One descriptor the stand-in relays: the master side of a port's
// pseudo-terminal, of a remote end's, or a terminal device of this machine.
struct Endpoint {
    EndKind kind;
    int fd;               // master side, or the device
    std::string path;     // slave side, or the device's path
    bool open;            // a program has the slave side open; a device is usable
    int wd;               // inotify watch on the slave side (-1 for a device)
    int dest;             // endpoint that gets what this one sends; -1: lost
    int src;              // endpoint that sends to this one, -1
    int port;             // the port index this endpoint is or serves
    FarEnd end;           // ports: what the far end is
    int far;              // ports: the endpoint at the far end, -1
    std::string out;      // bytes waiting to go into this endpoint
    uint32_t events;      // events asked of the loop (while registered)
    bool registered;      // in the loop
    long long line_free;  // real lines: when the line takes the next character from here
    uint32_t applied;     // devices: the port settings last set on the device
};

// What a slot of the event loop is.
enum class SlotKind : uint8_t { signal, listen, inotify, client, endpoint };

// A slot of the event loop: its kind and which client or endpoint.
struct LoopSlot {
    SlotKind kind;
    int index;
};

// The process-wide state of the stand-in.
struct DriverState {
    std::string root;
    std::string nodedir;
    int major;
    KernelInfo kernel;
    Machine machine;
    std::vector<SlotState> slots;
    std::vector<Endpoint> ends;
    int port_end[32];  // endpoint of each port index, -1 when not live
    uint32_t rx[32];
    uint32_t tx[32];
    uint32_t frame[32];                     // character size and parity of each port (CSIZE | PARENB)
    uint32_t garbled[32];                   // characters each port received garbled
    uint32_t garbled_shown;                 // their sum as the status file shows it
    int modem_out[32];                      // each port's DTR and RTS (MODEM_DTR | MODEM_RTS)
    uint32_t errors[32][LINE_ERROR_KINDS];  // each port's line error counts
    uint32_t remote_breaks[32];             // breaks each port sent to its remote end
    long long break_until[32];              // devices: when the break on the device ends (0: none)
    MachineFault fault[32];                 // the faults of each port (machine file)
    uint32_t arrived[32];                   // characters that arrived at each port, for the noise
    long long started_ns;                   // when the stand-in started, for the flap
    int listen_fd;
    int inotify_fd;
    int signal_fd;
    int epoll_fd;
    int pid_fd;
    ino_t pid_ino;
    int clients[MAX_CLIENTS];
    std::vector<std::string> published;  // files to remove at the end
    int watch_pid;
};

DriverState drv;

void write_status();
void apply_device_modem(int i);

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

// The epoll data of a loop slot.
epoll_data_t slot_data(LoopSlot s)
{
    epoll_data_t d;
    d.u64 = (static_cast<uint64_t>(static_cast<uint8_t>(s.kind)) << 32) | static_cast<uint32_t>(s.index);
    return d;
}

// The loop slot of epoll data.
LoopSlot slot_of(epoll_data_t d)
{
    return LoopSlot{static_cast<SlotKind>(static_cast<uint8_t>(d.u64 >> 32)),
                    static_cast<int>(static_cast<uint32_t>(d.u64))};
}

// Adds a descriptor to the loop.
void loop_add(int fd, LoopSlot s, uint32_t events)
{
    struct epoll_event ev {};
    ev.events = events;
    ev.data = slot_data(s);
    epoll_ctl(drv.epoll_fd, EPOLL_CTL_ADD, fd, &ev);
}

// The settings of a port as its line sees them: the pseudo-terminal's control
// modes with the driver's character size and parity.
uint32_t port_settings(int port)
{
    int e = port >= 0 && port < 32 ? drv.port_end[port] : -1;
    struct termios t;
    if (e < 0 || tcgetattr(drv.ends[e].fd, &t) != 0)
        return B9600 | CS8;
    return (t.c_cflag & ~static_cast<uint32_t>(CSIZE | PARENB)) | drv.frame[port];
}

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

// Publishes a symbolic link; remembered for removal.
int publish_link(const std::string &target, const std::string &path)
{
    unlink(path.c_str());
    if (symlink(target.c_str(), path.c_str()) != 0)
        return -1;
    drv.published.push_back(path);
    return 0;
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
    if (done < n && e.kind == EndKind::port && drv.fault[e.port].overrun && !(port_settings(e.port) & CRTSCTS)) {
        // Nothing holds the far end back: what the reader has no room for is lost.
        drv.errors[e.port][ERR_OVERRUN] += static_cast<uint32_t>(n - done);
        return;
    }
    if (done < n)
        e.out.append(reinterpret_cast<const char *>(data) + done, n - done);
}

// Line noise on what arrives at a port: every K-th character arrives with
// its data bits inverted and counts as a framing error.
void add_noise(int port, unsigned char *data, size_t n)
{
    int k = drv.fault[port].noise;
    if (k <= 0)
        return;
    unsigned char mask = static_cast<unsigned char>((1u << line_data_bits(port_settings(port))) - 1);
    for (size_t i = 0; i < n; i++)
        if (++drv.arrived[port] % static_cast<uint32_t>(k) == 0) {
            data[i] = static_cast<unsigned char>(~data[i] & mask);
            drv.errors[port][ERR_FRAMING]++;
        }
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
    int dest = e.dest;
    if (drv.machine.real_lines) {
        e.line_free += n * char_ns;
        // What goes out of a port is cut to its size; what arrives at a
        // port, to the receiver's; a cable between two ports set
        // differently garbles.
        bool into_port = dest >= 0 && drv.ends[dest].kind == EndKind::port;
        uint32_t receiver = into_port ? port_settings(drv.ends[dest].port) : sender;
        bool cross = into_port && e.kind == EndKind::port && dest != i;
        size_t bad = line_carry(buf, static_cast<size_t>(n), sender, receiver, cross);
        if (into_port && drv.ends[dest].open)
            drv.garbled[drv.ends[dest].port] += static_cast<uint32_t>(bad);
    }
    if (dest >= 0 && drv.ends[dest].kind == EndKind::port && drv.ends[dest].open)
        add_noise(drv.ends[dest].port, buf, static_cast<size_t>(n));
    deliver(dest, buf, static_cast<size_t>(n));
    return true;
}

// Marks an endpoint open or closed; a closed one loses what waited for it.
void set_open(int i, bool open, long long now)
{
    Endpoint &e = drv.ends[i];
    if (e.open != open) {
        e.open = open;
        if (!open)
            e.out.clear();
    }
    update_interest(i, now);
    if (e.src >= 0)
        update_interest(e.src, now);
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

// Looks again at a closed pseudo-terminal endpoint whose slave side may have
// been opened: open once the hang-up is gone.
void refresh_endpoint(int i, long long now)
{
    Endpoint &e = drv.ends[i];
    if (e.kind == EndKind::device) {
        open_device(i, now);
        return;
    }
    struct pollfd p {
        e.fd, POLLIN, 0
    };
    if (poll(&p, 1, 0) < 0)
        return;
    if ((p.revents & (POLLHUP | POLLERR)) == 0)
        set_open(i, true, now);
    else if (p.revents & POLLIN)
        read_endpoint(i, now);  // what a program wrote before it closed
}

// True when the port belongs to a live board.
bool port_live(int port)
{
    return port >= 0 && port < 32 && drv.port_end[port] >= 0;
}

int far_line_status(int port);

// The line status of a port: bit 0 CTS, bit 1 DSR, bit 2 DCD; a flapping
// line's DSR and DCD are down in every other period.
int port_line_status(int port)
{
    int lines = far_line_status(port);
    int flap = drv.fault[port].flap;
    if (flap > 0 && ((now_ns() - drv.started_ns) / (flap * 1000000000LL)) % 2 == 1)
        lines &= ~6;
    return lines;
}

// The line status a port's far end gives it.
int far_line_status(int port)
{
    const Endpoint &e = drv.ends[drv.port_end[port]];
    switch (e.end) {
    case FarEnd::loopback: {
        // The plug joins RTS to CTS, DTR to DSR and DCD.
        int out = drv.modem_out[port];
        return ((out & MODEM_RTS) ? 1 : 0) | ((out & MODEM_DTR) ? 6 : 0);
    }
    case FarEnd::unplugged:
        return 0;
    case FarEnd::device: {
        if (e.far < 0)
            return 0;
        refresh_endpoint(e.far, now_ns());
        const Endpoint &d = drv.ends[e.far];
        if (!d.open)
            return 0;
        int lines = 0;
        if (ioctl(d.fd, TIOCMGET, &lines) != 0)
            return 7;  // a terminal without modem lines: on while it is there
        return ((lines & TIOCM_CTS) ? 1 : 0) | ((lines & TIOCM_DSR) ? 2 : 0) | ((lines & TIOCM_CAR) ? 4 : 0);
    }
    case FarEnd::remote:
    case FarEnd::null_modem: {
        if (e.far < 0)
            return 0;
        if (!drv.ends[e.far].open)
            refresh_endpoint(e.far, now_ns());
        const Endpoint &f = drv.ends[e.far];
        if (!f.open)
            return 0;
        if (f.kind != EndKind::port)
            return 7;  // a terminal program has the remote end
        // The cable crosses the other port's RTS to CTS, its DTR to DSR and DCD.
        int out = drv.modem_out[f.port];
        return ((out & MODEM_RTS) ? 1 : 0) | ((out & MODEM_DTR) ? 6 : 0);
    }
    }
    return 0;
}

// Sets a device's DTR and RTS to those of its port.
void apply_device_modem(int i)
{
    Endpoint &e = drv.ends[i];
    int out = drv.modem_out[e.port];
    int set = ((out & MODEM_DTR) ? TIOCM_DTR : 0) | ((out & MODEM_RTS) ? TIOCM_RTS : 0);
    int clear = (TIOCM_DTR | TIOCM_RTS) & ~set;
    if (set)
        ioctl(e.fd, TIOCMBIS, &set);
    if (clear)
        ioctl(e.fd, TIOCMBIC, &clear);
}

// The DTR and RTS of a port.
int port_modem_out(int port)
{
    return drv.modem_out[port];
}

// Sets the DTR and RTS of a port; a device far end follows.
void port_set_modem_out(int port, int lines)
{
    drv.modem_out[port] = lines & (MODEM_DTR | MODEM_RTS);
    int far = drv.ends[drv.port_end[port]].far;
    if (far >= 0 && drv.ends[far].kind == EndKind::device && drv.ends[far].open)
        apply_device_modem(far);
}

// A break arriving at a pseudo-terminal endpoint: read as one NUL character
// unless the reader ignores breaks or takes them as an interrupt.
void break_into(int j)
{
    if (j < 0 || !drv.ends[j].open)
        return;
    struct termios t;
    if (tcgetattr(drv.ends[j].fd, &t) == 0 && (t.c_iflag & (IGNBRK | BRKINT)))
        return;
    static const unsigned char nul = 0;
    deliver(j, &nul, 1);
}

// Sends a break of ms milliseconds on a port's line: the far end receives it
// (a port counts it among its line errors).
void port_send_break(int port, int ms)
{
    Endpoint &e = drv.ends[drv.port_end[port]];
    switch (e.end) {
    case FarEnd::loopback:
        drv.errors[port][ERR_BREAK]++;
        break_into(drv.port_end[port]);
        break;
    case FarEnd::null_modem:
        if (e.far >= 0) {
            drv.errors[drv.ends[e.far].port][ERR_BREAK]++;
            break_into(e.far);
        }
        break;
    case FarEnd::remote:
        if (e.far >= 0 && drv.ends[e.far].open) {
            drv.remote_breaks[port]++;
            break_into(e.far);
            write_status();
        }
        break;
    case FarEnd::device:
        if (e.far >= 0 && drv.ends[e.far].open && ioctl(drv.ends[e.far].fd, TIOCSBRK) == 0)
            drv.break_until[port] = now_ns() + ms * 1000000LL;
        break;
    case FarEnd::unplugged:
        break;
    }
}

// Ends the breaks on devices whose time has come.
void end_device_breaks(long long now)
{
    for (int p = 0; p < 32; p++) {
        if (drv.break_until[p] == 0 || drv.break_until[p] > now)
            continue;
        drv.break_until[p] = 0;
        int far = port_live(p) ? drv.ends[drv.port_end[p]].far : -1;
        if (far >= 0 && drv.ends[far].fd >= 0)
            ioctl(drv.ends[far].fd, TIOCCBRK);
    }
}

// The line error counts of a port: the simulated line's, and those of a
// device far end where it keeps them.
void port_line_errors(int port, uint32_t counts[LINE_ERROR_KINDS])
{
    for (int k = 0; k < LINE_ERROR_KINDS; k++)
        counts[k] = drv.errors[port][k];
    int far = drv.ends[drv.port_end[port]].far;
    if (far < 0 || drv.ends[far].kind != EndKind::device || !drv.ends[far].open)
        return;
    struct serial_icounter_struct c {};
    if (ioctl(drv.ends[far].fd, TIOCGICOUNT, &c) != 0)
        return;
    counts[ERR_FRAMING] += static_cast<uint32_t>(c.frame);
    counts[ERR_PARITY] += static_cast<uint32_t>(c.parity);
    counts[ERR_OVERRUN] += static_cast<uint32_t>(c.overrun);
    counts[ERR_BREAK] += static_cast<uint32_t>(c.brk);
    counts[ERR_BUFFER_OVERRUN] += static_cast<uint32_t>(c.buf_overrun);
}

// Characters a port's program wrote that wait for the line.
int port_output_queue(int port)
{
    int n = 0;
    if (ioctl(drv.ends[drv.port_end[port]].fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

// Keeps the character size and parity a program set on a port.
void port_set_frame(int port, uint32_t cflag)
{
    drv.frame[port] = cflag & (CSIZE | PARENB);
    int far = drv.ends[drv.port_end[port]].far;
    if (far >= 0 && drv.ends[far].kind == EndKind::device && drv.ends[far].open)
        apply_device_settings(far);
}

// The character size and parity of a port.
uint32_t port_frame(int port)
{
    return drv.frame[port];
}

// Serves one packet of a client; false when the client is gone.
bool serve_client(int fd)
{
    DeviceWireRequest req;
    ssize_t n = recv(fd, &req, sizeof req, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n != static_cast<ssize_t>(sizeof req))
        return false;
    ControlSource src{&drv.machine,      drv.rx,          drv.tx,     port_live,      port_line_status,
                      port_output_queue, port_set_frame,  port_frame, port_modem_out, port_set_modem_out,
                      port_send_break,   port_line_errors};
    unsigned char buf[sizeof(DeviceWireReply) + CONTROL_REPLY_MAX];
    DeviceWireReply rep = control_answer(src, req, buf + sizeof rep);
    memcpy(buf, &rep, sizeof rep);
    return send(fd, buf, sizeof rep + static_cast<size_t>(rep.length), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(sizeof rep + static_cast<size_t>(rep.length));
}

// Takes a new client when it is of the stand-in's own user (or root).
void accept_client()
{
    int c = accept4(drv.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0)
        return;
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || (cred.uid != geteuid() && cred.uid != 0)) {
        close(c);
        return;
    }
    for (int k = 0; k < MAX_CLIENTS; k++)
        if (drv.clients[k] < 0) {
            drv.clients[k] = c;
            loop_add(c, LoopSlot{SlotKind::client, k}, EPOLLIN);
            return;
        }
    close(c);  // too many at once: it sees the connection end
}

// Ends a client's connection.
void drop_client(int k)
{
    epoll_ctl(drv.epoll_fd, EPOLL_CTL_DEL, drv.clients[k], nullptr);
    close(drv.clients[k]);
    drv.clients[k] = -1;
}

// Makes the control socket at path (reached through its directory when the
// path is too long for a socket address).
int make_control_socket(const std::string &path)
{
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    int dirfd = -1;
    std::string target = path;
    if (target.size() >= sizeof addr.sun_path) {
        dirfd = open(drv.nodedir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        target = "/proc/self/fd/" + std::to_string(dirfd) + "/" + std::to_string(CONTROL_MINOR);
    }
    memcpy(addr.sun_path, target.c_str(), target.size() + 1);
    unlink(path.c_str());
    mode_t old = umask(0077);
    int rc = bind(s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr);
    umask(old);
    if (dirfd >= 0)
        close(dirfd);
    if (rc != 0 || listen(s, 16) != 0) {
        close(s);
        return -1;
    }
    drv.published.push_back(path);
    return s;
}

// Removes everything the stand-in published, gives the nodes back and lets
// go of its lock.
void unpublish()
{
    restore_port_nodes(drv.root);
    for (const std::string &p : drv.published)
        unlink(p.c_str());
    drv.published.clear();
    rmdir(path_join(drv.root, "dev/remote").c_str());
    unlink(path_join(drv.root, ".ruvahost/q7a8d.status").c_str());
    for (Endpoint &e : drv.ends)
        if (e.fd >= 0)
            close(e.fd);
    drv.ends.clear();
    for (int &c : drv.clients)
        if (c >= 0) {
            close(c);
            c = -1;
        }
    if (drv.listen_fd >= 0)
        close(drv.listen_fd);
    drv.listen_fd = -1;
    if (drv.pid_fd >= 0) {
        unlink(path_join(drv.nodedir, "pid").c_str());
        rmdir(drv.nodedir.c_str());
        close(drv.pid_fd);
        drv.pid_fd = -1;
    }
}

// True while the host tree and the watched process are still there.
bool host_still_there()
{
    struct stat st;
    if (stat(path_join(drv.nodedir, "pid").c_str(), &st) != 0 || st.st_ino != drv.pid_ino)
        return false;
    if (drv.watch_pid > 0 && kill(drv.watch_pid, 0) != 0 && errno == ESRCH)
        return false;
    return true;
}

// Takes the node directory and its lock.  Returns 0 or -1 with err.
int take_node_dir(std::string &err)
{
    drv.nodedir = path_join(drv.root, std::string(DEVICE_NODE_DIR) + "/" + std::to_string(drv.major));
    if (make_dirs(drv.nodedir) != 0) {
        err = "cannot make " + drv.nodedir;
        return -1;
    }
    std::string pid = path_join(drv.nodedir, "pid");
    drv.pid_fd = open(pid.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    struct stat st;
    if (drv.pid_fd < 0 || fstat(drv.pid_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        flock(drv.pid_fd, LOCK_EX | LOCK_NB) != 0) {
        if (drv.pid_fd >= 0)
            close(drv.pid_fd);
        drv.pid_fd = -1;
        err = "another driver runs on " + drv.nodedir;
        return -1;
    }
    // Whatever a driver that died left behind goes.
    for (const std::string &name : list_dir(drv.nodedir))
        if (name != "pid")
            unlink(path_join(drv.nodedir, name).c_str());
    std::string text = std::to_string(getpid()) + "\n";
    if (ftruncate(drv.pid_fd, 0) != 0 ||
        pwrite(drv.pid_fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        err = "cannot write " + pid;
        return -1;
    }
    drv.pid_ino = st.st_ino;
    return 0;
}

// A remote end made for a port of the machine, and its endpoint.
struct RemoteEnd {
    int board, port, end;
};

// Joins a port's endpoint and its far endpoint both ways.
void join(int port_end, int far_end)
{
    drv.ends[port_end].far = drv.ends[port_end].dest = far_end;
    drv.ends[far_end].src = port_end;
    drv.ends[far_end].dest = port_end;
    drv.ends[port_end].src = far_end;
}

// Makes the ports of the live slots, the remote ends and their links, and
// the device far ends.
int make_ports(std::string &err)
{
    for (int &p : drv.port_end)
        p = -1;
    std::string remote_dir = path_join(drv.root, "dev/remote");
    std::vector<RemoteEnd> remotes;
    for (const MachinePort &mp : drv.machine.ports) {
        const MachineBoard *b = machine_board(drv.machine, mp.board);
        if (mp.end != FarEnd::remote || !b || mp.port > board_port_count(b->type))
            continue;
        int r = make_pty_endpoint(EndKind::remote, -1);
        if (r < 0) {
            err = "cannot make a pseudo-terminal";
            return -1;
        }
        std::string link_name = "b";  // built in place: GCC 12 at -O3 warns falsely on "b" + ...
        link_name += std::to_string(mp.board);
        link_name += 'p';
        link_name += std::to_string(mp.port);
        if (make_dirs(remote_dir) != 0 || publish_link(drv.ends[r].path, path_join(remote_dir, link_name)) != 0) {
            err = "cannot make the links in " + remote_dir;
            return -1;
        }
        remotes.push_back(RemoteEnd{mp.board, mp.port, r});
    }
    for (const SlotState &s : drv.slots) {
        if (s.machine_board == 0)
            continue;
        for (int p = 0; p < s.ports; p++) {
            int index = s.slot * 8 + p;
            int e = make_pty_endpoint(EndKind::port, index);
            if (e < 0) {
                err = "cannot make a pseudo-terminal";
                return -1;
            }
            drv.port_end[index] = e;
            drv.frame[index] = CS8;
            drv.modem_out[index] = MODEM_DTR | MODEM_RTS;
            drv.fault[index] = machine_fault(drv.machine, s.machine_board, p + 1);
            for (int minor : {index, index + 128})
                if (publish_link(drv.ends[e].path, path_join(drv.nodedir, std::to_string(minor))) != 0) {
                    err = "cannot publish the port nodes";
                    return -1;
                }
        }
    }
    // The far ends, now that every endpoint exists.
    for (const SlotState &s : drv.slots) {
        if (s.machine_board == 0)
            continue;
        for (int p = 0; p < s.ports; p++) {
            int index = s.slot * 8 + p;
            int e = drv.port_end[index];
            MachinePort mp = machine_port(drv.machine, s.machine_board, p + 1);
            drv.ends[e].end = mp.end;
            if (mp.end == FarEnd::loopback) {
                drv.ends[e].dest = drv.ends[e].src = e;
            } else if (mp.end == FarEnd::remote) {
                for (const RemoteEnd &r : remotes)
                    if (r.board == s.machine_board && r.port == p + 1) {
                        drv.ends[r.end].port = index;
                        join(e, r.end);
                        char alias[16];
                        snprintf(alias, sizeof alias, "tty%c1%d", slot_letter(s.slot), p + 1);
                        publish_link(drv.ends[r.end].path, path_join(remote_dir, alias));
                    }
            } else if (mp.end == FarEnd::null_modem) {
                for (const SlotState &t : drv.slots)
                    if (t.machine_board == mp.peer_board && mp.peer_port <= t.ports) {
                        drv.ends[e].far = drv.ends[e].dest = drv.port_end[t.slot * 8 + mp.peer_port - 1];
                        drv.ends[e].src = drv.ends[e].far;
                    }
            } else if (mp.end == FarEnd::device) {
                drv.ends.push_back(new_endpoint(EndKind::device, -1, mp.device, index));
                join(e, static_cast<int>(drv.ends.size()) - 1);
            }
        }
    }
    return 0;
}

// Writes the status file: what each slot is and where the remote ends are.
void write_status()
{
    std::string s =
        "q7a8 major " + std::to_string(drv.major) + (drv.machine.real_lines ? ", real lines\n" : ", fast lines\n");
    for (const SlotState &st : drv.slots)
        s += "slot " + std::to_string(st.slot + 1) + " (tty" + slot_letter(st.slot) + "): " + st.why + "\n";
    for (const std::string &p : drv.published)
        if (p.find("/dev/remote/") != std::string::npos)
            s += "remote end " + p.substr(drv.root.size()) + "\n";
    for (int p = 0; p < 32; p++)
        if (drv.garbled[p] > 0)
            s += "port " + std::to_string(p / 8 + 1) + "." + std::to_string(p % 8 + 1) + " (tty" + slot_letter(p / 8) +
                 "1" + std::to_string(p % 8 + 1) + "): " + std::to_string(drv.garbled[p]) +
                 " characters received garbled (another speed, size or parity at the far end)\n";
    for (int p = 0; p < 32; p++)
        if (drv.remote_breaks[p] > 0)
            s += "port " + std::to_string(p / 8 + 1) + "." + std::to_string(p % 8 + 1) + ": " +
                 std::to_string(drv.remote_breaks[p]) + " breaks sent to its remote end\n";
    for (const Endpoint &e : drv.ends)
        if (e.kind == EndKind::device)
            s += "device " + e.path + " behind port " + std::to_string(e.port / 8 + 1) + "." +
                 std::to_string(e.port % 8 + 1) + (e.open ? "" : " (not open)") + "\n";
    write_file(path_join(drv.root, ".ruvahost/q7a8d.status"), s);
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

// Milliseconds the loop may sleep: until the next tick, or sooner when a
// real line takes characters again.
int loop_timeout(long long now, long long next_tick)
{
    long long wake = next_tick;
    if (drv.machine.real_lines)
        for (size_t i = 0; i < drv.ends.size(); i++) {
            Endpoint &e = drv.ends[i];
            if (!e.open)
                continue;
            update_interest(static_cast<int>(i), now);
            if (!(e.events & EPOLLIN) && e.line_free > now + AHEAD_NS && e.line_free - AHEAD_NS < wake)
                wake = e.line_free - AHEAD_NS;
        }
    long long ms = (wake - now + 999999) / 1000000;
    return ms < 0 ? 0 : ms > TICK_MS ? TICK_MS : static_cast<int>(ms);
}

// Housekeeping: closed endpoints, devices and their settings, the host.
bool tick(long long now)
{
    for (size_t i = 0; i < drv.ends.size(); i++) {
        if (!drv.ends[i].open)
            refresh_endpoint(static_cast<int>(i), now);
        else if (drv.ends[i].kind == EndKind::device)
            apply_device_settings(static_cast<int>(i));
    }
    end_device_breaks(now);
    // The status file tells of garbled characters as they come.
    uint32_t garbled = 0;
    for (uint32_t g : drv.garbled)
        garbled += g;
    if (garbled != drv.garbled_shown) {
        drv.garbled_shown = garbled;
        write_status();
    }
    if (!host_still_there()) {
        log_line("the host or the watched process is gone; ending");
        return false;
    }
    return true;
}

// The event loop.  Returns when the stand-in must end.
void run_loop()
{
    loop_add(drv.signal_fd, LoopSlot{SlotKind::signal, 0}, EPOLLIN);
    loop_add(drv.listen_fd, LoopSlot{SlotKind::listen, 0}, EPOLLIN);
    loop_add(drv.inotify_fd, LoopSlot{SlotKind::inotify, 0}, EPOLLIN);
    long long now = now_ns();
    long long next_tick = now;
    constexpr int MAX_EVENTS = 128;
    struct epoll_event events[MAX_EVENTS];
    for (;;) {
        now = now_ns();
        if (now >= next_tick) {
            if (!tick(now))
                break;
            next_tick = now + TICK_MS * 1000000LL;
        }
        int n = epoll_wait(drv.epoll_fd, events, MAX_EVENTS, loop_timeout(now, next_tick));
        if (n < 0 && errno != EINTR)
            break;
        now = now_ns();
        bool done = false;
        for (int k = 0; k < n && !done; k++) {
            LoopSlot s = slot_of(events[k].data);
            uint32_t rev = events[k].events;
            switch (s.kind) {
            case SlotKind::signal: {
                struct signalfd_siginfo si;
                if (read(drv.signal_fd, &si, sizeof si) > 0) {
                    log_line("ending on signal " + std::to_string(si.ssi_signo));
                    done = true;
                }
                break;
            }
            case SlotKind::listen:
                accept_client();
                break;
            case SlotKind::inotify: {
                char buf[4096];
                while (read(drv.inotify_fd, buf, sizeof buf) > 0) {
                }
                next_tick = now;  // look at the closed endpoints now
                break;
            }
            case SlotKind::client:
                if (drv.clients[s.index] >= 0 && ((rev & (EPOLLHUP | EPOLLERR)) || !serve_client(drv.clients[s.index])))
                    drop_client(s.index);
                break;
            case SlotKind::endpoint:
                if (drv.ends[s.index].open)
                    endpoint_event(s.index, rev, now);
                break;
            }
        }
        if (done)
            break;
    }
    close(drv.epoll_fd);
    drv.epoll_fd = -1;
}

// A device far end relays a terminal of this machine: it is taken only from a
// machine file that no one but the stand-in's own user (or root) can have
// written; otherwise the port stays unplugged.
void refuse_foreign_devices()
{
    struct stat st;
    bool trusted = lstat(path_join(drv.root, "machine").c_str(), &st) == 0 &&
                   (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & 022) == 0;
    for (MachinePort &p : drv.machine.ports)
        if (p.end == FarEnd::device && !trusted) {
            log_line("port " + std::to_string(p.board) + "." + std::to_string(p.port) + ": device " + p.device +
                     " refused: the machine file is writable by others");
            p.end = FarEnd::unplugged;
        }
}

}  // namespace

// Runs the driver stand-in until it is told to end.
int driver_run(const DriverOptions &opt)
{
    drv = DriverState{};
    drv.root = opt.root;
    drv.listen_fd = drv.pid_fd = drv.epoll_fd = -1;
    for (int &c : drv.clients)
        c = -1;
    drv.watch_pid = opt.watch_pid;
    drv.started_ns = now_ns();
    std::string err;
    auto ready = [&](const std::string &msg) {
        if (opt.ready_fd >= 0) {
            std::string text = msg + "\n";
            if (write(opt.ready_fd, text.data(), text.size()) < 0) {
            }
            close(opt.ready_fd);
        }
    };
    signal(SIGPIPE, SIG_IGN);
    // The signals that end the stand-in are taken from here on, so that they
    // end it wherever it is: while it reads the kernel image, in the loop.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    drv.signal_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    drv.inotify_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    drv.epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (read_kernel(path_join(drv.root, "stand/unix"), drv.kernel, err, drv.signal_fd) != 0 ||
        read_machine(drv.root, drv.machine, err) != 0) {
        log_line(err);
        ready("error: " + err);
        return 1;
    }
    if (!drv.kernel.has_q7a8) {
        ready("error: the kernel holds no q7a8 driver");
        return 1;
    }
    refuse_foreign_devices();
    drv.major = drv.kernel.q7a8_major;
    drv.slots = match_slots(drv.kernel, drv.machine);
    int status = 1;
    if (take_node_dir(err) == 0 && make_ports(err) == 0) {
        drv.listen_fd = make_control_socket(path_join(drv.nodedir, std::to_string(CONTROL_MINOR)));
        if (drv.listen_fd < 0)
            err = "cannot make the control socket";
    }
    if (drv.listen_fd >= 0) {
        long long now = now_ns();
        for (size_t i = 0; i < drv.ends.size(); i++)
            if (drv.ends[i].kind == EndKind::device)
                open_device(static_cast<int>(i), now);
        restore_port_nodes(drv.root);  // links a driver that died left
        bool published[256] = {false};
        for (int p = 0; p < 32; p++)
            published[p] = published[p + 128] = drv.port_end[p] >= 0;
        link_port_nodes(drv.root, drv.major, published);
        write_status();
        for (const SlotState &s : drv.slots)
            log_line("slot " + std::to_string(s.slot + 1) + ": " + s.why);
        ready("ok");
        run_loop();
        status = 0;
    } else {
        log_line(err);
        ready("error: " + err);
    }
    unpublish();
    return status;
}
