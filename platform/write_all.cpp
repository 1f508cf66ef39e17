// Writing a whole buffer to a descriptor.
#include "platform/write_all.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

// Writes all bytes, waiting for room when the descriptor is full.
int write_all(int fd, const void *data, size_t length, int stall_ms)
{
    const char *p = static_cast<const char *>(data);
    while (length > 0) {
        ssize_t n = write(fd, p, length);
        if (n > 0) {
            p += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            errno = EIO;
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        struct pollfd room = {fd, POLLOUT, 0};
        int r = poll(&room, 1, stall_ms);
        if (r == 0) {
            errno = EAGAIN;
            return -1;
        }
        if (r < 0 && errno != EINTR)
            return -1;
    }
    return 0;
}
