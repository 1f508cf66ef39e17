// Driver requests on this machine: nodes of the simulated host resolved to
// the driver stand-in's control socket and port pseudo-terminals, and real
// devices answered with their own ioctls.  This file holds the calls of
// platform/device.h; the ways to each kind of device are in
// device_published.cpp, device_socket.cpp and device_plain.cpp.
#include "platform/device.h"

#include "platform/device_plain.h"
#include "platform/device_published.h"
#include "platform/device_socket.h"
#include "platform/device_table.h"
#include "platform/device_wire.h"
#include "platform/host.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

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
            return device_open_published(major, minor, flags);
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
        return device_open_published(major, minor, flags);
    }
    int fd = inside ? host_open(host, flags | O_NOCTTY) : open(path, flags | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0)
        device_remember(fd, DevKind::plain, -1, -1);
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
    DevEntry *found = device_entry(fd);
    DevEntry &e = found ? *found : none;
    switch (e.kind) {
    case DevKind::control:
        return device_wire_request(fd, command, e.major, e.minor, timeout, length, data, &e.unanswered);
    case DevKind::port:
        return device_port_request(fd, e, command, timeout, length, data);
    case DevKind::plain:
    case DevKind::none:
        break;
    }
    return device_plain_request(fd, command, length, data);
}

// Tells the driver the frame of a port about to be set.
int device_set_frame(int fd, uint32_t cflag)
{
    DevEntry *e = device_entry(fd);
    if (!e || e->kind != DevKind::port)
        return 0;
    int saved = errno;
    uint32_t v = cflag;
    if (device_port_request(fd, *e, WIRE_SET_FRAME, 2, 4, &v) < 0)
        return -1;
    errno = saved;
    return 1;
}

// Reads the driver's frame of a port into cflag.
void device_frame(int fd, uint32_t &cflag)
{
    DevEntry *e = device_entry(fd);
    if (!e || e->kind != DevKind::port)
        return;
    int saved = errno;
    uint32_t v = 0;
    if (device_port_request(fd, *e, WIRE_GET_FRAME, 2, 4, &v) >= 0)
        cflag = (cflag & ~static_cast<uint32_t>(CSIZE | PARENB)) | (v & static_cast<uint32_t>(CSIZE | PARENB));
    errno = saved;
}

// Closes a descriptor returned by device_open.
int device_close(int fd)
{
    device_forget(fd);
    return close(fd);
}
