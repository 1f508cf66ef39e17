// The minors a running driver of the simulated host publishes in its node
// directory: opening one (its control socket or a port's pseudo-terminal)
// and the requests about a port, which go to the driver's control socket.
#include "platform/device_published.h"

#include "platform/device_requests.h"
#include "platform/device_socket.h"
#include "platform/device_wait.h"
#include "platform/device_wire.h"
#include "platform/host.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

}  // namespace

// Opens the minor a running driver publishes; ENXIO when it serves none.
// The node directory is inside the host root; the pseudo-terminal a port's
// entry leads to is a device of this machine, opened as such once it is
// known to be a character device.
int device_open_published(int major, int minor, int flags)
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
        int s = device_connect_socket("/proc/self/fd/" + std::to_string(dir) + "/" + entry,
                                      device_answer_wait_ms(major, 0));
        close(dir);
        if (s < 0) {
            // A driver that takes no connection is not answering.
            if (errno == ETIME)
                device_note_answer(major, false);
            else
                errno = ENXIO;
            return -1;
        }
        device_remember(s, DevKind::control, major, minor);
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
    device_remember(fd, DevKind::port, major, minor);
    return fd;
}

// Answers a port request from the pseudo-terminal itself or, for the line
// status, from the driver.
int device_port_request(int fd, const DevEntry &e, int command, int timeout, int length, void *data)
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
    int s = device_connect_socket("/proc/self/fd/" + std::to_string(dir) + "/" + std::to_string(CONTROL_MINOR),
                                  device_answer_wait_ms(e.major, timeout));
    close(dir);
    if (s < 0) {
        if (errno == ETIME)
            device_note_answer(e.major, false);
        else
            errno = ENXIO;
        return -1;
    }
    int unanswered = 0;
    int rc = device_wire_request(s, command, e.major, e.minor, timeout, length, data, &unanswered);
    int saved = errno;
    close(s);
    errno = saved;
    return rc;
}
