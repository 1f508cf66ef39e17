// Control clients: the control socket, its clients and their requests.
#include "host/q7a8d/clients.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/q7a8d/control.h"
#include "host/q7a8d/driver_state.h"
#include "host/q7a8d/loop_slot.h"
#include "host/q7a8d/port_answers.h"
#include "host/tree/confine.h"
#include "platform/device_wire.h"

// Makes the control socket at path, bound through the descriptor of its
// directory (opened inside the tree), so neither a long path nor a link on
// the way decides where it goes.
int make_control_socket(const std::string &path)
{
    std::string name;
    int dirfd = tree_open_parent(path, &name);
    if (dirfd < 0)
        return -1;
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) {
        close(dirfd);
        return -1;
    }
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string target = "/proc/self/fd/" + std::to_string(dirfd) + "/" + name;
    memcpy(addr.sun_path, target.c_str(), target.size() + 1);
    unlinkat(dirfd, name.c_str(), 0);
    mode_t old = umask(0077);
    int rc = bind(s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr);
    umask(old);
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
    // A free place, or else the place of the client idle longest: idle
    // clients never lock out a new one, and the newest is never the one to go.
    int k = 0;
    for (int i = 0; i < MAX_CLIENTS; i++) {
        if (drv.clients[i] < 0) {
            k = i;
            break;
        }
        if (drv.client_seen[i] < drv.client_seen[k])
            k = i;
    }
    if (drv.clients[k] >= 0) {
        serve_client(k);  // a request it has sent meanwhile is still answered
        drop_client(k);
    }
    drv.clients[k] = c;
    drv.client_seen[k] = now_ns();
    loop_add(c, LoopSlot{SlotKind::client, k}, EPOLLIN);
}

// Ends a client's connection.
void drop_client(int k)
{
    epoll_ctl(drv.epoll_fd, EPOLL_CTL_DEL, drv.clients[k], nullptr);
    close(drv.clients[k]);
    drv.clients[k] = -1;
}

// Serves one packet of client k; false when the client is gone.
bool serve_client(int k)
{
    int fd = drv.clients[k];
    drv.client_seen[k] = now_ns();
    DeviceWireRequest req;
    ssize_t n = recv(fd, &req, sizeof req, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n != static_cast<ssize_t>(sizeof req))
        return false;
    if (req.minor >= 0 && req.minor != CONTROL_MINOR)
        port_seen(req.minor % MODEM_MINOR);
    ControlSource src = port_control_source();
    unsigned char buf[sizeof(DeviceWireReply) + CONTROL_REPLY_MAX];
    DeviceWireReply rep = control_answer(src, req, buf + sizeof rep);
    memcpy(buf, &rep, sizeof rep);
    return send(fd, buf, sizeof rep + static_cast<size_t>(rep.length), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(sizeof rep + static_cast<size_t>(rep.length));
}
