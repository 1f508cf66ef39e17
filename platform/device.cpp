// Driver requests on this machine: nodes of the simulated host resolved to
// the driver stand-in's control socket and port pseudo-terminals, and real
// devices answered with their own ioctls.
#include "platform/device.h"
#include "platform/device_wire.h"

#include "platform/host.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// What a descriptor returned by device_open stands for.
enum class DevKind : uint8_t { none, plain, control, port };

struct DevEntry {
    DevKind kind;
    int major;
    int minor;
    int unanswered;  // control: requests sent whose answers never came (still to be passed over)
};

// One entry per descriptor number that device_open returned.
constexpr int DEV_TABLE_SIZE = 1024;
DevEntry dev_table[DEV_TABLE_SIZE];

// The control minor of every driver.
constexpr int CONTROL_MINOR = 255;

// Drivers (by major) that left a request unanswered and have not answered
// one since: they are given only a short wait until they answer again, so
// that a screen asking several things of a stopped driver waits its bound
// once, not once for each.
bool silent_driver[4096];

// The wait for a driver known to be silent.
constexpr int SILENT_WAIT_MS = 200;

// Milliseconds of the monotonic clock.
long long monotonic_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The longest wait for an answer of the driver of major.
int answer_wait_ms(int major, int timeout)
{
    // A time-out of 0 means the default of the target's streams (15 s).
    int ms = (timeout > 0 ? timeout : 15) * 1000;
    if (ms > DEVICE_ANSWER_BOUND_MS)
        ms = DEVICE_ANSWER_BOUND_MS;
    if (major >= 0 && major < 4096 && silent_driver[major] && ms > SILENT_WAIT_MS)
        ms = SILENT_WAIT_MS;
    return ms;
}

// Notes whether the driver of major answered.
void note_answer(int major, bool answered)
{
    if (major >= 0 && major < 4096)
        silent_driver[major] = !answered;
}

// Records what a descriptor stands for.
void remember(int fd, DevKind kind, int major, int minor)
{
    if (fd >= 0 && fd < DEV_TABLE_SIZE)
        dev_table[fd] = DevEntry{kind, major, minor, 0};
}

// Opens the node directory of a major, resolved inside the host root.
int open_node_dir(int major)
{
    std::string dir = std::string(DEVICE_NODE_DIR) + "/" + std::to_string(major);
    return host_open(dir, O_RDONLY | O_DIRECTORY);
}

// True while the driver of the node directory holds its lock.
bool driver_running(int dir)
{
    int fd = openat(dir, "pid", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool running = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return running;
}

// Connects a sequenced-packet socket to the socket file at path within
// wait_ms (a driver that takes no connection is not waited for longer); a
// path too long for a socket address is reached through its directory's
// descriptor.  The socket is left non-blocking.  ETIME when the time ran out.
int connect_socket(const std::string &path, int wait_ms)
{
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    int dirfd = -1;
    std::string target = path;
    if (target.size() >= sizeof addr.sun_path) {
        size_t slash = path.rfind('/');
        dirfd = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirfd < 0) {
            close(s);
            return -1;
        }
        target = "/proc/self/fd/" + std::to_string(dirfd) + path.substr(slash);
    }
    if (target.size() >= sizeof addr.sun_path) {
        if (dirfd >= 0)
            close(dirfd);
        close(s);
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(addr.sun_path, target.c_str(), target.size() + 1);
    long long until = monotonic_ms() + wait_ms;
    int rc;
    for (;;) {
        rc = connect(s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr);
        if (rc == 0 || (errno != EINTR && errno != EAGAIN))
            break;
        // EAGAIN: the driver's queue of connections is full (it takes none).
        if (errno == EAGAIN) {
            if (monotonic_ms() >= until) {
                errno = ETIME;
                break;
            }
            usleep(5000);
        }
    }
    int saved = errno;
    if (dirfd >= 0)
        close(dirfd);
    if (rc != 0) {
        close(s);
        errno = saved;
        return -1;
    }
    return s;
}

// Opens the minor a running driver publishes; ENXIO when it serves none.
// The node directory is inside the host root; the pseudo-terminal a port's
// entry leads to is a device of this machine, opened as such once it is
// known to be a character device.
int open_published(int major, int minor, int flags)
{
    int dir = open_node_dir(major);
    if (dir < 0 || !driver_running(dir)) {
        if (dir >= 0)
            close(dir);
        errno = ENXIO;
        return -1;
    }
    std::string entry = std::to_string(minor);
    struct stat st;
    if (fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        close(dir);
        errno = ENXIO;
        return -1;
    }
    if (S_ISSOCK(st.st_mode)) {
        int s = connect_socket("/proc/self/fd/" + std::to_string(dir) + "/" + entry, answer_wait_ms(major, 0));
        close(dir);
        if (s < 0) {
            // A driver that takes no connection is not answering.
            if (errno == ETIME)
                note_answer(major, false);
            else
                errno = ENXIO;
            return -1;
        }
        remember(s, DevKind::control, major, minor);
        return s;
    }
    char target[PATH_MAX];
    ssize_t n = S_ISLNK(st.st_mode) ? readlinkat(dir, entry.c_str(), target, sizeof target - 1) : -1;
    close(dir);
    if (n <= 0) {
        errno = ENXIO;
        return -1;
    }
    target[n] = '\0';
    // The published pseudo-terminal is a path of this machine.
    if (stat(target, &st) != 0 || !S_ISCHR(st.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    int fd = open(target, (flags & ~O_CREAT) | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        errno = ENXIO;
        return -1;
    }
    struct stat tst;
    if (fstat(fd, &tst) != 0 || !S_ISCHR(tst.st_mode) || !isatty(fd)) {
        close(fd);
        errno = ENXIO;
        return -1;
    }
    remember(fd, DevKind::port, major, minor);
    return fd;
}

// True for the requests whose data carries 4 bytes to the driver.
bool takes_argument(int command)
{
    return command == WIRE_SET_FRAME || command == REQ_SET_MODEM_OUT || command == REQ_SEND_BREAK;
}

// Waits until the socket has a packet or until the time (monotonic) is up.
// Returns 1, 0 when the time ran out, -1 on an error.
int wait_packet(int s, long long until)
{
    for (;;) {
        long long left = until - monotonic_ms();
        if (left < 0)
            left = 0;
        struct pollfd p {
            s, POLLIN, 0
        };
        int rc = poll(&p, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR)
            continue;
        return rc;
    }
}

// Sends one request over a control socket and waits, within the bound, for
// its answer.  unanswered counts the requests of the socket whose answers
// never came: those answers are passed over when they come late, so that no
// request takes another's answer.  A driver that does not answer in time
// gives ETIME.
int wire_request(int s, int command, int major, int minor, int timeout, int length, void *data, int *unanswered)
{
    char buf[sizeof(DeviceWireReply) + DEVICE_WIRE_MAX];
    ssize_t n;
    // Answers that came late since.
    while (*unanswered > 0 && recv(s, buf, sizeof buf, MSG_DONTWAIT) >= 0)
        (*unanswered)--;
    DeviceWireRequest req{command, minor, length, 0};
    if (takes_argument(command) && length >= 4)
        memcpy(&req.argument, data, 4);
    long long until = monotonic_ms() + answer_wait_ms(major, timeout);
    ssize_t w;
    for (;;) {
        w = send(s, &req, sizeof req, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w >= 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            errno = EIO;
            return -1;
        }
        // The socket is full: the driver reads nothing.
        if (monotonic_ms() >= until) {
            note_answer(major, false);
            errno = ETIME;
            return -1;
        }
        usleep(5000);
    }
    if (w != static_cast<ssize_t>(sizeof req)) {
        errno = EIO;
        return -1;
    }
    for (;;) {
        int rc = wait_packet(s, until);
        if (rc == 0) {
            (*unanswered)++;
            note_answer(major, false);
            errno = ETIME;
            return -1;
        }
        if (rc < 0)
            return -1;
        do
            n = recv(s, buf, sizeof buf, MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n < 0 && errno == EAGAIN)
            continue;
        if (n > 0 && *unanswered > 0) {
            (*unanswered)--;  // a late answer of an earlier request
            continue;
        }
        break;
    }
    note_answer(major, true);
    if (n < static_cast<ssize_t>(sizeof(DeviceWireReply))) {
        errno = EIO;
        return -1;
    }
    DeviceWireReply rep;
    memcpy(&rep, buf, sizeof rep);
    if (rep.result < 0) {
        errno = rep.error ? rep.error : EINVAL;
        return -1;
    }
    if (rep.length < 0 || rep.length > length ||
        static_cast<size_t>(n) != sizeof rep + static_cast<size_t>(rep.length)) {
        errno = EIO;
        return -1;
    }
    if (rep.length > 0)
        memcpy(data, buf + sizeof rep, static_cast<size_t>(rep.length));
    return rep.result;
}

// Answers a port request from the pseudo-terminal itself or, for the line
// status, from the driver.
int port_request(int fd, const DevEntry &e, int command, int timeout, int length, void *data)
{
    if (command == REQ_INPUT_QUEUE) {
        if (length < 4) {
            errno = EINVAL;
            return -1;
        }
        int count = 0;
        if (ioctl(fd, FIONREAD, &count) != 0)
            return -1;
        int32_t v = count;
        memcpy(data, &v, 4);
        return 0;
    }
    if (command != REQ_LINE_STATUS && command != REQ_OUTPUT_QUEUE && command != WIRE_SET_FRAME &&
        command != WIRE_GET_FRAME && command != REQ_MODEM_OUT && command != REQ_SET_MODEM_OUT &&
        command != REQ_SEND_BREAK && command != REQ_LINE_ERRORS) {
        errno = EINVAL;
        return -1;
    }
    int dir = open_node_dir(e.major);
    if (dir < 0 || !driver_running(dir)) {
        if (dir >= 0)
            close(dir);
        errno = ENXIO;
        return -1;
    }
    int s = connect_socket("/proc/self/fd/" + std::to_string(dir) + "/" + std::to_string(CONTROL_MINOR),
                           answer_wait_ms(e.major, timeout));
    close(dir);
    if (s < 0) {
        if (errno == ETIME)
            note_answer(e.major, false);
        else
            errno = ENXIO;
        return -1;
    }
    int unanswered = 0;
    int rc = wire_request(s, command, e.major, e.minor, timeout, length, data, &unanswered);
    int saved = errno;
    close(s);
    errno = saved;
    return rc;
}

// The modem outputs of a real device (MODEM_DTR, MODEM_RTS), -1 when it has
// none.
int plain_modem_out(int fd)
{
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0)
        return -1;
    return ((lines & TIOCM_DTR) ? MODEM_DTR : 0) | ((lines & TIOCM_RTS) ? MODEM_RTS : 0);
}

// The line error requests of a real device: its own counts (TIOCGICOUNT).
int plain_line_errors(int fd, int length, void *data)
{
    struct serial_icounter_struct c {};
    if (length < 4 * LINE_ERROR_KINDS) {
        errno = EINVAL;
        return -1;
    }
    if (ioctl(fd, TIOCGICOUNT, &c) != 0)
        return -1;
    int32_t v[LINE_ERROR_KINDS + LINE_CHANGE_KINDS] = {c.frame, c.parity, c.overrun, c.brk, c.buf_overrun,
                                                       c.cts,   c.dsr,    c.dcd,     c.rng};
    bool changes = length >= 4 * (LINE_ERROR_KINDS + LINE_CHANGE_KINDS);
    memcpy(data, v, changes ? sizeof v : 4 * LINE_ERROR_KINDS);
    return 0;
}

// Answers a request on a real device with the machine's own ioctls.
int plain_request(int fd, int command, int length, void *data)
{
    if (command == REQ_LINE_ERRORS)
        return plain_line_errors(fd, length, data);
    if (length < 4) {
        errno = EINVAL;
        return -1;
    }
    int value = 0;
    if (command == REQ_INPUT_QUEUE) {
        if (ioctl(fd, FIONREAD, &value) != 0)
            return -1;
    } else if (command == REQ_OUTPUT_QUEUE) {
        if (ioctl(fd, TIOCOUTQ, &value) != 0)
            return -1;
    } else if (command == REQ_LINE_STATUS) {
        int lines = 0;
        if (ioctl(fd, TIOCMGET, &lines) != 0)
            return -1;
        value = ((lines & TIOCM_CTS) ? 1 : 0) | ((lines & TIOCM_DSR) ? 2 : 0) | ((lines & TIOCM_CAR) ? 4 : 0);
    } else if (command == REQ_MODEM_OUT) {
        value = plain_modem_out(fd);
        if (value < 0)
            return -1;
    } else if (command == REQ_SET_MODEM_OUT) {
        int32_t want = 0;
        memcpy(&want, data, 4);
        int set = ((want & MODEM_DTR) ? TIOCM_DTR : 0) | ((want & MODEM_RTS) ? TIOCM_RTS : 0);
        int clear = (TIOCM_DTR | TIOCM_RTS) & ~set;
        if ((set && ioctl(fd, TIOCMBIS, &set) != 0) || (clear && ioctl(fd, TIOCMBIC, &clear) != 0))
            return -1;
        value = plain_modem_out(fd);
        if (value < 0)
            return -1;
    } else if (command == REQ_SEND_BREAK) {
        int32_t ms = 0;
        memcpy(&ms, data, 4);
        if (ms <= 0)
            ms = 250;
        if (ms > 5000)
            ms = 5000;
        if (ioctl(fd, TIOCSBRK) != 0)
            return -1;
        struct timespec t {
            ms / 1000, (ms % 1000) * 1000000L
        };
        while (nanosleep(&t, &t) != 0 && errno == EINTR) {
        }
        ioctl(fd, TIOCCBRK);
    } else {
        errno = EINVAL;
        return -1;
    }
    int32_t v = value;
    memcpy(data, &v, 4);
    return 0;
}

}  // namespace

// Parses the text of a node file.
int device_parse_node(const char *text, int length, int &major, int &minor)
{
    char buf[64];
    if (length <= 0 || length >= static_cast<int>(sizeof buf))
        return -1;
    memcpy(buf, text, static_cast<size_t>(length));
    buf[length] = '\0';
    char magic[16], type[4];
    int ma, mi, used = 0;
    if (sscanf(buf, "%15s %3s %d %d%n", magic, type, &ma, &mi, &used) != 4)
        return -1;
    if (strcmp(magic, DEVICE_NODE_MAGIC) != 0 || strcmp(type, "c") != 0)
        return -1;
    if (ma < 0 || ma > 4095 || mi < 0 || mi > 255)
        return -1;
    for (int i = used; i < length; i++)
        if (buf[i] != '\n' && buf[i] != ' ')
            return -1;
    major = ma;
    minor = mi;
    return 0;
}

// Parses the target of a node link.
int device_parse_node_link(const char *target, int &major, int &minor)
{
    const char *p = target;
    int ups = 0;
    while (strncmp(p, "../", 3) == 0) {
        p += 3;
        ups++;
    }
    static const char dir[] = ".ruvahost/dev/";
    if (ups == 0 || strncmp(p, dir, sizeof dir - 1) != 0)
        return -1;
    p += sizeof dir - 1;
    int values[2];
    for (int k = 0; k < 2; k++) {
        int v = 0, digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 5) {
            v = v * 10 + (*p++ - '0');
            digits++;
        }
        if (digits == 0 || *p != (k == 0 ? '/' : '\0'))
            return -1;
        p++;
        values[k] = v;
    }
    if (values[0] > 4095 || values[1] > 255)
        return -1;
    major = values[0];
    minor = values[1];
    return 0;
}

// Opens a device node: a node of the simulated host (a node file, or while
// the driver runs a node link) through its driver, any other path as it is.
// A path inside the host root is resolved inside it.
int device_open(const char *path, int flags)
{
    std::string host;
    bool inside = host_path_of(path, &host);
    struct stat st;
    char link[PATH_MAX];
    ssize_t n = -1;
    if (inside) {
        std::string name;
        int dir = host_open_parent(host, &name);
        if (dir >= 0) {
            n = readlinkat(dir, name.c_str(), link, sizeof link - 1);
            close(dir);
        }
    } else if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        n = readlink(path, link, sizeof link - 1);
    }
    if (n > 0) {
        int major = 0, minor = 0;
        link[n] = '\0';
        if (device_parse_node_link(link, major, minor) == 0)
            return open_published(major, minor, flags);
    }
    if ((inside ? host_stat(host, &st) : stat(path, &st)) == 0 && S_ISREG(st.st_mode)) {
        int fd = inside ? host_open(host, O_RDONLY | O_NOCTTY | O_NONBLOCK)
                        : open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return -1;
        char buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        close(fd);
        int major = 0, minor = 0;
        if (n <= 0 || device_parse_node(buf, static_cast<int>(n), major, minor) != 0) {
            // A plain file is no device.
            errno = ENXIO;
            return -1;
        }
        return open_published(major, minor, flags);
    }
    int fd = inside ? host_open(host, flags | O_NOCTTY) : open(path, flags | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0)
        remember(fd, DevKind::plain, -1, -1);
    return fd;
}

// Sends a driver request and copies the answer into data.
int device_request(int fd, int command, int timeout, int length, void *data)
{
    if (fd < 0 || length < 0 || (length > 0 && !data)) {
        errno = EINVAL;
        return -1;
    }
    DevEntry none{DevKind::plain, -1, -1, 0};
    DevEntry &e = fd < DEV_TABLE_SIZE ? dev_table[fd] : none;
    switch (e.kind) {
    case DevKind::control:
        return wire_request(fd, command, e.major, e.minor, timeout, length, data, &e.unanswered);
    case DevKind::port:
        return port_request(fd, e, command, timeout, length, data);
    case DevKind::plain:
    case DevKind::none:
        break;
    }
    return plain_request(fd, command, length, data);
}

// Tells the driver the frame of a port about to be set.
bool device_set_frame(int fd, uint32_t cflag)
{
    if (fd < 0 || fd >= DEV_TABLE_SIZE || dev_table[fd].kind != DevKind::port)
        return false;
    int saved = errno;
    uint32_t v = cflag;
    port_request(fd, dev_table[fd], WIRE_SET_FRAME, 2, 4, &v);
    errno = saved;
    return true;
}

// Reads the driver's frame of a port into cflag.
void device_frame(int fd, uint32_t &cflag)
{
    if (fd < 0 || fd >= DEV_TABLE_SIZE || dev_table[fd].kind != DevKind::port)
        return;
    int saved = errno;
    uint32_t v = 0;
    if (port_request(fd, dev_table[fd], WIRE_GET_FRAME, 2, 4, &v) >= 0)
        cflag = (cflag & ~static_cast<uint32_t>(CSIZE | PARENB)) | (v & static_cast<uint32_t>(CSIZE | PARENB));
    errno = saved;
}

// Closes a descriptor returned by device_open.
int device_close(int fd)
{
    if (fd >= 0 && fd < DEV_TABLE_SIZE)
        dev_table[fd] = DevEntry{DevKind::none, 0, 0, 0};
    return close(fd);
}
