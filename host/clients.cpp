// Control clients: the control socket, its clients and their requests.
#include "host/clients.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/control.h"
#include "host/driver_state.h"
#include "host/loop_slot.h"
#include "host/port_answers.h"
#include "platform/device_wire.h"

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

// Serves one packet of a client; false when the client is gone.
bool serve_client(int fd)
{
    DeviceWireRequest req;
    ssize_t n = recv(fd, &req, sizeof req, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n != static_cast<ssize_t>(sizeof req))
        return false;
    if (req.minor >= 0 && req.minor != CONTROL_MINOR)
        port_seen(req.minor & 127);
    ControlSource src = port_control_source();
    unsigned char buf[sizeof(DeviceWireReply) + CONTROL_REPLY_MAX];
    DeviceWireReply rep = control_answer(src, req, buf + sizeof rep);
    memcpy(buf, &rep, sizeof rep);
    return send(fd, buf, sizeof rep + static_cast<size_t>(rep.length), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(sizeof rep + static_cast<size_t>(rep.length));
}
