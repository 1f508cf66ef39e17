// The driver stand-in's control socket: connecting to a published socket
// and one request with its answer over it, in the packets of
// platform/device_wire.h.
#include "platform/device_socket.h"

#include "platform/device_requests.h"
#include "platform/device_wait.h"
#include "platform/device_wire.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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
        long long left = until - device_monotonic_ms();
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

}  // namespace

// Connects a sequenced-packet socket to the socket file at path within
// wait_ms (a driver that takes no connection is not waited for longer); a
// path too long for a socket address is reached through its directory's
// descriptor.  The socket is left non-blocking.  ETIME when the time ran out.
int device_connect_socket(const std::string &path, int wait_ms)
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
    long long until = device_monotonic_ms() + wait_ms;
    int rc;
    for (;;) {
        rc = connect(s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr);
        if (rc == 0 || (errno != EINTR && errno != EAGAIN))
            break;
        // EAGAIN: the driver's queue of connections is full (it takes none).
        if (errno == EAGAIN) {
            if (device_monotonic_ms() >= until) {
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

// Sends one request over a control socket and waits, within the bound, for
// its answer.  unanswered counts the requests of the socket whose answers
// never came: those answers are passed over when they come late, so that no
// request takes another's answer.  A driver that does not answer in time
// gives ETIME.
int device_wire_request(int s, int command, int major, int minor, int timeout, int length, void *data, int *unanswered)
{
    char buf[sizeof(DeviceWireReply) + DEVICE_WIRE_MAX];
    ssize_t n;
    // Answers that came late since.
    while (*unanswered > 0 && recv(s, buf, sizeof buf, MSG_DONTWAIT) >= 0)
        (*unanswered)--;
    DeviceWireRequest req{command, minor, length, 0};
    if (takes_argument(command) && length >= 4)
        memcpy(&req.argument, data, 4);
    long long until = device_monotonic_ms() + device_answer_wait_ms(major, timeout);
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
        if (device_monotonic_ms() >= until) {
            device_note_answer(major, false);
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
            device_note_answer(major, false);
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
    device_note_answer(major, true);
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
