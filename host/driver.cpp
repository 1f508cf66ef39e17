// Driver stand-in: slots matched with the machine, port pseudo-terminals and
// their far ends, the control socket and the relay loop.
#include "host/driver.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/hostfs.h"
#include "platform/device.h"
#include "platform/device_wire.h"

namespace {

// Bytes held for an endpoint that does not take them yet; past this its
// source is not read (the sender waits, as on a line with flow control).
constexpr size_t OUT_LIMIT = 65536;

// The driver's control minor.
constexpr int CONTROL_MINOR = 255;

// Housekeeping interval (ms): closed pseudo-terminals, the host, the watched process.
constexpr int TICK_MS = 100;

// One pseudo-terminal the stand-in holds the master side of: a port, or the
// remote end of a port.
struct Endpoint {
    int fd;                 // master side
    std::string slave;      // path of the slave side
    bool open;              // a program has the slave side open
    int wd;                 // inotify watch on the slave side
    int dest;               // endpoint that gets what this one sends; -1: lost
    int port;               // port index 0 to 31 for a port, -1 for a remote end
    FarEnd end;             // ports: what the far end is
    int far;                // ports: the endpoint at the far end (peer port or remote), -1
    std::string out;        // bytes waiting to go into this endpoint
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
    int port_end[32];       // endpoint of each port index, -1 when not live
    uint32_t rx[32];
    uint32_t tx[32];
    int listen_fd;
    int inotify_fd;
    int signal_fd;
    int pid_fd;
    ino_t pid_ino;
    std::vector<int> clients;
    std::vector<std::string> published;  // files to remove at the end
    int watch_pid;
};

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

// The board letter of a slot.
char slot_letter(int slot)
{
    return (char)('e' + slot);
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

// Makes a pseudo-terminal endpoint, its slave side closed.  Returns its
// index or -1.
int make_endpoint(int port)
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
    Endpoint e {m, name, false, -1, -1, port, FarEnd::unplugged, -1, ""};
    e.wd = inotify_add_watch(drv.inotify_fd, name, IN_OPEN);
    drv.ends.push_back(e);
    return (int)drv.ends.size() - 1;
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

// Takes what is waiting in an endpoint's master side, as far as its
// destination has room, and passes it on.  Returns false when the slave side
// is closed.
bool read_endpoint(int i);

// Puts bytes into an endpoint (dropped when nobody has it open).
void deliver(int j, const char *data, size_t n)
{
    if (j < 0 || !drv.ends[j].open || n == 0)
        return;
    Endpoint &e = drv.ends[j];
    size_t done = 0;
    if (e.out.empty()) {
        ssize_t w = write(e.fd, data, n);
        if (w > 0)
            done = (size_t)w;
    }
    if (e.port >= 0)
        drv.rx[e.port] += (uint32_t)done;
    e.out.append(data + done, n - done);
}

// Writes what waits for an endpoint.
void flush_endpoint(int j)
{
    Endpoint &e = drv.ends[j];
    while (!e.out.empty()) {
        ssize_t w = write(e.fd, e.out.data(), e.out.size());
        if (w <= 0)
            break;
        if (e.port >= 0)
            drv.rx[e.port] += (uint32_t)w;
        e.out.erase(0, (size_t)w);
    }
}

// Room an endpoint's destination has for more bytes.
size_t dest_room(const Endpoint &e)
{
    if (e.dest < 0 || !drv.ends[e.dest].open)
        return OUT_LIMIT;
    size_t held = drv.ends[e.dest].out.size();
    return held >= OUT_LIMIT ? 0 : OUT_LIMIT - held;
}

// Reads an endpoint's master side and passes what came on (see above).
bool read_endpoint(int i)
{
    char buf[16384];
    for (;;) {
        Endpoint &e = drv.ends[i];
        size_t room = dest_room(e);
        if (room == 0)
            return true;
        ssize_t n = read(e.fd, buf, room < sizeof buf ? room : sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        if (n <= 0)
            return false;
        if (e.port >= 0)
            drv.tx[e.port] += (uint32_t)n;
        int dest = e.dest;
        deliver(dest, buf, (size_t)n);
        // More may have come meanwhile: read on until nothing waits (a
        // pseudo-terminal hands out at most a few kilobytes a read).
    }
}

// Marks an endpoint open or closed; a closed one loses what waited for it.
void set_open(int i, bool open)
{
    Endpoint &e = drv.ends[i];
    if (e.open == open)
        return;
    e.open = open;
    if (!open)
        e.out.clear();
}

// Looks again at an endpoint whose slave side may have been opened or closed.
// A closed one is marked so before what it still holds is read, so that
// nothing goes back into a port nobody has open.
void refresh_endpoint(int i)
{
    struct pollfd p {drv.ends[i].fd, POLLIN, 0};
    if (poll(&p, 1, 0) < 0)
        return;
    set_open(i, (p.revents & (POLLHUP | POLLERR)) == 0);
    if (p.revents & POLLIN)
        read_endpoint(i);
}

// The line status of a port: bit 0 CTS, bit 1 DSR, bit 2 DCD.
int line_status(int i)
{
    const Endpoint &e = drv.ends[i];
    switch (e.end) {
    case FarEnd::loopback:
        return 7;  // the asker has the port open: its RTS and DTR are on
    case FarEnd::unplugged:
        return 0;
    case FarEnd::remote:
    case FarEnd::null_modem:
        if (e.far < 0)
            return 0;
        refresh_endpoint(e.far);
        return drv.ends[e.far].open ? 7 : 0;
    }
    return 0;
}

// Stores a little-endian value of size bytes.
void put_le(unsigned char *p, uint32_t v, int size)
{
    for (int i = 0; i < size; i++)
        p[i] = (unsigned char)(v >> (8 * i));
}

// Answers one request into out; returns the reply header.
DeviceWireReply answer(const DeviceWireRequest &req, unsigned char *out)
{
    DeviceWireReply rep {0, 0, 0, 0};
    auto refuse = [&](int err) {
        rep.result = -1;
        rep.error = err;
        return rep;
    };
    switch (req.command) {
    case REQ_PCI_INFO: {
        if (req.length < 132)
            return refuse(EINVAL);
        memset(out, 0, 132);
        int n = 0;
        for (const MachineBoard &b : drv.machine.boards) {
            if (!b.pci || n == 8)
                continue;
            put_le(out + 2 + 4 * n, (uint32_t)b.bus, 2);
            put_le(out + 4 + 4 * n, (uint32_t)b.device, 2);
            put_le(out + 34 + 2 * n, (uint32_t)b.type, 2);
            put_le(out + 50 + 2 * n, (uint32_t)b.irq, 2);
            put_le(out + 68 + 4 * n, b.io, 4);
            n++;
        }
        put_le(out, (uint32_t)n, 2);
        rep.length = 132;
        return rep;
    }
    case REQ_PORT_COUNTERS: {
        if (req.length < 260)
            return refuse(EINVAL);
        memset(out, 0, 260);
        for (int p = 0; p < 32; p++) {
            put_le(out + 4 + 4 * p, drv.rx[p], 4);
            put_le(out + 132 + 4 * p, drv.tx[p], 4);
        }
        rep.length = 260;
        return rep;
    }
    case REQ_LINE_STATUS: {
        int m = req.minor & 127;
        if (req.length < 4)
            return refuse(EINVAL);
        if (req.minor < 0 || req.minor > 159 || m > 31 || drv.port_end[m] < 0)
            return refuse(ENXIO);
        put_le(out, (uint32_t)line_status(drv.port_end[m]), 4);
        rep.length = 4;
        return rep;
    }
    default:
        return refuse(EINVAL);
    }
}

// Serves one packet of a client; false when the client is gone.
bool serve_client(int fd)
{
    DeviceWireRequest req;
    ssize_t n = recv(fd, &req, sizeof req, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n != (ssize_t)sizeof req)
        return false;
    unsigned char buf[sizeof(DeviceWireReply) + 260];
    DeviceWireReply rep = answer(req, buf + sizeof rep);
    memcpy(buf, &rep, sizeof rep);
    return send(fd, buf, sizeof rep + (size_t)rep.length, MSG_NOSIGNAL | MSG_DONTWAIT) ==
           (ssize_t)(sizeof rep + (size_t)rep.length);
}

// Takes a new client when it is of the stand-in's own user (or root).
void accept_client()
{
    int c = accept4(drv.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0)
        return;
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        (cred.uid != geteuid() && cred.uid != 0)) {
        close(c);
        return;
    }
    drv.clients.push_back(c);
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
    int rc = bind(s, (struct sockaddr *)&addr, sizeof addr);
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

// Removes everything the stand-in published and lets go of its lock.
void unpublish()
{
    for (const std::string &p : drv.published)
        unlink(p.c_str());
    drv.published.clear();
    rmdir(path_join(drv.root, "dev/remote").c_str());
    unlink(path_join(drv.root, ".ruvahost/q7a8d.status").c_str());
    for (Endpoint &e : drv.ends)
        close(e.fd);
    drv.ends.clear();
    for (int c : drv.clients)
        close(c);
    drv.clients.clear();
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
    drv.pid_fd = open(pid.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (drv.pid_fd < 0 || flock(drv.pid_fd, LOCK_EX | LOCK_NB) != 0) {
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
    if (ftruncate(drv.pid_fd, 0) != 0 || pwrite(drv.pid_fd, text.data(), text.size(), 0) != (ssize_t)text.size()) {
        err = "cannot write " + pid;
        return -1;
    }
    struct stat st;
    fstat(drv.pid_fd, &st);
    drv.pid_ino = st.st_ino;
    return 0;
}

// A remote end made for a port of the machine, and its endpoint.
struct RemoteEnd {
    int board, port, end;
};

// Makes the ports of the live slots, the remote ends and their links.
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
        int r = make_endpoint(-1);
        if (r < 0) {
            err = "cannot make a pseudo-terminal";
            return -1;
        }
        if (make_dirs(remote_dir) != 0 ||
            publish_link(drv.ends[r].slave, path_join(remote_dir, "b" + std::to_string(mp.board) + "p" +
                                                                      std::to_string(mp.port))) != 0) {
            err = "cannot make the links in " + remote_dir;
            return -1;
        }
        remotes.push_back(RemoteEnd {mp.board, mp.port, r});
    }
    for (const SlotState &s : drv.slots) {
        if (s.machine_board == 0)
            continue;
        for (int p = 0; p < s.ports; p++) {
            int index = s.slot * 8 + p;
            int e = make_endpoint(index);
            if (e < 0) {
                err = "cannot make a pseudo-terminal";
                return -1;
            }
            drv.port_end[index] = e;
            for (int minor : {index, index + 128})
                if (publish_link(drv.ends[e].slave, path_join(drv.nodedir, std::to_string(minor))) != 0) {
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
            int e = drv.port_end[s.slot * 8 + p];
            MachinePort mp = machine_port(drv.machine, s.machine_board, p + 1);
            drv.ends[e].end = mp.end;
            if (mp.end == FarEnd::loopback) {
                drv.ends[e].dest = e;
            } else if (mp.end == FarEnd::remote) {
                for (const RemoteEnd &r : remotes)
                    if (r.board == s.machine_board && r.port == p + 1) {
                        drv.ends[e].far = drv.ends[e].dest = r.end;
                        drv.ends[r.end].dest = e;
                        char alias[16];
                        snprintf(alias, sizeof alias, "tty%c1%d", slot_letter(s.slot), p + 1);
                        publish_link(drv.ends[r.end].slave, path_join(remote_dir, alias));
                    }
            } else if (mp.end == FarEnd::null_modem) {
                for (const SlotState &t : drv.slots)
                    if (t.machine_board == mp.peer_board && mp.peer_port <= t.ports)
                        drv.ends[e].far = drv.ends[e].dest = drv.port_end[t.slot * 8 + mp.peer_port - 1];
            }
        }
    }
    return 0;
}

// Writes the status file: what each slot is and where the remote ends are.
void write_status()
{
    std::string s = "q7a8 major " + std::to_string(drv.major) + "\n";
    for (const SlotState &st : drv.slots)
        s += "slot " + std::to_string(st.slot + 1) + " (tty" + slot_letter(st.slot) + "): " + st.why + "\n";
    for (const std::string &p : drv.published)
        if (p.find("/dev/remote/") != std::string::npos)
            s += "remote end " + p.substr(drv.root.size()) + "\n";
    write_file(path_join(drv.root, ".ruvahost/q7a8d.status"), s);
}

// Milliseconds of the monotonic clock.
long long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The relay loop.  Returns when the stand-in must end.
void run_loop()
{
    long long last_tick = now_ms();
    std::vector<struct pollfd> fds;
    std::vector<int> who;  // per poll entry: -1 signal, -2 listen, -3 inotify, -10-c client c, e endpoint
    for (;;) {
        fds.clear();
        who.clear();
        fds.push_back({drv.signal_fd, POLLIN, 0});
        who.push_back(-1);
        fds.push_back({drv.listen_fd, POLLIN, 0});
        who.push_back(-2);
        fds.push_back({drv.inotify_fd, POLLIN, 0});
        who.push_back(-3);
        for (size_t c = 0; c < drv.clients.size(); c++) {
            fds.push_back({drv.clients[c], POLLIN, 0});
            who.push_back(-10 - (int)c);
        }
        for (size_t i = 0; i < drv.ends.size(); i++) {
            const Endpoint &e = drv.ends[i];
            if (!e.open)
                continue;
            short ev = 0;
            if (dest_room(e) > 0)
                ev |= POLLIN;
            if (!e.out.empty())
                ev |= POLLOUT;
            fds.push_back({e.fd, ev, 0});
            who.push_back((int)i);
        }
        int rc = poll(fds.data(), fds.size(), TICK_MS);
        if (rc < 0 && errno != EINTR)
            return;
        std::vector<int> gone;
        for (size_t k = 0; rc > 0 && k < fds.size(); k++) {
            short rev = fds[k].revents;
            if (!rev)
                continue;
            int w = who[k];
            if (w == -1) {
                struct signalfd_siginfo si;
                if (read(drv.signal_fd, &si, sizeof si) > 0) {
                    log_line("ending on signal " + std::to_string(si.ssi_signo));
                    return;
                }
            } else if (w == -2) {
                accept_client();
            } else if (w == -3) {
                char buf[4096];
                while (read(drv.inotify_fd, buf, sizeof buf) > 0) {
                }
                last_tick = 0;  // look at the closed endpoints now
            } else if (w <= -10) {
                int c = -10 - w;
                if ((rev & (POLLHUP | POLLERR)) || !serve_client(drv.clients[c]))
                    gone.push_back(c);
            } else {
                if (rev & (POLLHUP | POLLERR)) {
                    set_open(w, false);
                    read_endpoint(w);
                    continue;
                }
                if (rev & POLLOUT)
                    flush_endpoint(w);
                if ((rev & POLLIN) && !read_endpoint(w))
                    set_open(w, false);
            }
        }
        for (size_t g = gone.size(); g-- > 0;) {
            close(drv.clients[gone[g]]);
            drv.clients.erase(drv.clients.begin() + gone[g]);
        }
        if (now_ms() - last_tick >= TICK_MS) {
            last_tick = now_ms();
            for (size_t i = 0; i < drv.ends.size(); i++)
                if (!drv.ends[i].open)
                    refresh_endpoint((int)i);
            if (!host_still_there()) {
                log_line("the host or the watched process is gone; ending");
                return;
            }
        }
    }
}

} // namespace

// Matches the configured slots of the kernel with the machine's boards.
std::vector<SlotState> match_slots(const KernelInfo &k, const Machine &m)
{
    std::vector<SlotState> out;
    std::vector<int> used;
    const Tunables &t = k.tunables;
    char buf[160];
    for (int s = 0; s < 4; s++) {
        SlotState st {s, t.boardType[s], 0, 0, "no board configured"};
        if (st.type == 0) {
            out.push_back(st);
            continue;
        }
        st.ports = board_port_count(st.type);
        const MachineBoard *found = nullptr;
        bool pci = board_type_is_pci(st.type);
        for (const MachineBoard &b : m.boards) {
            bool taken = false;
            for (int u : used)
                taken = taken || u == b.number;
            if (taken || b.pci != pci)
                continue;
            if (pci ? (b.bus == t.BusNum[s] && b.device == t.DevNum[s]) : b.io == t.baseAddr[s]) {
                found = &b;
                break;
            }
        }
        int irq = t.irq[s];
        bool vector = false;
        for (const KernelVector &v : k.vectors)
            if (v.device == "q7a8" && found && (v.vector == found->irq || (found->irq == 2 && v.vector == 9)))
                vector = true;
        if (!found) {
            if (pci)
                snprintf(buf, sizeof buf, "dark: type %d, no PCI board at bus %d device %d", st.type, t.BusNum[s], t.DevNum[s]);
            else
                snprintf(buf, sizeof buf, "dark: type %d, no ISA board at 0x%X", st.type, t.baseAddr[s]);
        } else if (found->type != st.type) {
            snprintf(buf, sizeof buf, "dark: type %d configured, machine board %d is of type %d", st.type, found->number, found->type);
        } else if (!pci && found->irq != irq) {
            snprintf(buf, sizeof buf, "dark: interrupt %d configured, machine board %d uses %d", irq, found->number, found->irq);
        } else if (!vector) {
            snprintf(buf, sizeof buf, "dark: interrupt %d of machine board %d is not configured in the kernel", found->irq, found->number);
        } else {
            st.machine_board = found->number;
            used.push_back(found->number);
            snprintf(buf, sizeof buf, "live: type %d, machine board %d, %d ports (tty%c11 to tty%c1%d)", st.type,
                     found->number, st.ports, 'e' + s, 'e' + s, st.ports);
        }
        st.why = buf;
        out.push_back(st);
    }
    return out;
}

// Runs the driver stand-in until it is told to end.
int driver_run(const DriverOptions &opt)
{
    drv = DriverState {};
    drv.root = opt.root;
    drv.listen_fd = drv.pid_fd = -1;
    drv.watch_pid = opt.watch_pid;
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
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    drv.signal_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    drv.inotify_fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (read_kernel(path_join(drv.root, "stand/unix"), drv.kernel, err) != 0 || read_machine(drv.root, drv.machine, err) != 0) {
        log_line(err);
        ready("error: " + err);
        return 1;
    }
    if (!drv.kernel.has_q7a8) {
        ready("error: the kernel holds no q7a8 driver");
        return 1;
    }
    drv.major = drv.kernel.q7a8_major;
    drv.slots = match_slots(drv.kernel, drv.machine);
    int status = 1;
    if (take_node_dir(err) == 0 && make_ports(err) == 0) {
        drv.listen_fd = make_control_socket(path_join(drv.nodedir, std::to_string(CONTROL_MINOR)));
        if (drv.listen_fd < 0)
            err = "cannot make the control socket";
    }
    if (drv.listen_fd >= 0) {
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
